#pragma once

#include <QRect>

namespace orvimet {

// Where a window goes that is about to grow to `wanted_height` (of its client area), given the
// screen's available area, its frame (title bar and borders included) and its client area now.
// Where it fits as it stands it only grows downwards. Otherwise it moves up, and when even the
// whole available height is too little it gives up height down to `least_height`, keeping its
// title bar on the screen. The result is the client area to set (QWidget::setGeometry).
QRect fit_grown_window(const QRect &available, const QRect &frame, const QRect &client,
                       int wanted_height, int least_height);

} // namespace orvimet
