#pragma once

// Drives the real pointer and keyboard of the X display with xdotool, as a user would.
// Coordinates are the display's own (physical) pixels.

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace xdo {

inline bool run(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

inline QStringList to(QPoint p)
{
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Press at `from`, move in two steps and release at `to`.
inline bool drag(QPoint from, QPoint to_point, int button = 1)
{
    const QString b = QString::number(button);
    return run(to(from) + QStringList{QStringLiteral("mousedown"), b} + to((from + to_point) / 2) +
               to(to_point) + QStringList{QStringLiteral("mouseup"), b});
}

inline bool click(QPoint p, int button = 1)
{
    return run(to(p) + QStringList{QStringLiteral("click"), QString::number(button)});
}

inline bool move(QPoint p)
{
    return run(to(p));
}

inline bool key(const QString &name)
{
    return run({QStringLiteral("key"), name});
}

// Saves the whole display when ORVIMET_SHOTS names a folder, so a person can look at it.
inline void screenshot(const QString &name)
{
    const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ORVIMET_SHOTS"));
    if (dir.isEmpty())
        return;
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name});
}

} // namespace xdo
