#pragma once

// A private home and settings store for one test, so nothing leaks between tests or into the
// real user's configuration. QStandardPaths' test mode does not reach QSettings, so the
// store's path and HOME are pointed into a temporary directory instead.

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

#include "app/records.h"

class ScratchStore {
public:
    ScratchStore() {
        const QString config = m_dir.path() + QStringLiteral("/config");
        QDir().mkpath(config);
        QDir().mkpath(home());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        m_old_home = qgetenv("HOME");
        m_old_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // The registry takes no path: the tests' own Wine prefix holds the store, emptied here.
        if (orvimet::IS_WINDOWS)
            store().clear();
    }
    ~ScratchStore() {
        if (orvimet::IS_WINDOWS)
            store().clear();
        qputenv("HOME", m_old_home);
        qputenv("XDG_CONFIG_HOME", m_old_config);
    }
    Q_DISABLE_COPY_MOVE(ScratchStore)

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    // The recordings folder the program offers with an empty store: the home folder here, the
    // Videos folder of the user profile on Windows (which HOME does not move).
    QString default_output_dir() const {
        return QDir::toNativeSeparators(
            orvimet::IS_WINDOWS ? QDir::homePath() + QStringLiteral("/Videos") : home());
    }
    QString path() const { return m_dir.path(); }
    // The same store the window opens.
    static QSettings store() { return QSettings(orvimet::ORG_NAME, orvimet::SETTINGS_APP); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old_home;
    QByteArray m_old_config;
};
