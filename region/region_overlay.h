#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <optional>

class QPainter;

namespace orvimet {

struct RegionTestAccess;

// A translucent window over one whole screen on which the user drags out a rectangle.
// It reports the rectangle in physical desktop pixels, or that the user gave up.
class RegionOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegionOverlay)

public:
    explicit RegionOverlay(QScreen *screen);

    // A rectangle in this window's logical coordinates -> physical desktop pixels, even size.
    QRect to_physical(const QRect &rect) const;
    // Shows the overlay over the whole of its screen.
    void show_on_screen();

signals:
    void selected(const QRect &rect);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend struct RegionTestAccess;

    std::optional<QRect> _selection() const;
    void _draw_label(QPainter &painter, const QString &text, const QPoint &pos, bool align_right,
                     bool centered);

    QPointer<QScreen> _screen;
    std::optional<QPoint> _origin;
    std::optional<QPoint> _current;
};

} // namespace orvimet
