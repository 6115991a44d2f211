#include "app/screen_fit.h"

#include <QtGlobal>

namespace orvimet {

QRect fit_grown_window(const QRect &available, const QRect &frame, const QRect &client,
                       int wanted_height, int least_height) {
    // The frame around the client area, as the window system draws it (nothing on a bare X
    // display, a title bar and borders on Windows).
    const int above = qMax(0, client.top() - frame.top());
    const int below = qMax(0, frame.bottom() - client.bottom());
    const int area_end = available.top() + available.height();
    QRect grown(client.topLeft(), QSize(client.width(), wanted_height));
    if (!available.isValid() || frame.top() + above + wanted_height + below <= area_end)
        return grown;

    const int room = available.height() - above - below;
    const int height = qBound(qMin(least_height, wanted_height), room, wanted_height);
    // As low as the area allows, never above its top: the title bar is what moves the window.
    const int frame_top = qMax(available.top(), area_end - (above + height + below));
    grown.moveTop(frame_top + above);
    grown.setHeight(height);
    return grown;
}

} // namespace orvimet
