#include "app/wrapped_label.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QtMath>

namespace orvimet {

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setWordWrap(true);
}

WrappedLabel::~WrappedLabel() = default;

WrappedLabel::Shape WrappedLabel::_shape() const {
    return Shape{text(),   font(),       textFormat(),      wordWrap(),   margin(),
                 indent(), frameWidth(), contentsMargins(), minimumSize()};
}

// Word-wrapped rich text without indent or frame: QLabel then sizes it by its text document
// alone, which a document of our own set up the same way reproduces. Anything else is left to
// QLabel.
bool WrappedLabel::_measurable() const {
    const Qt::TextFormat format = textFormat();
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text()));
    return rich && wordWrap() && indent() < 0 && frameWidth() == 0 && pixmap().isNull();
}

void WrappedLabel::_forget_if_changed() const {
    // setText and friends are not virtual, so a change is noticed when the next question comes.
    Shape now = _shape();
    if (_measured && *_measured == now)
        return;
    _measured = std::move(now);
    _document.reset();
    _heights.clear();
    _hint.reset();
    _minimum_hint.reset();
}

// QLabel's size for a width (its contents margins and margin included), -1 for the shape it
// prefers (QTextDocument::adjustSize). The document is set up as QLabel sets up its own.
QSize WrappedLabel::_size_for_width(int width) const {
    if (!_document) {
        _document = std::make_unique<QTextDocument>();
        _document->setUndoRedoEnabled(false);
        _document->setDefaultFont(font());
        _document->setHtml(text());
        QTextOption option = _document->defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(QTextOption::WordWrap);
        _document->setDefaultTextOption(option);
        QTextFrameFormat frame = _document->rootFrame()->frameFormat();
        frame.setMargin(0);
        _document->rootFrame()->setFrameFormat(frame);
    }
    if (minimumWidth() > 0)
        width = qMax(width, minimumWidth());
    const QMargins contents = contentsMargins();
    const int extra = 2 * margin();
    if (width >= 0)
        _document->setTextWidth(qMax(width - extra - contents.left() - contents.right(), 0));
    else
        _document->adjustSize();
    const QSizeF size = _document->size();
    const QSize text_size(qCeil(size.width()) + extra + contents.left() + contents.right(),
                          qCeil(size.height()) + extra + contents.top() + contents.bottom());
    return text_size.expandedTo(minimumSize());
}

QSize WrappedLabel::minimumSizeHint() const {
    ensurePolished();
    if (!_measurable())
        return QLabel::minimumSizeHint();
    _forget_if_changed();
    if (!_minimum_hint) {
        // QLabel's rule: the preferred shape, the narrowest width (the longest word) and the
        // height of one line, but never higher than the preferred shape.
        _hint = _size_for_width(-1);
        QSize minimum(_size_for_width(0).width(), _size_for_width(QWIDGETSIZE_MAX).height());
        if (_hint->height() < minimum.height())
            minimum.setHeight(_hint->height());
        _minimum_hint = minimum;
    }
    return *_minimum_hint;
}

QSize WrappedLabel::sizeHint() const {
    ensurePolished();
    if (!_measurable())
        return QLabel::sizeHint();
    minimumSizeHint();
    return *_hint;
}

int WrappedLabel::heightForWidth(int width) const {
    if (!_measurable())
        return QLabel::heightForWidth(width);
    _forget_if_changed();
    if (const auto hit = _heights.constFind(width); hit != _heights.constEnd())
        return *hit;
    const int height = _size_for_width(width).height();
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
        _measured.reset();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace orvimet
