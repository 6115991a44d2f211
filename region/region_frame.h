#pragma once

#include "region/region_geometry.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace orvimet {

struct RegionTestAccess;

// A transparent window over one whole screen that outlines the chosen region just outside its
// edges, so a recording of the region never contains the outline, and lets the user resize the
// region by its edges and corners. Only a narrow band along the edges catches the mouse.
class RegionFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegionFrame)

public:
    static constexpr int GAP = region::GAP;
    static constexpr int RED_WIDTH = region::RED_WIDTH;
    static constexpr int WHITE_WIDTH = region::WHITE_WIDTH;
    static constexpr int GRIP_OUT = region::GRIP_OUT;
    static constexpr int GRIP_IN = region::GRIP_IN;
    static constexpr int MIN_SIZE = region::MIN_SIZE;

    explicit RegionFrame(QScreen *screen);

    void set_region(const std::optional<QRect> &region);
    void set_locked(bool locked);
    // Shows the frame over the whole of its screen.
    void show_on_screen();

signals:
    void regionChanged(const QRect &region);

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend struct RegionTestAccess;

    QRectF _to_logical(const QRect &rect) const;
    void _apply_mask();
    // Shows a changed region: paints it, then takes the new mask.
    void _reshape();
    std::optional<region::Edges> _hit_edges(const QPoint &pos) const;
    static Qt::CursorShape _cursor_for(const std::optional<region::Edges> &edges);
    QRect _dragged_region(const QPoint &pos) const;
    double _dpr() const;
    // The region's aligned logical rectangle in this window, or no value without a region.
    std::optional<QRect> _aligned() const;
    // Where the size label goes while dragging (logical), with its text and font.
    QRect _label_box(const QRectF &logical, QString *text = nullptr, QFont *font = nullptr) const;

    QPointer<QScreen> _screen;
    std::optional<QRect> _region;
    bool _locked = false;
    std::optional<region::Edges> _drag_edges;
    QPoint _drag_start_pos;
    QRect _drag_start_region;
};

} // namespace orvimet
