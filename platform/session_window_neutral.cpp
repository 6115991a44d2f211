// Only Windows asks a program's windows about the end of the session; elsewhere the program hears
// of it through its termination signals, and no window is made.
#include "platform/session_window.h"

#ifndef Q_OS_WIN

#include <utility>

namespace orvimet {

SessionWindow::SessionWindow(SessionCallbacks callbacks, QString finishing_reason)
    : _callbacks(std::move(callbacks)), _finishing_reason(std::move(finishing_reason)) {}

SessionWindow::~SessionWindow() = default;

} // namespace orvimet

#endif
