/*
 * Runs the program from start to exit. It sets the language, takes the single-instance lock, and
 * only then builds the main window and connects the hotkey, audio device changes, session end and
 * termination signals to it. The objects that pass these events on refer to the window, so they
 * are created after it and destroyed before it. Once the event loop ends, the connections are
 * taken down and a requested restart is launched last.
 */
#include "app/startup.h"

#include "app/recorder_window.h"
#include "app/single_instance.h"
#include "app/texts.h"
#include "platform/hotkey.h"
#include "platform/session_end.h"
#include "platform/session_window.h"
#include "platform/termination_signals.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTranslator>

#include <utility>

namespace orvimet {

QString lock_file_path() {
    return QDir::tempPath() + QStringLiteral("/orvimet-screen-recorder.lock");
}

bool has_tray_option(const QStringList &arguments) {
    // The first argument is the program itself, so it is skipped.
    return arguments.mid(1).contains(QStringLiteral("--tray"));
}

QStringList restart_arguments(const QStringList &arguments) {
    QStringList kept;
    for (const QString &arg : arguments.mid(1)) {
        // Without this option the restarted program shows its window instead of staying in the
        // tray.
        if (arg != QLatin1String("--tray"))
            kept << arg;
    }
    return kept;
}

std::unique_ptr<NativeMessageFilter> make_message_filter(RecorderWindow &window,
                                                         bool hotkey_registered) {
    NativeMessageFilter::Callback on_hotkey;
    // When registration failed, the callback stays empty, but the filter is still made because it
    // also delivers the audio device changes.
    if (hotkey_registered) {
        on_hotkey = [&window] { window.toggle_recording(); };
    } else {
        window.note_hotkey_unavailable();
    }
    return std::make_unique<NativeMessageFilter>(on_hotkey,
                                                 [&window] { window.schedule_audio_refresh(); });
}

std::unique_ptr<SessionWindow> make_session_window(RecorderWindow &window) {
    SessionCallbacks callbacks;
    callbacks.on_query = [&window](bool certain) { window._on_session_query(certain); };
    callbacks.on_end = [&window](bool ending) { window._on_session_end(ending); };
    callbacks.on_close_request = [&window] { window._on_close_request(); };
    auto session = std::make_unique<SessionWindow>(std::move(callbacks),
                                                   tr(QStringLiteral("Dokončuje sa nahrávka…")));
    // The window gets a plain pointer while the caller owns the object, so the caller must attach
    // nullptr before destroying it.
    window.attach_session_window(session.get());
    return session;
}

int app_main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setOrganizationName(ORG_NAME);
    // Hiding the window (tray mode, while recording or picking a region) must never end the run.
    QApplication::setQuitOnLastWindowClosed(false);

    {
        QSettings store(ORG_NAME, SETTINGS_APP);
        set_language(detect_language(store));
    }

    auto *qt_translator = new QTranslator(&app);
    // Qt's own texts are English in its source, so English needs no translation file. If loading
    // fails for another language, those texts stay English and the start goes on.
    if (current_language() != QLatin1String("en")) {
        if (qt_translator->load(QStringLiteral("qtbase_") + current_language(),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(qt_translator);
    }

    // Stale time 0: age never makes the lock stale, only an owner that is gone does.
    QLockFile lock(lock_file_path());
    lock.setStaleLockTime(0);
    // A second instance leaves here, before it has made a main window or tried to register the
    // hotkey.
    if (!take_single_instance_lock(lock, 200)) {
        QMessageBox::information(
            nullptr, APP_NAME,
            tr(QStringLiteral("Aplikácia už beží – nájdeš ju ako ikonu v lište vedľa hodín.")));
        return 0;
    }

    RecorderWindow window;
    // The end of the session and the setup's request to close reach the program here, whether
    // or not its main window is ever shown.
    end_this_program_first();
    const std::unique_ptr<SessionWindow> session = make_session_window(window);

    const bool hotkey_registered = register_global_hotkey();
    const std::unique_ptr<NativeMessageFilter> filter =
        make_message_filter(window, hotkey_registered);
    app.installNativeEventFilter(filter.get());
    // SIGTERM, SIGINT and SIGHUP end the program as its quit entry does, recording finished
    // first.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &window,
                     &RecorderWindow::_end_unattended);

    const QStringList arguments = QApplication::arguments();
    window.show_at_start(has_tray_option(arguments));

    const int result = QApplication::exec();

    app.removeNativeEventFilter(filter.get());
    // `session` is declared after `window` and so destroyed before it; without this call the
    // window would be left with a dangling pointer.
    window.attach_session_window(nullptr);
    unregister_global_hotkey();
    // Released by hand because the lock's destructor would run only after the window's, while a
    // restarted program waits just 200 ms for the lock before it reports that another instance
    // runs.
    lock.unlock();

    if (window.wants_restart())
        QProcess::startDetached(QApplication::applicationFilePath(), restart_arguments(arguments));

    return result;
}

} // namespace orvimet
