#pragma once

// The second screen of the multi-screen tests, switched off and on again as a user unplugs a
// monitor and plugs it back in.
//
// On X the test makes its two screens itself: RandR monitors cut from one virtual display, which
// Qt reports as screens of their own. Under Wine, tools/windows/e2e-monitors.sh has made two
// monitors with Xorg's dummy driver (the primary at 0,0 and a second one left of it) and names
// the xrandr commands that switch the second one off and on in ORVIMET_SECOND_SCREEN_OFF and
// ORVIMET_SECOND_SCREEN_ON (and the one that gives it a smaller mode in
// ORVIMET_SECOND_SCREEN_SMALLER). Wine then updates its list of monitors but tells no program that
// it did; Windows broadcasts WM_DISPLAYCHANGE after every change of the displays, so that part is
// done here, as Windows would.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>

#ifdef Q_OS_WIN
#include <string>

#include <windows.h>
#endif

namespace screen_change {

#ifdef Q_OS_WIN

// Starts a shell command on the Linux side. Wine starts Linux programs but hands back no process
// handle, so the caller waits for the command's effect instead of its end.
inline bool run_on_linux(const QString &command) {
    std::wstring line =
        (QStringLiteral("/bin/sh -c \"") + command + QLatin1Char('"')).toStdWString();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    return true;
}

// What Windows sends every top-level window after the displays changed: the colour depth and
// the primary display's size.
inline void announce_display_change() {
    PostMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32,
                 MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
}

// Runs the runner's xrandr command named by `variable` and waits until Wine's desktop of all
// monitors is `desktop`; then tells the programs, as Windows would. A change Wine has not shown
// within 15 s is made once more: the command's own run may have failed on the X server (the
// runner logs its output), and a change is what these tests need to look at the program.
inline bool rearrange(const char *variable, const QRect &desktop) {
    const QString command = qEnvironmentVariable(variable);
    if (command.isEmpty() || !run_on_linux(command))
        return false;
    const auto now = [] {
        return QRect(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                     GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    };
    const auto shown = [&] { return now() == desktop; };
    if (!QTest::qWaitFor(shown, 15000)) {
        const QRect seen = now();
        qWarning("the desktop of all monitors is still %d,%d %dx%d 15 s after \"%s\"; once more",
                 seen.x(), seen.y(), seen.width(), seen.height(), qPrintable(command));
        if (!run_on_linux(command))
            return false;
    }
    if (!QTest::qWaitFor(shown, 30000)) {
        const QRect seen = now();
        qWarning("the desktop of all monitors is %d,%d %dx%d after \"%s\", not %d,%d %dx%d",
                 seen.x(), seen.y(), seen.width(), seen.height(), qPrintable(command), desktop.x(),
                 desktop.y(), desktop.width(), desktop.height());
        return false;
    }
    announce_display_change();
    return true;
}
#endif

// Switches the second screen off or on; false when that could not be done. The caller waits for
// Qt to report the screens.
inline bool switch_second_screen(bool on) {
#ifdef Q_OS_WIN
    return on ? rearrange("ORVIMET_SECOND_SCREEN_ON", QRect(-1280, 0, 3200, 1080))
              : rearrange("ORVIMET_SECOND_SCREEN_OFF", QRect(0, 0, 1920, 1080));
#else
    const QStringList args =
        on ? QStringList{"--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"}
           : QStringList{"--delmonitor", "RIGHT"};
    return QProcess::execute(QStringLiteral("xrandr"), args) == 0;
#endif
}

// The geometries of Qt's screens, in its order.
inline QList<QRect> screen_geometries() {
    QList<QRect> out;
    for (QScreen *screen : QGuiApplication::screens())
        out << screen->geometry();
    return out;
}

// The desktop's own pixels at `rect` (virtual-desktop coordinates), across screens, read as
// gdigrab reads them on Windows.
inline QImage desktop_pixels(const QRect &rect) {
    QScreen *primary = QGuiApplication::primaryScreen();
    const QPoint at = rect.topLeft() - primary->geometry().topLeft();
    return primary->grabWindow(0, at.x(), at.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Whether the desktop shows the frame's red outline at `at`.
inline bool red_at(const QPoint &at) {
    return desktop_pixels(QRect(at, QSize(1, 1))).pixelColor(0, 0) ==
           QColor(QStringLiteral("#FF5252"));
}

} // namespace screen_change
