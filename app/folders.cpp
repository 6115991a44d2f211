#include "app/folders.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace orvimet {

QString create_folder(const QString &path) {
    // std::filesystem rather than QDir::mkpath: the user must learn why the folder failed
    // (no permission, a file in the way, no such drive), and mkpath only says that it did.
#ifdef Q_OS_WIN
    const std::filesystem::path native(QDir::toNativeSeparators(path).toStdWString());
#else
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
#endif
    std::error_code error;
    std::filesystem::create_directories(native, error);
    if (!error) {
        if (std::filesystem::is_directory(native, error))
            return {};
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
    }
    return QString::fromLocal8Bit(error.message()) + QStringLiteral(": '") +
           QDir::toNativeSeparators(path) + QLatin1Char('\'');
}

} // namespace orvimet
