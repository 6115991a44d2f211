// Linux tells a process's program through /proc; other systems have no such way here.
#include "platform/process_image.h"

#ifndef Q_OS_WIN

#include <QFile>
#include <QFileInfo>

namespace orvimet {

std::optional<QString> process_image_name(qint64 pid) {
#ifdef Q_OS_LINUX
    if (pid <= 0)
        return std::nullopt;
    const QString target =
        QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::number(pid)));
    if (target.isEmpty())
        return std::nullopt;
    QString name = QFileInfo(target).fileName();
    // A program replaced while it runs (an update) is still the same program.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (name.endsWith(deleted))
        name.chop(deleted.size());
    return name;
#else
    Q_UNUSED(pid);
    return std::nullopt;
#endif
}

} // namespace orvimet

#endif
