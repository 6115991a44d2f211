// Prints the recorder's FFmpeg command line for one recording, one argument per line, for
// bench/av-sync: GDI capture of the whole desktop or of a region, libx264 at quality "medium",
// the mouse pointer drawn, and the given sound devices in order.
//
//   av-sync-args [--fps N] [--region X,Y,W,H] [--device NAME]... --output PATH

#include "recording/command_line.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int fps = 30;
    orvimet::CaptureTarget capture{orvimet::CAPTURE_GDI};
    QList<orvimet::AudioDevice> audio;
    QString output;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &value = args[i + 1];
        if (args[i] == QLatin1String("--fps")) {
            fps = value.toInt();
        } else if (args[i] == QLatin1String("--region")) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() != 4)
                return 2;
            const QRect region(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(),
                               parts[3].toInt());
            capture.region = region;
            capture.size = orvimet::IntPair{region.width(), region.height()};
        } else if (args[i] == QLatin1String("--device")) {
            audio << orvimet::AudioDevice{value};
        } else if (args[i] == QLatin1String("--output")) {
            output = value;
        } else {
            return 2;
        }
    }
    if (output.isEmpty() || fps <= 0)
        return 2;
    QTextStream out(stdout);
    const QStringList line = orvimet::build_ffmpeg_args(
        fps, capture, true, QStringLiteral("libx264"), QStringLiteral("medium"), audio, output);
    for (const QString &arg : line)
        out << arg << '\n';
    return 0;
}
