#pragma once

#include <QString>
#include <QtGlobal>

namespace orvimet {

// While the recording is being finished at the end of the Windows session, Windows shows this
// reason beside the program instead of calling it unresponsive. Elsewhere these do nothing.
void block_session_end(quintptr window, const QString &reason);
void unblock_session_end(quintptr window);

} // namespace orvimet
