#pragma once

#include <QObject>

class QSocketNotifier;

namespace orvimet {

// SIGTERM, SIGINT and SIGHUP (the system or a terminal ending the program, or the terminal
// closing) as a Qt signal on the GUI thread, so they lead into the program's own orderly end
// instead of cutting the recording. SIGINT and SIGHUP ignored by whoever started the program
// stay ignored.
// A signal handler may do no more than write a byte; the byte wakes the event loop through a
// pipe. One instance at a time; off Unix nothing is watched and the signal never comes.
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts the default handlers back.
    ~TerminationSignals() override;

signals:
    void requested(int signal_number);

private:
    void _on_readable();
    QSocketNotifier *_notifier = nullptr;
};

} // namespace orvimet
