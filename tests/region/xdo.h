#pragma once

// Drives the real pointer and keyboard, as a user would. Coordinates are the display's own
// (physical) pixels. On X the commands go to xdotool; on Windows (and under Wine, whose windows
// are X windows but whose programs cannot start Linux ones) the same commands become SendInput
// calls, the way every Windows input device reaches the system.

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <windows.h>
#endif

namespace xdo {

#ifdef Q_OS_WIN

namespace detail {

inline bool send_mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return SendInput(1, &input, sizeof input) == 1;
}

inline bool button(const QString &which, bool down) {
    const int b = which.toInt();
    if (b == 1)
        return send_mouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    if (b == 2)
        return send_mouse(down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP);
    if (b == 3)
        return send_mouse(down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
    return false;
}

inline bool key(const QString &name) {
    WORD vk = 0;
    if (name == QLatin1String("Escape"))
        vk = VK_ESCAPE;
    else if (name == QLatin1String("Return"))
        vk = VK_RETURN;
    if (!vk)
        return false;
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = vk;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

// The cursor position in physical pixels: the test process is per-monitor DPI aware (Qt's
// default), so SetCursorPos takes the same pixels a screenshot shows. Windows turns the move
// into a WM_MOUSEMOVE for the window under the pointer.
inline bool move(int x, int y) {
    return SetCursorPos(x, y) != 0;
}

// A hand is slower than the program: a press is handled before the hand moves on. Windows gives
// an input to the window under the pointer unless a window has captured the mouse, which Qt does
// when it handles the press; without this the moves of a drag that leave the pressed window would
// go to whatever lies below.
inline void settle() {
    QTest::qWait(50);
}

} // namespace detail

// The xdotool commands the tests use: mousemove X Y, mousedown B, mouseup B, click B, key NAME.
inline bool run(const QStringList &args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &command = args.at(i);
        const QString next = args.value(i + 1);
        bool ok = false;
        if (command == QLatin1String("mousemove") && i + 2 < args.size()) {
            ok = detail::move(next.toInt(), args.at(i + 2).toInt());
            i += 2;
        } else if (command == QLatin1String("mousedown")) {
            ok = detail::button(next, true);
            if (ok)
                detail::settle();
            ++i;
        } else if (command == QLatin1String("mouseup")) {
            ok = detail::button(next, false);
            ++i;
        } else if (command == QLatin1String("click")) {
            ok = detail::button(next, true) && detail::button(next, false);
            ++i;
        } else if (command == QLatin1String("key")) {
            ok = detail::key(next);
            ++i;
        }
        if (!ok)
            return false;
        QThread::msleep(30);
    }
    return true;
}

#else

inline bool run(const QStringList &args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

#endif

inline QStringList to(QPoint p) {
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Press at `from`, move in two steps and release at `to`.
inline bool drag(QPoint from, QPoint to_point, int button = 1) {
    const QString b = QString::number(button);
    return run(to(from) + QStringList{QStringLiteral("mousedown"), b} + to((from + to_point) / 2) +
               to(to_point) + QStringList{QStringLiteral("mouseup"), b});
}

inline bool click(QPoint p, int button = 1) {
    return run(to(p) + QStringList{QStringLiteral("click"), QString::number(button)});
}

inline bool move(QPoint p) {
    return run(to(p));
}

inline bool key(const QString &name) {
    return run({QStringLiteral("key"), name});
}

// Saves the whole display when ORVIMET_SHOTS names a folder, so a person can look at it.
inline void screenshot(const QString &name) {
    const QString dir =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("ORVIMET_SHOTS"));
    if (dir.isEmpty())
        return;
#ifdef Q_OS_WIN
    // What the whole desktop shows, every monitor, read as gdigrab reads it.
    QScreen *primary = QGuiApplication::primaryScreen();
    const QRect all = primary->virtualGeometry();
    const QPoint at = all.topLeft() - primary->geometry().topLeft();
    primary->grabWindow(0, at.x(), at.y(), all.width(), all.height())
        .save(QDir(dir).filePath(name));
#else
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 dir + QLatin1Char('/') + name});
#endif
}

// Whether what the screen shows is composited, as on Windows: X needs a compositing manager for
// translucent windows to look as they do there (the runner starts one and says so).
inline bool composited(const QProcess &compositor) {
#ifdef Q_OS_WIN
    Q_UNUSED(compositor);
    return qEnvironmentVariableIntValue("ORVIMET_COMPOSITED") == 1;
#else
    return compositor.state() == QProcess::Running;
#endif
}

} // namespace xdo
