#include "app/wrapped_label.h"

#include <QEvent>

namespace orvimet {

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const {
    // setText is not virtual, so a changed text is noticed here.
    if (text() != _measured_text) {
        _heights.clear();
        _measured_text = text();
    }
    if (const auto hit = _heights.constFind(width); hit != _heights.constEnd())
        return *hit;
    const int height = QLabel::heightForWidth(width);
    _heights.insert(width, height);
    return height;
}

void WrappedLabel::changeEvent(QEvent *event) {
    // Anything that changes how the text is laid out: font, style sheet, margins, language.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
        _heights.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace orvimet
