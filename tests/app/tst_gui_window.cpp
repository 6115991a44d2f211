// The main window on a real X display, in both languages: everything readable, nothing cut off.

#include "app/window_test_access.h"
#include "app/texts.h"

#include "app/modal_answer.h"
#include "app/scratch_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace orvimet;

namespace {

// mkpath also succeeds when the folder is already there, so each test can ask for the path again
// and save into it straight away.
QString shot_dir() {
    const QString dir = QStringLiteral(ORVIMET_TEST_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Every visible control gets at least the room its contents ask for and lies inside the window.
void check_fits(QWidget &window) {
    // Lets pending layout and resize events run first; otherwise the sizes read below could date
    // from before the last change. A failed check returns from this function only, so the calling
    // test still goes on to save its screenshot.
    QApplication::processEvents();
    // The search is recursive, so controls nested in group boxes or other containers are measured
    // too.
    for (QWidget *child : window.findChildren<QWidget *>()) {
        // Hidden controls may never have been laid out, and a child that is a window of its own,
        // such as a popup, need not lie inside this one.
        if (!child->isVisible() || child->isWindow())
            continue;
        const QString what = QStringLiteral("%1 \"%2\" %3x%4")
                                 .arg(QString::fromLatin1(child->metaObject()->className()))
                                 .arg(child->property("text").toString())
                                 .arg(child->width())
                                 .arg(child->height());
        // A widget with no minimum of its own returns an invalid hint; it skips the size checks
        // but must still lie inside the window.
        const QSize needed = child->minimumSizeHint();
        if (needed.isValid()) {
            QVERIFY2(child->width() >= needed.width(), qPrintable(what));
            // For wrapped text the height depends on the width, so such a widget is measured by
            // heightForWidth at its present width instead of by the hint's height.
            if (!child->hasHeightForWidth())
                QVERIFY2(child->height() >= needed.height(), qPrintable(what));
            else
                QVERIFY2(child->height() >= child->heightForWidth(child->width()),
                         qPrintable(what));
        }
        // mapTo adds up the offsets of all parents in between. A child at x 300 and 200 wide ends
        // at 500, so it fails in a window 480 wide.
        const QRect inside(child->mapTo(&window, QPoint(0, 0)), child->size());
        QVERIFY2(window.rect().contains(inside), qPrintable(what));
    }
}

// The same fixed width for each label makes the images comparable: lines have the same room to
// break in, and a difference comes from the text and its format.
QImage render(QLabel &label) {
    label.setFixedWidth(900);
    label.adjustSize();
    return label.grab().toImage();
}

// Stands in for the desktop's handler of file URLs. QDesktopServices calls it by slot name, so
// open must remain a slot taking a QUrl.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestGuiWindow : public QObject {
    Q_OBJECT

private:
    // Made anew before each data row and dropped after it, so no row sees files left by another.
    std::unique_ptr<ScratchStore> m_scratch;

    // The language is set before the window is constructed, so its texts are built in it. Returns
    // null if the window is never exposed, so callers check the pointer before using it.
    std::unique_ptr<RecorderWindow> shown_window(const QString &language) {
        set_language(language);
        auto w = std::make_unique<RecorderWindow>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

private slots:
    void init() { m_scratch = std::make_unique<ScratchStore>(); }
    void cleanup() {
        m_scratch.reset();
        // The language outlives the window, so it is put back here, even after a row that failed.
        set_language(QStringLiteral("sk"));
    }

    void nothingCutOff_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("sk") << "sk";
        QTest::newRow("en") << "en";
    }

    void nothingCutOff() {
        QFETCH(QString, language);
        auto w = shown_window(language);
        QVERIFY(w);
        // The real window system, not the offscreen stand-in.
        QCOMPARE(QGuiApplication::platformName(),
                 IS_WINDOWS ? QStringLiteral("windows") : QStringLiteral("xcb"));
        check_fits(*w);
        w->grab().save(shot_dir() + QStringLiteral("/window-%1.png").arg(language));

        inside(w).log_check->setChecked(true);
        inside(w)._append_log(
            QStringLiteral("$ ffmpeg -hide_banner -f gdigrab -i desktop out.mp4"));
        // The window grows to make room for the log instead of squeezing the controls.
        QTRY_VERIFY(w->height() >= w->heightForWidth(w->width()));
        QVERIFY(inside(w).log->isVisible());
        check_fits(*w);
        w->grab().save(shot_dir() + QStringLiteral("/window-log-%1.png").arg(language));
    }

    // The saved report at the window's default width: every word of it on screen, the size
    // with its closing parenthesis included.
    void statusShownWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("sk") << "sk";
        QTest::newRow("en") << "en";
    }
    void statusShownWhole() {
        QFETCH(QString, language);
        auto w = shown_window(language);
        QVERIFY(w);
        const QString text = orvimet::tr(QStringLiteral("Uložené: {name} ({size})"))
                                 .replace(QStringLiteral("{name}"),
                                          QStringLiteral("zaznam_2026-12-15_23-08-34_2.mp4"))
                                 .replace(QStringLiteral("{size}"), QStringLiteral("1024.0 MB"));
        inside(w).status_label->setText(text);
        // As narrow as the window's layout lets it be (its default width is no wider).
        w->resize(qMax(w->minimumWidth(), w->minimumSizeHint().width()), w->height());
        // Gives the layout time to settle after the new text and width; the label's rectangle is
        // read only afterwards.
        QTest::qWait(200);
        QLabel *label = inside(w).status_label;
        // With word wrap the text is measured broken into lines at the label's width, without it
        // as a single line. The result may exceed the rectangle passed in, and that excess is what
        // the check below detects.
        const int flags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
        const QRect needed =
            label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
        QVERIFY2(needed.width() <= label->contentsRect().width() &&
                     needed.height() <= label->contentsRect().height(),
                 qPrintable(QStringLiteral("needs %1x%2, has %3x%4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(label->contentsRect().width())
                                .arg(label->contentsRect().height())));
        check_fits(*w);
        w->grab().save(shot_dir() + QStringLiteral("/window-saved-%1.png").arg(language));
    }

    void stereoMixIsBold() {
        auto w = shown_window(QStringLiteral("sk"));
        QVERIFY(w);
        const QString hint = inside(w).audio_hint->text();
        QLabel shown(hint);
        shown.setWordWrap(true);
        // Works on a copy, since remove changes the string in place. Without tags Qt could take
        // the text for plain, so rich text is forced and the bold marks remain the only difference
        // from the first label.
        QLabel unmarked(QString(hint).remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>")));
        unmarked.setTextFormat(Qt::RichText);
        unmarked.setWordWrap(true);
        QLabel literal(hint);
        literal.setTextFormat(Qt::PlainText);
        literal.setWordWrap(true);
        const QImage bold = render(shown);
        // The markup is interpreted (no literal tags) and makes a visible difference (bold).
        QVERIFY(bold != render(literal));
        QVERIFY(bold != render(unmarked));
        inside(w).audio_hint->grab().save(shot_dir() + QStringLiteral("/audio-hint.png"));
    }

    void clicksReachTheControls() {
        auto w = shown_window(QStringLiteral("sk"));
        QVERIFY(w);
        // Six pixels from the left edge, at half height, lands on the round button; the widget's
        // centre could miss the clickable part.
        QTest::mouseClick(inside(w).radio_region, Qt::LeftButton, {},
                          QPoint(6, inside(w).radio_region->height() / 2));
        QVERIFY(inside(w).radio_region->isChecked());
        QVERIFY(inside(w).region_btn->isEnabled());
        QVERIFY(!inside(w).monitor_combo->isEnabled());
        QTest::mouseClick(inside(w).audio2_check, Qt::LeftButton, {},
                          QPoint(6, inside(w).audio2_check->height() / 2));
        QVERIFY(inside(w).audio2_combo->isEnabled());
        // Taken before the log opens, so the last check demands exactly this height back, not
        // merely a smaller one.
        const int before = w->height();
        // Clicked where a user clicks: on the box, not in the empty stretch beside its text.
        const QPoint on_box(6, inside(w).log_check->height() / 2);
        QTest::mouseClick(inside(w).log_check, Qt::LeftButton, {}, on_box);
        QVERIFY(inside(w).log_check->isChecked());
        QVERIFY(inside(w).log->isVisible());
        QTRY_VERIFY(w->height() > before);
        QTest::mouseClick(inside(w).log_check, Qt::LeftButton, {}, on_box);
        QVERIFY(!inside(w).log->isVisible());
        QTRY_COMPARE(w->height(), before);
    }

    void badFoldersAreReported_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("home");
        // The placeholder is filled in by the test itself: this data function runs before init,
        // when no scratch folder exists yet.
        QTest::newRow("field names a file") << "{scratch}/file.mp4" << QByteArray();
        QTest::newRow("unreachable path") << "/proc/self/none/videos" << QByteArray();
        // Windows takes the home folder from the user profile, not from HOME.
        if (!IS_WINDOWS)
            QTest::newRow("empty field, home not writable")
                << "" << QByteArray("/proc/self/nohome");
    }

    void badFoldersAreReported() {
        QFETCH(QString, field);
        QFETCH(QByteArray, home);
        // An ordinary file now occupies the path, so no folder can be created under that name.
        QFile file(m_scratch->path() + QStringLiteral("/file.mp4"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        if (!home.isEmpty())
            qputenv("HOME", home);
        auto w = shown_window(QStringLiteral("sk"));
        QVERIFY(w);
        field.replace(QStringLiteral("{scratch}"), m_scratch->path());
        inside(w).out_edit->setText(field);
        UrlCatcher catcher;
        // The catcher lives on the stack, so the handler is removed right after the click, ahead
        // of the checks that may leave the function early.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // Has to exist before the click, because a modal box would hold up mouseClick until it is
        // answered.
        ModalAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(inside(w).open_btn, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen.first().icon, QMessageBox::Warning);
        QVERIFY(
            answer.seen.first().text.startsWith(QStringLiteral("Priečinok sa nedá vytvoriť:\n")));
        // With an empty field the warning must name the home folder instead, here
        // /proc/self/nohome.
        const QString named = field.isEmpty() ? QString::fromLocal8Bit(home) : field;
        QVERIFY2(answer.seen.first().text.contains(named), qPrintable(answer.seen.first().text));
        QVERIFY(catcher.opened.isEmpty());
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(TestGuiWindow)
#include "tst_gui_window.moc"
