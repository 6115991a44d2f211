#pragma once

namespace orvimet {

class FfmpegSupervisor;
class RecorderWindow;

// A new FFmpeg run for a recording, owned by the window, its signals wired to the window's
// handlers. Only the window's current run is connected: a run taken out of the window is
// retired, which cuts its connections, so a cancelled or replaced run never touches a later one.
FfmpegSupervisor *new_recording_process(RecorderWindow *window);

} // namespace orvimet
