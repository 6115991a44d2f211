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
    plain.ensurePolished();
    return plain.heightForWidth(width);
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
};

QTEST_MAIN(TestWrappedLabel)
#include "tst_wrapped_label.moc"
