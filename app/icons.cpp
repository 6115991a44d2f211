#include "app/icons.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace orvimet {

QIcon make_icon(bool recording) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    painter.setBrush(QColor(recording ? QStringLiteral("#D32F2F") : QStringLiteral("#455A64")));
    painter.drawEllipse(4, 4, 56, 56);

    painter.setBrush(QColor(Qt::white));
    if (recording)
        painter.drawRoundedRect(QRectF(21, 21, 22, 22), 3, 3, Qt::AbsoluteSize);
    else
        painter.drawEllipse(19, 19, 26, 26);
    painter.end();

    return QIcon(pixmap);
}

} // namespace orvimet
