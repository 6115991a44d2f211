#include "region/region_frame.h"

#include "region/screen_window.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

namespace orvimet {

RegionFrame::RegionFrame(QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::WindowDoesNotAcceptFocus),
      _screen(screen) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    region::cover_screen(*this, screen);
}

void RegionFrame::show_on_screen() {
    region::show_covering(*this, _screen);
}

double RegionFrame::_dpr() const {
    return region::screen_dpr(*this, _screen);
}

QRectF RegionFrame::_to_logical(const QRect &rect) const {
    // Computed afresh each time: the window may have moved to another screen or changed scale.
    return region::to_logical(rect, region::physical_corner(*this, _screen), _dpr());
}

std::optional<QRect> RegionFrame::_aligned() const {
    if (!_region)
        return std::nullopt;
    return _to_logical(*_region).toAlignedRect();
}

void RegionFrame::_apply_mask() {
    QRegion mask = region::frame_mask(_aligned(), rect());
    // The mask also clips what is drawn: without this the size label inside the region would
    // never be seen. It is only there while dragging, when the pointer is ours anyway.
    if (_drag_edges && _region)
        mask += _label_box(_to_logical(*_region)).intersected(rect());
    setMask(mask);
}

void RegionFrame::_reshape() {
    // A window whose mask shrinks may keep showing what it last painted outside the new mask
    // (Wine does): an outline that moved would stay on screen where it was, inside the region
    // when the region grew, and be recorded with it. So what the old mask shows is painted
    // first, with the new region, and only then does the new mask take over.
    const QRegion before = mask();
    repaint(before.isEmpty() ? QRegion(rect()) : before);
    _apply_mask();
    update(mask());
}

QRect RegionFrame::_label_box(const QRectF &logical, QString *text, QFont *font) const {
    QFont label_font;
    label_font.setPointSize(10);
    label_font.setBold(true);
    const QString label = region::size_text(_region ? _region->size() : QSize());
    const QFontMetrics metrics(label_font, this);
    if (text)
        *text = label;
    if (font)
        *font = label_font;
    return {static_cast<int>(logical.left()) + 4, static_cast<int>(logical.top()) + 4,
            metrics.horizontalAdvance(label) + 14, metrics.height() + 8};
}

std::optional<region::Edges> RegionFrame::_hit_edges(const QPoint &pos) const {
    return region::hit_edges(_aligned(), pos);
}

Qt::CursorShape RegionFrame::_cursor_for(const std::optional<region::Edges> &edges) {
    return region::cursor_for(edges);
}

QRect RegionFrame::_dragged_region(const QPoint &pos) const {
    return region::dragged_region(_drag_start_region, _drag_edges.value_or(region::Edges{}),
                                  _drag_start_pos, pos, _dpr());
}

void RegionFrame::set_region(const std::optional<QRect> &region) {
    _region = region;
    if (isVisible())
        _reshape();
    else
        update();
}

void RegionFrame::set_locked(bool locked) {
    if (locked == _locked)
        return;
    _locked = locked;
    _drag_edges.reset();
    const bool was_visible = isVisible();
    // Changing the flags hides the window; the platform then lets input fall through it.
    setWindowFlag(Qt::WindowTransparentForInput, locked);
    if (locked)
        unsetCursor();
    if (was_visible)
        show_on_screen();
}

void RegionFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The mask needs the final geometry and native window, which exist only after the show.
    QTimer::singleShot(0, this, &RegionFrame::_apply_mask);
}

void RegionFrame::mousePressEvent(QMouseEvent *event) {
    if (_locked || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const auto edges = _hit_edges(pos);
    if (!edges || !_region)
        return;
    _drag_edges = edges;
    _drag_start_pos = pos;
    _drag_start_region = *_region;
    setCursor(_cursor_for(edges));
    event->accept();
}

void RegionFrame::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (_drag_edges) {
        _region = _dragged_region(pos);
        _reshape();
        emit regionChanged(QRect(*_region));
        event->accept();
        return;
    }
    if (!_locked)
        setCursor(_cursor_for(_hit_edges(pos)));
}

void RegionFrame::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_drag_edges)
        return;
    const QPoint pos = event->position().toPoint();
    _region = _dragged_region(pos);
    _drag_edges.reset();
    // The label goes with the drag, painted away while its box is still in the mask.
    _reshape();
    emit regionChanged(QRect(*_region));
    setCursor(_cursor_for(_hit_edges(pos)));
    event->accept();
}

void RegionFrame::paintEvent(QPaintEvent * /*event*/) {
    if (!_region)
        return;
    const QRectF logical = _to_logical(*_region);
    if (!logical.intersects(QRectF(rect())))
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);

    // Both lines lie wholly outside the region, so a recording of it never shows them.
    const double red = GAP + RED_WIDTH / 2.0;
    painter.setPen(QPen(QColor(QStringLiteral("#FF5252")), 2.0));
    painter.drawRect(logical.adjusted(-red, -red, red, red));
    const double white = GAP + RED_WIDTH + WHITE_WIDTH / 2.0;
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    painter.drawRect(logical.adjusted(-white, -white, white, white));

    if (!_drag_edges)
        return;
    // Only while dragging, and a locked frame cannot be dragged: the label never gets recorded.
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QString text;
    QFont font;
    const QRect box = _label_box(logical, &text, &font);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QColor(QStringLiteral("white")));
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace orvimet
