#pragma once

// A picture with detail everywhere, to be recorded and compared with the recording: blocks of
// many grey levels, drawn pixel for pixel in the display's own pixels and laid out over the whole
// desktop, so a picture shifted or scaled by even one pixel, or taken from another place of the
// desktop, differs from it. Grey levels, because what tells the blocks apart must survive the
// encoder's 4:2:0.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

class TestCard final : public QWidget {
public:
    // Covers `screen` (the primary one by default).
    explicit TestCard(QScreen *screen = QGuiApplication::primaryScreen())
        : QWidget(nullptr, Qt::FramelessWindowHint) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }

    // The card as the desktop shows it at `rect`, in physical desktop pixels.
    static QImage picture(const QRect &rect) {
        QImage card(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < card.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(card.scanLine(y));
            for (int x = 0; x < card.width(); ++x)
                line[x] = level_at(rect.x() + x, rect.y() + y);
        }
        return card;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const qreal dpr = devicePixelRatioF();
        const QPoint origin = (QPointF(geometry().topLeft()) * dpr).toPoint();
        QImage card = picture(QRect(origin, size() * dpr));
        card.setDevicePixelRatio(dpr);
        QPainter(this).drawImage(QPoint(0, 0), card);
    }

private:
    static QRgb level_at(int x, int y) {
        // Whole blocks left of and above the primary display too: division truncates towards 0.
        const int bx = (x + 24 * 1000) / 24;
        const int by = (y + 24 * 1000) / 24;
        const int level = 30 + (bx * 67 + by * 23) % 200;
        return qRgb(level, level, level);
    }
};
