#pragma once

#include <QIcon>
#include <QImage>

namespace orvimet {

// The program's icon, drawn at run time: a record symbol when idle, a stop symbol while recording.
QIcon make_icon(bool recording);

// The same drawing at size x size pixels, for the Windows icon file made at build time, so the
// file, the taskbar and the tray show one symbol painted by one piece of code.
QImage icon_image(bool recording, int size);

} // namespace orvimet
