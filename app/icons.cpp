/*
 * Draws the program's icon in code as a coloured disc with a white shape in its middle. The
 * recording flag picks both the colour and the shape. One caller paints straight onto a 64-pixel
 * pixmap, the other scales its painter first, so both run the same drawing code.
 */
#include "app/icons.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace orvimet {

namespace {

// Paints in the coordinates of a 64 x 64 pixel icon; callers scale the painter for other sizes.
void paint_icon(QPainter &painter, bool recording) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    painter.setBrush(QColor(recording ? QStringLiteral("#D32F2F") : QStringLiteral("#455A64")));
    painter.drawEllipse(4, 4, 56, 56);

    painter.setBrush(QColor(Qt::white));
    if (recording)
        painter.drawRoundedRect(QRectF(21, 21, 22, 22), 3, 3, Qt::AbsoluteSize);
    else
        painter.drawEllipse(19, 19, 26, 26);
}

} // namespace

QIcon make_icon(bool recording) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    paint_icon(painter, recording);
    painter.end();

    return QIcon(pixmap);
}

QImage icon_image(bool recording, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    // Size 32 gives a factor of 0.5, so the disc at 4 with width 56 lands at 2 with width 28.
    painter.scale(size / 64.0, size / 64.0);
    paint_icon(painter, recording);
    painter.end();

    return image;
}

} // namespace orvimet
