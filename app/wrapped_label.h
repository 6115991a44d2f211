#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>

#include <memory>
#include <optional>

class QTextDocument;

namespace orvimet {

// A word-wrapped rich-text QLabel that answers the layouts' size questions with the same sizes as
// QLabel, for less work. QLabel lays its whole text document out again for every question and
// once more to restore the width it had (some twenty layouts of the paragraph before its window
// first shows); this label measures on a document of its own, once per width, and remembers the
// answers until the text or anything that shapes it changes. Painting stays QLabel's.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);
    ~WrappedLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    // What QLabel's sizes depend on; remembered answers hold while it stays the same.
    struct Shape {
        QString text;
        QFont font;
        Qt::TextFormat format = Qt::AutoText;
        bool word_wrap = false;
        int margin = 0;
        int indent = -1;
        int frame_width = 0;
        QMargins contents;
        QSize minimum;
        bool operator==(const Shape &) const = default;
    };

    Shape _shape() const;
    bool _measurable() const;
    void _forget_if_changed() const;
    QSize _size_for_width(int width) const;

    mutable std::optional<Shape> _measured;
    mutable std::unique_ptr<QTextDocument> _document;
    mutable QHash<int, int> _heights;
    mutable std::optional<QSize> _hint;
    mutable std::optional<QSize> _minimum_hint;
};

} // namespace orvimet
