// The word-wrapped label that remembers its heights must answer exactly as a plain QLabel,
// also after its text, font or style sheet changed.
#include "app/wrapped_label.h"

#include <QTest>

using namespace orvimet;

namespace {

const QString HINT = QStringLiteral(
    "Zvuk systému („čo počujem“) sa nahrá cez zariadenie <b>Stereo Mix</b> (zapni ho v "
    "Nastavenia › Zvuk › Nahrávanie) alebo cez virtuálny kábel (VB-Cable).");

// A plain QLabel set up like `label`, asked fresh.
int plain_height(const WrappedLabel &label, int width) {
    QLabel plain(label.text());
    plain.setWordWrap(true);
    plain.setFont(label.font());
    plain.setStyleSheet(label.styleSheet());
    plain.setMargin(label.margin());
    plain.setMinimumSize(label.minimumSize());
    plain.ensurePolished();
    return plain.heightForWidth(width);
}

struct Hints {
    QSize hint;
    QSize minimum;
    bool operator==(const Hints &) const = default;
};

Hints plain_hints(const WrappedLabel &label) {
    QLabel plain(label.text());
    plain.setWordWrap(true);
    plain.setFont(label.font());
    plain.setStyleSheet(label.styleSheet());
    plain.setMargin(label.margin());
    plain.setContentsMargins(label.contentsMargins());
    plain.setMinimumSize(label.minimumSize());
    plain.setTextFormat(label.textFormat());
    return {plain.sizeHint(), plain.minimumSizeHint()};
}

} // namespace

class TestWrappedLabel : public QObject {
    Q_OBJECT

private slots:
    void answers_like_qlabel() {
        WrappedLabel label(HINT);
        label.ensurePolished();
        QVERIFY(label.wordWrap());
        const QList<int> widths{120, 300, 560, 300, 120, 2000};
        for (int width : widths)
            QCOMPARE(label.heightForWidth(width), plain_height(label, width));
        QVERIFY(label.heightForWidth(120) > label.heightForWidth(2000));

        // A new text, a bigger font, a style sheet with a larger font: fresh answers.
        label.heightForWidth(300);
        label.setText(HINT + QStringLiteral(" ") + HINT);
        QCOMPARE(label.heightForWidth(300), plain_height(label, 300));

        QFont big = label.font();
        big.setPointSize(big.pointSize() * 2);
        label.setFont(big);
        QCOMPARE(label.heightForWidth(300), plain_height(label, 300));

        label.setStyleSheet(QStringLiteral("font-size: 30px;"));
        label.ensurePolished();
        QCOMPARE(label.heightForWidth(300), plain_height(label, 300));
        QCOMPARE(label.heightForWidth(560), plain_height(label, 560));
    }

    // The layouts place the label by its size hints: they must be QLabel's to the pixel, for the
    // window's hint, rich text of either language, plain text, margins and a minimum width.
    void size_hints_like_qlabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("minimum_width");
        const QString english = QStringLiteral(
            "System sound (\u201cwhat you hear\u201d) is recorded through the <b>Stereo Mix</b> "
            "device (enable it in Settings \u203a Sound \u203a Recording) or through a virtual "
            "cable (VB-Cable). Mix microphone + system by enabling the second device.");
        QTest::newRow("hint") << HINT << QStringLiteral("color: #777;") << 0 << 0;
        QTest::newRow("english") << english << QStringLiteral("color: #777;") << 0 << 0;
        QTest::newRow("large font") << HINT << QStringLiteral("font-size: 22px;") << 0 << 0;
        QTest::newRow("margin") << HINT << QString() << 7 << 0;
        QTest::newRow("minimum width") << HINT << QString() << 0 << 400;
        QTest::newRow("plain text")
            << QStringLiteral("Plain words, no markup, wrapped all the same.") << QString() << 0
            << 0;
        QTest::newRow("one word") << QStringLiteral("<b>Stereo</b>") << QString() << 0 << 0;
    }

    void size_hints_like_qlabel() {
        QFETCH(QString, text);
        QFETCH(QString, style);
        QFETCH(int, margin);
        QFETCH(int, minimum_width);
        WrappedLabel label(text);
        label.setStyleSheet(style);
        label.setMargin(margin);
        label.setMinimumWidth(minimum_width);
        const Hints own{label.sizeHint(), label.minimumSizeHint()};
        const Hints plain = plain_hints(label);
        QCOMPARE(own.hint, plain.hint);
        QCOMPARE(own.minimum, plain.minimum);
        for (int width : {0, 90, 300, 561, 4000}) {
            QCOMPARE(label.heightForWidth(width), plain_height(label, width));
        }

        // Asked again after the text changed: fresh answers, QLabel's again.
        label.setText(text + QStringLiteral(" ") + text);
        QCOMPARE(label.sizeHint(), plain_hints(label).hint);
        QCOMPARE(label.minimumSizeHint(), plain_hints(label).minimum);
    }
};

QTEST_MAIN(TestWrappedLabel)
#include "tst_wrapped_label.moc"
