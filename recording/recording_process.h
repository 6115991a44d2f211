#pragma once

class QProcess;

namespace orvimet {

class RecorderWindow;

// A new FFmpeg process for a recording, owned by the window, output channels merged, its four
// signals wired to the window's handlers. Each handler hears only from the window's current
// process, so a cancelled or replaced run can never touch a later one.
QProcess *new_recording_process(RecorderWindow *window);

} // namespace orvimet
