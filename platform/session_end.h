#pragma once

#include <QString>
#include <QtGlobal>

namespace orvimet {

// While the recording is being finished at the end of the Windows session, Windows shows this
// reason beside the program instead of calling it unresponsive. Elsewhere these do nothing.
void block_session_end(quintptr window, const QString &reason);
void unblock_session_end(quintptr window);

// Asks Windows to end this program before the programs it starts: every process, FFmpeg's console
// among them, is ended in the order of its shutdown level, and all start at the same level. The
// recording is then finished by the program's own stop before FFmpeg hears of the end itself.
void end_this_program_first();

// Windows is ending the session right now (never elsewhere). FFmpeg may have heard of it first
// and ended on its own before this program was asked.
bool session_is_ending();

} // namespace orvimet
