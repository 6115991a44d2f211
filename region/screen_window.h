#pragma once

#include <QPoint>

class QScreen;
class QWidget;

// What the selection overlay and the region frame share: each is a window over one whole
// screen, and each maps between its logical coordinates and physical desktop pixels from the
// same corner and scale.
namespace orvimet::region {

// Puts the window on the screen and gives it the screen's whole geometry.
void cover_screen(QWidget &window, QScreen *screen);
// Shows the window, then covers its screen once more: showing may let the platform place it.
void show_covering(QWidget &window, QScreen *screen);

// The device-pixel ratio of the window's screen; the window's own once the screen is gone.
double screen_dpr(const QWidget &window, const QScreen *screen);
// The physical top-left corner of a window that covers `screen`: what the system reports for
// the native window, or the screen's logical corner scaled when it reports nothing.
QPoint physical_corner(const QWidget &window, const QScreen *screen);

} // namespace orvimet::region
