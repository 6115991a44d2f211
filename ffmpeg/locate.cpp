#include "ffmpeg/locate.h"

#include "app/records.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace orvimet {

namespace {

bool is_drive(const QString &component) {
    return component.size() == 2 && component[1] == QLatin1Char(':') && component[0].isLetter();
}

} // namespace

QString normal_path(const QString &path, bool windows) {
    if (path.isEmpty())
        return path;
    const QChar sep = windows ? QLatin1Char('\\') : QLatin1Char('/');
    QString p = path;
    if (windows)
        p.replace(QLatin1Char('/'), sep);

    // A UNC name (\\server\share) needs its two leading separators.
    QString root;
    if (windows && p.startsWith(QStringLiteral("\\\\")))
        root = QStringLiteral("\\\\");
    else if (p.startsWith(sep))
        root = sep;

    QStringList kept;
    const QStringList parts = p.split(sep, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part != QLatin1String("."))
            kept << part;
    }
    QString result = root + kept.join(sep);
    // "C:\" is a root and keeps its separator; "C:" alone means the drive's current directory.
    if (windows && root.isEmpty() && kept.size() == 1 && is_drive(kept[0]) && p.size() > 2 &&
        p[2] == sep)
        result += sep;
    if (result.isEmpty())
        return QStringLiteral(".");
    return result;
}

QString search_path(const QString &name, bool windows, const QString &path_env,
                    const QString &pathext, const IsExecutableFile &is_executable_file) {
    const QChar list_sep = windows ? QLatin1Char(';') : QLatin1Char(':');
    QStringList extensions{QString()};
    if (windows) {
        extensions = pathext.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (extensions.isEmpty())
            extensions = QStringLiteral(".COM;.EXE;.BAT;.CMD").split(QLatin1Char(';'));
    }
    // An empty entry would mean the current directory: never search it by accident.
    const QStringList dirs = path_env.split(list_sep, Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        // "/" works on both systems; the caller brings the result into normal form.
        const QString base = dir + QLatin1Char('/');
        for (const QString &ext : std::as_const(extensions)) {
            const QString candidate = base + name + ext;
            if (is_executable_file(candidate))
                return candidate;
        }
    }
    return {};
}

QString find_ffmpeg_in(const QString &preferred, const QString &base_dir, bool windows,
                       const QString &path_env, const QString &pathext) {
    const QString exe = windows ? QStringLiteral("ffmpeg.exe") : QStringLiteral("ffmpeg");
    const QString base = base_dir + QLatin1Char('/');
    const IsExecutableFile is_executable_file = [windows](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && (windows || info.isExecutable());
    };
    const QStringList candidates{
        preferred,
        base + exe,
        base + QStringLiteral("ffmpeg/") + exe,
        base + QStringLiteral("ffmpeg/bin/") + exe,
        search_path(QStringLiteral("ffmpeg"), windows, path_env, pathext, is_executable_file),
    };
    for (const QString &candidate : candidates) {
        // isFile() follows links, so a link to a regular file counts and a directory does not.
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return normal_path(candidate, windows);
    }
    return {};
}

QString find_ffmpeg(const QString &preferred) {
    return find_ffmpeg_in(preferred, QCoreApplication::applicationDirPath(), IS_WINDOWS,
                          qEnvironmentVariable("PATH"), qEnvironmentVariable("PATHEXT"));
}

} // namespace orvimet
