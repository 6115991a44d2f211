#pragma once

#include "app/records.h"

#include <QString>

namespace orvimet {

// The monitor list's entry for the display at `position` of the window's monitor list:
// "Monitor 1: 1920×1080" plus the translated primary suffix.
QString monitor_entry_text(int position, const Monitor &monitor);

} // namespace orvimet
