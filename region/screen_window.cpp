/*
 * Places a window over a whole screen and supplies the corner and scale that map its coordinates
 * to physical pixels, using the window's own values when the screen is null.
 */
#include "region/screen_window.h"

#include "platform/monitors.h"
#include "region/region_geometry.h"

#include <QScreen>
#include <QWidget>

namespace orvimet::region {

void cover_screen(QWidget &window, QScreen *screen) {
    if (!screen)
        return;
    window.setScreen(screen);
    window.setGeometry(screen->geometry());
}

void show_covering(QWidget &window, QScreen *screen) {
    window.show();
    // Without a screen the window is still shown, with the geometry it already has.
    if (screen)
        window.setGeometry(screen->geometry());
}

double screen_dpr(const QWidget &window, const QScreen *screen) {
    return screen ? screen->devicePixelRatio() : window.devicePixelRatioF();
}

QPoint physical_corner(const QWidget &window, const QScreen *screen) {
    // The winId() call below creates the native window if there is none yet.
    const QRect geometry = screen ? screen->geometry() : window.geometry();
    // The window covers its screen exactly, so its own corner is the screen's corner.
    return physical_origin(window_rect_for_hwnd(window.winId()), geometry,
                           screen_dpr(window, screen));
}

} // namespace orvimet::region
