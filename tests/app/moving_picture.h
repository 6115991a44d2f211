#pragma once

// A picture that keeps changing, as a user's screen does. A still X screen encodes to a few bytes
// a frame, so a recording's file would show nothing of it for minutes: FFmpeg writes through a
// buffer of tens of kilobytes.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <QWidget>

class MovingPicture final : public QWidget {
public:
    MovingPicture() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(200, 200, 480, 360);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        m_timer.start(40);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv((m_frame * 7) % 360, 200, 220));
        for (int i = 0; i < 24; ++i) {
            const int x = (m_frame * (3 + i) + i * 37) % width();
            const int y = (m_frame * (5 + i) + i * 53) % height();
            p.fillRect(x, y, 40, 40, QColor::fromHsv((i * 15 + m_frame) % 360, 255, 255));
        }
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 48));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_frame));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};
