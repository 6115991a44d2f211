#pragma once

#include <QImage>

// The setup program's pictures, painted from the program's own icon: the tall picture of its
// welcome and finish pages (164 x 314 pixels) and the small one in the header of the pages in
// between (150 x 57). Opaque: the setup shows bitmaps without transparency.
QImage setup_welcome_picture();
QImage setup_header_picture();
