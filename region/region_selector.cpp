#include "region/region_selector.h"

#include "region/region_overlay.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvimet {

RegionSelector::RegionSelector(QObject *parent) : QObject(parent) {
    qRegisterMetaType<std::optional<QRect>>();
}

RegionSelector::~RegionSelector() {
    // Overlays have no parent: if we go before they answered, nothing else would close them.
    qDeleteAll(_overlays);
}

void RegionSelector::start() {
    _done = false;
    // A second start while overlays are still open must not leave the old ones on screen.
    qDeleteAll(_overlays);
    _overlays.clear();
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        auto *overlay = new RegionOverlay(screen);
        connect(overlay, &RegionOverlay::selected, this,
                [this](const QRect &rect) { _finish(rect); });
        connect(overlay, &RegionOverlay::cancelled, this, [this] { _finish(std::nullopt); });
        _overlays.append(overlay);
    }
    for (RegionOverlay *overlay : std::as_const(_overlays))
        overlay->show_on_screen();
    if (!_overlays.isEmpty()) {
        _overlays.first()->activateWindow();
        _overlays.first()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void RegionSelector::_finish(const std::optional<QRect> &rect) {
    if (_done)
        return;
    _done = true;
    for (RegionOverlay *overlay : std::as_const(_overlays)) {
        overlay->close();
        overlay->deleteLater();
    }
    _overlays.clear();
    emit finished(rect);
}

} // namespace orvimet
