#include "setup_pictures.h"

#include "app/icons.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor SLATE(0x45, 0x5A, 0x64);      // the icon's disc
const QColor DARK_SLATE(0x37, 0x47, 0x4F); // the screen's bezel
const QColor RED(0xD3, 0x2F, 0x2F);        // the frame around a chosen region, the record button

// A screen on its stand, with a region framed on it as the program frames a chosen region: a
// thin red line with the handles that resize it.
void paint_screen(QPainter &painter, const QRectF &bezel) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(DARK_SLATE);
    const qreal neck_width = bezel.width() * 0.16;
    painter.drawRect(QRectF(bezel.center().x() - neck_width / 2, bezel.bottom(), neck_width, 14));
    painter.drawRoundedRect(QRectF(bezel.center().x() - bezel.width() * 0.3, bezel.bottom() + 12,
                                   bezel.width() * 0.6, 6),
                            3, 3);
    painter.drawRoundedRect(bezel, 6, 6);

    const QRectF glass = bezel.adjusted(5, 5, -5, -5);
    QLinearGradient sky(glass.topLeft(), glass.bottomLeft());
    sky.setColorAt(0, QColor(0xE3, 0xF2, 0xFD));
    sky.setColorAt(1, QColor(0xBB, 0xDE, 0xFB));
    painter.setBrush(sky);
    painter.drawRect(glass);
    // Something on the screen: a window with a title bar and a few lines.
    const QRectF window(glass.left() + 8, glass.top() + 8, glass.width() * 0.62,
                        glass.height() * 0.6);
    painter.setBrush(Qt::white);
    painter.drawRect(window);
    painter.setBrush(QColor(0x90, 0xA4, 0xAE));
    painter.drawRect(QRectF(window.left(), window.top(), window.width(), 6));
    painter.setBrush(QColor(0xCF, 0xD8, 0xDC));
    for (int line = 0; line < 3; ++line)
        painter.drawRect(QRectF(window.left() + 5, window.top() + 12 + line * 7,
                                window.width() * (line == 2 ? 0.45 : 0.75), 3));

    const QRectF region(glass.left() + glass.width() * 0.34, glass.top() + glass.height() * 0.3,
                        glass.width() * 0.56, glass.height() * 0.56);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(RED, 1.6));
    painter.drawRect(region);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RED);
    for (const QPointF &corner :
         {region.topLeft(), region.topRight(), region.bottomLeft(), region.bottomRight()})
        painter.drawRect(QRectF(corner - QPointF(2.5, 2.5), QSizeF(5, 5)));
}

} // namespace

QImage setup_welcome_picture() {
    QImage image(164, 314, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient background(0, 0, 0, image.height());
    background.setColorAt(0, QColor(0xFA, 0xFB, 0xFC));
    background.setColorAt(1, QColor(0xCF, 0xD8, 0xDC));
    painter.fillRect(image.rect(), background);

    const int icon = 96;
    painter.drawImage(QPoint((image.width() - icon) / 2, 46), orvimet::icon_image(false, icon));
    paint_screen(painter, QRectF(20, 178, 124, 82));

    // A slate line along the right edge, where the page's text begins.
    painter.fillRect(QRectF(image.width() - 3, 0, 3, image.height()), SLATE);
    painter.end();
    return image;
}

QImage setup_header_picture() {
    QImage image(150, 57, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int icon = 44;
    painter.drawImage(QPoint(image.width() - icon - 8, (image.height() - icon) / 2),
                      orvimet::icon_image(false, icon));
    painter.end();
    return image;
}
