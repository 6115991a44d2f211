// Windows ends a GUI program through the end of the session (the native message filter), not
// through these signals.
#include "platform/termination_signals.h"

#ifndef Q_OS_UNIX

namespace orvimet {

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::_on_readable() {}

} // namespace orvimet

#endif
