/*
 * Dims one screen and lets the user drag out a rectangle on it. A left press sets both ends of the
 * drag, moves shift the second one, and painting and release derive the rectangle afresh from
 * those two points. Release emits it in physical pixels, or a cancel when it is too small. The
 * overlay stays open after either signal; RegionSelector closes it.
 */
#include "region/region_overlay.h"

#include "app/texts.h"
#include "region/region_geometry.h"
#include "region/screen_window.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orvimet {

RegionOverlay::RegionOverlay(QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      _screen(screen) {
    // Needed for the hole cut in paintEvent: cleared pixels show the desktop only if the window
    // has an alpha channel.
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    region::cover_screen(*this, screen);
}

QRect RegionOverlay::to_physical(const QRect &rect) const {
    return region::to_physical(rect, region::physical_corner(*this, _screen),
                               region::screen_dpr(*this, _screen));
}

void RegionOverlay::show_on_screen() {
    region::show_covering(*this, _screen);
}

std::optional<QRect> RegionOverlay::_selection() const {
    // Both points are set and reset together, so no value means that no drag is in progress.
    if (!_origin || !_current)
        return std::nullopt;
    return region::selection_rect(*_origin, *_current, rect());
}

void RegionOverlay::_draw_label(QPainter &painter, const QString &text, const QPoint &pos,
                                bool align_right, bool centered) {
    QFont font;
    font.setPointSize(11);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    // The text is centred in the box, so the extra size asks for 10 pixels at either side and 6
    // above and below: text 100 wide asks for a box of 120.
    const QSize size(metrics.horizontalAdvance(text) + 20, metrics.height() + 12);
    const QRect box = region::label_box(size, pos, align_right, centered, rect());

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 210));
    painter.drawRoundedRect(box, 6, 6, Qt::AbsoluteSize);
    painter.setPen(QColor(QStringLiteral("white")));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void RegionOverlay::paintEvent(QPaintEvent * /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));

    const auto selection = _selection();
    if (selection && selection->width() > 0 && selection->height() > 0) {
        // Punch the dimming out, so the user sees exactly what will be recorded.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(*selection, Qt::transparent);
        // Back to normal blending, or the border and the label would erase pixels too.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

        painter.setPen(QPen(QColor(QStringLiteral("#FF5252")), 2));
        painter.setBrush(Qt::NoBrush);
        // drawRect centres its right line on x + width; one less puts that of a 100-pixel-wide
        // selection on x + 99, its last column.
        painter.drawRect(selection->adjusted(0, 0, -1, -1));

        // The same conversion as on release, so the label shows the size that will be reported.
        const QRect physical = to_physical(*selection);
        _draw_label(painter, region::size_text(physical.size()),
                    selection->bottomRight() - QPoint(8, 8), true, false);
        return;
    }
    _draw_label(
        painter,
        orvimet::tr(QStringLiteral("Ťahaním myši vyber oblasť nahrávania   •   Esc = zrušiť")),
        rect().center(), false, true);
}

void RegionOverlay::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _origin = event->position().toPoint();
        _current = _origin;
        update();
    } else if (event->button() == Qt::RightButton) {
        emit cancelled();
    }
}

void RegionOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (!_origin)
        return;
    _current = event->position().toPoint();
    update();
}

void RegionOverlay::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_origin)
        return;
    _current = event->position().toPoint();
    // Must be read before the resets below, which leave _selection() without a value.
    const auto selection = _selection();
    _origin.reset();
    _current.reset();
    update();
    // Sides are compared in logical pixels, before scaling; one short side is enough to cancel.
    if (selection && selection->width() >= region::MIN_SELECTION &&
        selection->height() >= region::MIN_SELECTION)
        emit selected(to_physical(*selection));
    else
        emit cancelled();
}

void RegionOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape)
        emit cancelled();
}

} // namespace orvimet
