#pragma once

#include <functional>
#include <vector>

namespace orvimet {

// Runs blocking jobs at the same time and returns once every one has ended. The first job runs
// on the calling thread, each other one on a thread of its own; nothing of the caller's event
// loop runs meanwhile. Used for FFmpeg probes, whose time is mostly FFmpeg starting up, so
// several of them overlap instead of queuing.
void run_side_by_side(const std::vector<std::function<void()>> &jobs);

} // namespace orvimet
