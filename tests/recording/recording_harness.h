#pragma once

// Shared pieces of the recording tests: a window wired to the FFmpeg stand-in, answers for the
// modal boxes a recording may show, and the stand-in's own log of what it was asked to run.

#include "app/window_test_access.h"
#include "recording/outcome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#ifndef ORVIMET_FFMPEG_STANDIN
#error "the recording tests need the FFmpeg stand-in"
#endif

namespace recording_test {

// Two devices as the DirectShow listing of the stand-in names them.
inline orvimet::AudioDevice mic() {
    return {QStringLiteral("Microphone (USB Audio)"), QStringLiteral("@device_cm_{mic}")};
}
inline orvimet::AudioDevice mix() {
    return {QStringLiteral("Stereo Mix (HD Audio)")};
}

inline QString standin() {
    return QStringLiteral(ORVIMET_FFMPEG_STANDIN);
}

// A private home and settings store for one test, so nothing leaks into the user's own.
class Scratch {
public:
    Scratch() {
        QDir().mkpath(config());
        QDir().mkpath(home());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config());
        m_old_home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home()));
        // The registry takes no path: the tests' own Wine prefix holds the store, emptied here.
        if (orvimet::IS_WINDOWS)
            QSettings(orvimet::ORG_NAME, orvimet::SETTINGS_APP).clear();
    }
    ~Scratch() {
        qputenv("HOME", m_old_home);
        if (orvimet::IS_WINDOWS)
            QSettings(orvimet::ORG_NAME, orvimet::SETTINGS_APP).clear();
    }
    Q_DISABLE_COPY_MOVE(Scratch)

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString config() const { return m_dir.path() + QStringLiteral("/config"); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    static QStringList stored_keys() {
        return QSettings(orvimet::ORG_NAME, orvimet::SETTINGS_APP).allKeys();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old_home;
};

// Answers every modal message box that opens while it lives, remembering what each said.
class BoxAnswerer final : public QObject {
public:
    struct Seen {
        QMessageBox::Icon icon;
        QString text;
    };

    explicit BoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok) : m_button(button) {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start();
    }

    // Runs while the box is open, before it is answered (a nested event loop is running).
    std::function<void(QMessageBox *)> while_open;
    QList<Seen> seen;

private:
    void poll() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || m_busy)
            return;
        m_busy = true;
        seen.append({box->icon(), box->text()});
        if (while_open)
            while_open(box);
        if (QAbstractButton *button = box->button(m_button))
            button->click();
        else
            box->done(m_button);
        m_busy = false;
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_button;
    bool m_busy = false;
};

// One JSON object per stand-in run: "args" as asked, "ran" as handed to the real ffmpeg.
inline QList<QJsonObject> standin_runs(const QString &log_path) {
    QList<QJsonObject> runs;
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            runs.append(QJsonDocument::fromJson(line).object());
    return runs;
}

// The status of a run that left a file without its index, as the window words it.
inline QString incomplete_status(const QString &code, const QString &path) {
    return QStringLiteral("Súbor nahrávky je neúplný (FFmpeg skončil s kódom %1): %2 (%3).")
        .arg(code, QFileInfo(path).fileName(), orvimet::fmt_size(orvimet::output_file_size(path)));
}

inline QStringList run_args(const QJsonObject &run) {
    QStringList out;
    for (const QJsonValue &v : run.value(QStringLiteral("args")).toArray())
        out << v.toString();
    return out;
}

// A window with a private settings store, the stand-in as FFmpeg, one 1920×1080 display,
// no sound, no hiding, and the given output folder.
inline std::unique_ptr<orvimet::RecorderWindow> make_window(const QString &folder) {
    auto w = std::make_unique<orvimet::RecorderWindow>();
    inside(w).ffmpeg_path = standin();
    // Should the path field lose focus, detection runs again and must find the stand-in too.
    inside(w).ffmpeg_edit->setText(standin());
    inside(w).monitors = {orvimet::Monitor{QStringLiteral("M1"), 0, 0, 1920, 1080, true}};
    inside(w).dxgi_outputs.clear();
    inside(w).audio_check->setChecked(false);
    inside(w).hide_check->setChecked(false);
    inside(w).out_edit->setText(folder);
    return w;
}

} // namespace recording_test
