#pragma once

// Small helpers for tests that run the FFmpeg stand-in (tests/support/ffmpeg_standin).

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <cstdlib>
#include <string>
#endif

namespace standin_test {

// Sets (or, with an empty value, removes) the stand-in's controls for the children this test
// starts; QProcess hands the test's own environment down.
inline void set(const char *name, const QByteArray &value) {
#ifdef Q_OS_WIN
    // The value is UTF-8; qputenv would read it in the ANSI code page.
    _wputenv_s(QString::fromLatin1(name).toStdWString().c_str(),
               QString::fromUtf8(value).toStdWString().c_str());
#else
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
#endif
}

inline void clear_all() {
    for (const char *name :
         {"STANDIN_DSHOW", "STANDIN_DSHOW_MISSING", "STANDIN_DXGI", "STANDIN_DDA_FAIL",
          "STANDIN_ENCODERS", "STANDIN_ENCODERS_ONLY", "STANDIN_ENCODERS_FAIL", "STANDIN_MODE",
          "STANDIN_MODE_MATCH", "STANDIN_DELAY_MS", "STANDIN_LOG", "STANDIN_DRY_RUN",
          "STANDIN_STDOUT", "STANDIN_STDERR", "STANDIN_EXIT"})
        qunsetenv(name);
}

// The runs the stand-in logged to `path` (STANDIN_LOG), oldest first.
inline QList<QJsonObject> runs(const QString &path) {
    QList<QJsonObject> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            result << QJsonDocument::fromJson(line).object();
    }
    return result;
}

inline QStringList args_of(const QJsonObject &run) {
    QStringList args;
    for (const QJsonValue &value : run.value(QStringLiteral("args")).toArray())
        args << value.toString();
    return args;
}

} // namespace standin_test
