#pragma once

#include <QMetaType>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

namespace orvimet {

// ---- identity and Windows constants -------------------------------------------------------

inline const QString APP_NAME = QStringLiteral("Orvimet Screen Recorder");
inline const QString APP_VERSION = QStringLiteral("1.0.4");
inline const QString ORG_NAME = QStringLiteral("Orvimet");
// The settings store always names this application key itself; the Qt application name differs.
inline const QString SETTINGS_APP = QStringLiteral("ScreenRecorder");

#ifdef Q_OS_WIN
inline constexpr bool IS_WINDOWS = true;
#else
inline constexpr bool IS_WINDOWS = false;
#endif

inline constexpr int HOTKEY_ID = 55201;
inline constexpr unsigned WM_HOTKEY_MSG = 0x0312;       // WM_HOTKEY
inline constexpr unsigned WM_DEVICECHANGE_MSG = 0x0219; // WM_DEVICECHANGE
inline const QString HOTKEY_LABEL = QStringLiteral("Ctrl+Shift+F9");

inline const QString CAPTURE_DDA = QStringLiteral("dda");
inline const QString CAPTURE_GDI = QStringLiteral("gdi");

// ---- option tables ----------------------------------------------------------------------

inline constexpr std::array<int, 4> FPS_OPTIONS{15, 24, 30, 60};
inline constexpr int DEFAULT_FPS = 30;

struct QualityLevel {
    const char *key;
    int crf;           // libx264 constant rate factor
    double bpp;        // bits per pixel per frame, for hardware encoders
    const char *label; // Slovak label, shown through tr()
};

inline constexpr std::array<QualityLevel, 3> QUALITY{{
    {"high", 18, 0.12, "Vysoká"},
    {"medium", 23, 0.08, "Stredná"},
    {"low", 28, 0.05, "Nízka"},
}};
inline constexpr const char *DEFAULT_QUALITY = "medium";

// The quality level of a key; any unknown key counts as "medium".
const QualityLevel &quality_level(const QString &key);
// The Slovak label of a quality key (QUALITY_LABELS), empty for an unknown key.
QString quality_label(const QString &key);
// Older versions stored the Slovak label instead of the key; anything else passes unchanged.
QString quality_from_legacy(const QString &stored);

struct EncoderLabel {
    QString name;
    QString label; // Slovak, shown through tr()
};

inline const std::array<EncoderLabel, 4> ENCODER_LABELS{{
    {QStringLiteral("libx264"), QStringLiteral("H.264 – procesor (libx264)")},
    {QStringLiteral("h264_nvenc"), QStringLiteral("H.264 – NVIDIA (NVENC)")},
    {QStringLiteral("h264_amf"), QStringLiteral("H.264 – AMD (AMF)")},
    {QStringLiteral("h264_qsv"), QStringLiteral("H.264 – Intel (QSV)")},
}};

// ---- records ------------------------------------------------------------------------------

using IntPair = std::pair<int, int>;

// One DirectShow audio capture device as FFmpeg lists it.
struct AudioDevice {
    QString name;
    QString alt_name = {};

    // What FFmpeg's "audio=" input wants: the alternative name wins when there is one.
    QString dshow_id() const { return alt_name.isEmpty() ? name : alt_name; }

    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};

// One display in physical pixels of the virtual desktop.
struct Monitor {
    QString name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool primary = false;

    QRect rect() const { return QRect(left, top, width, height); }

    friend bool operator==(const Monitor &, const Monitor &) = default;
};

// One Desktop Duplication output that FFmpeg's ddagrab could open.
struct DxgiOutput {
    int index = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const DxgiOutput &, const DxgiOutput &) = default;
};

// What to capture and how; the input of the command-line builder.
struct CaptureTarget {
    QString backend;
    std::optional<QRect> region = std::nullopt;
    int output_idx = 0;
    std::optional<IntPair> offset = std::nullopt;
    std::optional<IntPair> size = std::nullopt;

    // The picture size the bitrate of a hardware encoder is sized from.
    IntPair est_size() const {
        if (size)
            return *size;
        if (region)
            return {region->width(), region->height()};
        return {1920, 1080};
    }

    friend bool operator==(const CaptureTarget &, const CaptureTarget &) = default;
};

} // namespace orvimet

Q_DECLARE_METATYPE(orvimet::AudioDevice)

namespace orvimet {

// The device an audio choice's item carries. The placeholder entry, an empty list and anything
// else carry none: only a real device may be recorded from or remembered.
std::optional<AudioDevice> audio_device_in(const QVariant &item_data);

} // namespace orvimet
