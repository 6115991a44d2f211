#pragma once

#include <QIcon>

namespace orvimet {

// The program's icon, drawn at run time: a record symbol when idle, a stop symbol while recording.
QIcon make_icon(bool recording);

} // namespace orvimet
