#include "app/recorder_window.h"

#include "app/texts.h"
#include "recording/outcome.h"

#include <QLabel>

namespace orvimet {

void RecorderWindow::_update_status() {
    if (!started_at)
        return;
    // Monotonic, so a clock change during the recording cannot make the time jump or go negative.
    const qint64 seconds = _started_clock.isValid() ? _started_clock.elapsed() / 1000 : 0;
    const QString text = orvimet::tr(QStringLiteral("● Nahráva sa")) + QStringLiteral("  ") +
                         elapsed_text(seconds) + QStringLiteral("   ") +
                         _fmt_size(output_file_size(output_path));
    // Setting a style sheet re-polishes the label; do it once per recording, not on every tick.
    static const QString live_style = QStringLiteral("color: #C62828; font-weight: 600;");
    if (status_label->styleSheet() != live_style)
        status_label->setStyleSheet(live_style);
    status_label->setText(text);
    if (tray)
        tray->setToolTip(APP_NAME + QStringLiteral(" – ") + text);
}

QString RecorderWindow::_fmt_size(qint64 size) {
    return fmt_size(size);
}

} // namespace orvimet
