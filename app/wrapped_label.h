#pragma once

#include <QHash>
#include <QLabel>

namespace orvimet {

// A word-wrapped QLabel that remembers its height for each width. While a window is sized its
// layouts ask a wrapped label's heightForWidth dozens of times, and QLabel lays its whole text
// out again for every question; for a paragraph of rich text that is most of a window's start.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    mutable QHash<int, int> _heights;
    mutable QString _measured_text; // the text the remembered heights belong to
};

} // namespace orvimet
