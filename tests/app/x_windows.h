#pragma once

// Other programs' windows on the X display, found and measured through xdotool, for the tests
// that start the real program and look at it from outside.

#include <QHash>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace xwin {

// What a program printed on its standard output; empty when it did not end within 10 s.
inline QString output_of(const QString &program, const QStringList &args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline QString xdotool(const QStringList &args) {
    return output_of(QStringLiteral("xdotool"), args);
}

// The ids of the visible windows that match xdotool's search `criteria`.
inline QStringList visible_ids(const QStringList &criteria) {
    return xdotool(QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} +
                   criteria)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The ids of the visible windows titled exactly `title`.
inline QStringList visible_ids_titled(const QString &title) {
    return visible_ids({QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
}

inline qint64 pid_of(const QString &id) {
    return xdotool({QStringLiteral("getwindowpid"), id}).trimmed().toLongLong();
}

inline QRect geometry_of(const QString &id) {
    const QString shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    QHash<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() == 2)
            values.insert(pair.at(0), pair.at(1).toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"),
                 values.value("HEIGHT"));
}

// A tray host at the top right of the display, as the tray tests use it.
inline bool start_trayer(QProcess &trayer) {
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                  QStringLiteral("false"), QStringLiteral("--transparent"),
                  QStringLiteral("false")});
    return trayer.waitForStarted();
}

struct XWindow {
    QString id;
    QString title;
    QRect geometry;
};

// Visible X windows of a program, found by its X class (xdotool's title search misses the
// windows that a tray host has embedded).
inline QList<XWindow> visible_windows(const QString &class_name) {
    QList<XWindow> found;
    const QString pattern =
        QLatin1Char('^') + QRegularExpression::escape(class_name) + QLatin1Char('$');
    for (const QString &id : visible_ids({QStringLiteral("--classname"), pattern}))
        found.append(
            {id, xdotool({QStringLiteral("getwindowname"), id}).trimmed(), geometry_of(id)});
    return found;
}

} // namespace xwin
