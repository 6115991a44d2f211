#include "app/recorder_window.h"

#include "app/icons.h"
#include "app/texts.h"

#include <QAction>
#include <QMenu>

namespace orvimet {

void RecorderWindow::_build_tray() {
    tray = new QSystemTrayIcon(make_icon(false), this);

    // The tray icon does not own its context menu; parenting it to the window keeps it alive
    // exactly as long as the window.
    tray_menu = new QMenu(this);
    tray_toggle_action = new QAction(orvimet::tr(QStringLiteral("Nahrávať")), this);
    tray_show_action = new QAction(orvimet::tr(QStringLiteral("Zobraziť okno")), this);
    tray_quit_action = new QAction(orvimet::tr(QStringLiteral("Ukončiť")), this);
    connect(tray_toggle_action, &QAction::triggered, this, &RecorderWindow::toggle_recording);
    connect(tray_show_action, &QAction::triggered, this, &RecorderWindow::_show_window);
    connect(tray_quit_action, &QAction::triggered, this, &RecorderWindow::_quit);

    tray_menu->addAction(tray_toggle_action);
    tray_menu->addAction(tray_show_action);
    tray_menu->addSeparator();
    tray_menu->addAction(tray_quit_action);

    tray->setContextMenu(tray_menu);
    tray->setToolTip(APP_NAME);
    connect(tray, &QSystemTrayIcon::activated, this, &RecorderWindow::_tray_activated);

    // Asked once: a tray that appears later is not picked up, and the rest of the program
    // reads tray->isVisible() as the answer.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray->show();
}

void RecorderWindow::show_at_start(bool tray_only) {
    if (tray_only && tray && tray->isVisible()) {
        tray->showMessage(
            APP_NAME,
            orvimet::tr(
                QStringLiteral("Beží na pozadí. Nahrávanie: {hotkey} alebo dvojklik na ikonu."))
                .replace(QStringLiteral("{hotkey}"), HOTKEY_LABEL),
            QSystemTrayIcon::Information, 3000);
    } else {
        show();
    }
}

void RecorderWindow::_tray_activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        _show_window();
}

void RecorderWindow::_show_window() {
    showNormal();
    raise();
    activateWindow();
}

} // namespace orvimet
