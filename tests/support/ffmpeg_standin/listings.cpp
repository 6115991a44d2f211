#include "listings.h"

namespace standin {

namespace {

const QString PREFIX = QStringLiteral("[dshow @ 000001b8f2c3a940] ");

QString prefixed(const QStringList &lines) {
    QString text;
    for (const QString &line : lines)
        text += PREFIX + line + QLatin1Char('\n');
    return text;
}

const QString CAMERA_ALT =
    QStringLiteral("@device_pnp_\\\\?\\usb#vid_04f2&pid_b67c&mi_00#6&2a3c1d8e&0&0000#"
                   "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
const QString MIC_ALT = QStringLiteral("@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\wave_{"
                                       "6A5B3E21-4C1F-4E8B-9B4A-1F2E3D4C5B6A}");
const QString HEADSET_ALT = QStringLiteral("@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}"
                                           "\\wave_{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}");

} // namespace

QString dshow_listing(const QString &kind) {
    if (kind == QLatin1String("old")) {
        return prefixed({
                   QStringLiteral(
                       "DirectShow video devices (some may be both video and audio devices)"),
                   QStringLiteral(" \"Integrated Camera\""),
                   QStringLiteral("    Alternative name \"%1\"").arg(CAMERA_ALT),
                   QStringLiteral("DirectShow audio devices"),
                   QStringLiteral(" \"Microphone (USB Audio)\""),
                   QStringLiteral("    Alternative name \"%1\"").arg(MIC_ALT),
                   QStringLiteral(" \"Stereo Mix (HD Audio(R))\""),
               }) +
               QStringLiteral("dummy: Immediate exit requested\n");
    }
    if (kind == QLatin1String("new")) {
        return prefixed({
                   QStringLiteral("\"Integrated Camera\" (video)"),
                   QStringLiteral("  Alternative name \"%1\"").arg(CAMERA_ALT),
                   QStringLiteral("\"Microphone (USB Audio)\" (audio)"),
                   QStringLiteral("  Alternative name \"%1\"").arg(MIC_ALT),
                   QStringLiteral("\"Headset (Hands-Free)\" (audio)"),
                   QStringLiteral("  Alternative name \"%1\"").arg(HEADSET_ALT),
                   QStringLiteral("\"Virtual Device\" (none)"),
               }) +
               QStringLiteral(
                   "[in#0 @ 000001b8f2c3a2c0] Error opening input: Immediate exit requested\n"
                   "Error opening input file dummy.\n");
    }
    if (kind == QLatin1String("none")) {
        return QStringLiteral(
            "[in#0 @ 000001b8f2c3a2c0] Error opening input: Immediate exit requested\n"
            "Error opening input file dummy.\n");
    }
    return {};
}

QString dxgi_opened(int index, int width, int height) {
    return QStringLiteral("[Parsed_ddagrab_0 @ 000001d2c4e0a740] Opened dxgi output %1 with "
                          "dimensions %2x%3\n")
        .arg(index)
        .arg(width)
        .arg(height);
}

// FFmpeg 7.1.5 for Windows (tools/windows/build-ffmpeg.sh) printed these lines under Wine, whose
// Direct3D 11 has no video device, for every ddagrab input, the probe's and a recording's alike:
//
//   [Parsed_ddagrab_0 @ 0000000000c95680] Failed to create D3D11VA device.
//   [Parsed_ddagrab_0 @ 0000000000c95680] Failed to configure output pad on Parsed_ddagrab_0
//   [in#0 @ 0000000000c94180] Error opening input: Unknown error occurred
//   Error opening input file ddagrab=output_idx=0:framerate=5.
//   Error opening input files: Unknown error occurred
//
// and exited with AVERROR_UNKNOWN (0xB1B4B1AB). For an output index that does not exist, the
// first line is ddagrab's own "Failed to enumerate DXGI output N" and the error AVERROR_EXTERNAL,
// as its source has them (Wine fails before that point).
Failure ddagrab_failure(const QString &input, int index, bool unusable) {
    constexpr int AVERROR_UNKNOWN = -1313558101; // FFERRTAG('U','N','K','N')
    constexpr int AVERROR_EXTERNAL = -542398533; // FFERRTAG('E','X','T',' ')
    const QString cause = unusable
                              ? QStringLiteral("Failed to create D3D11VA device.")
                              : QStringLiteral("Failed to enumerate DXGI output %1").arg(index);
    const QString error = unusable ? QStringLiteral("Unknown error occurred")
                                   : QStringLiteral("Generic error in an external library");
    return {QStringLiteral("[Parsed_ddagrab_0 @ 0000000000c95680] %1\r\n"
                           "[Parsed_ddagrab_0 @ 0000000000c95680] Failed to configure output pad "
                           "on Parsed_ddagrab_0\r\n"
                           "[in#0 @ 0000000000c94180] Error opening input: %2\r\n"
                           "Error opening input file %3.\r\n"
                           "Error opening input files: %2\r\n")
                .arg(cause, error, input),
            unusable ? AVERROR_UNKNOWN : AVERROR_EXTERNAL};
}

QString encoders_header() {
    return QStringLiteral("Encoders:\n"
                          " V..... = Video\n"
                          " A..... = Audio\n"
                          " S..... = Subtitle\n"
                          " .F.... = Frame-level multithreading\n"
                          " ..S... = Slice-level multithreading\n"
                          " ...X.. = Codec is experimental\n"
                          " ....B. = Supports draw_horiz_band\n"
                          " .....D = Supports direct rendering method 1\n"
                          " ------\n");
}

QString encoder_lines(const QStringList &names) {
    QString text;
    for (const QString &name : names) {
        text += QStringLiteral(" V....D %1 %2 H.264 encoder (codec h264)\n")
                    .arg(name.leftJustified(20), name.section(QLatin1Char('_'), -1).toUpper());
    }
    return text;
}

} // namespace standin
