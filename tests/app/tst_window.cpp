/*
 * Qt Test cases that build the real recorder window against a scratch settings store and check its
 * controls, texts, layout, log, dialogs and tray icon. Each case makes its own window through
 * make_window(), reaches its members through inside(), changes controls or calls the window's own
 * methods, and compares the result. init() and cleanup() wrap every case and every data row, so
 * the language, PATH and store are put back between them. Modal boxes and dialogs are answered by
 * a ModalAnswer that has to exist before the call that opens them, and folder links go to a
 * UrlCatcher.
 */
#include "app/icons.h"
#include "app/monitor_entries.h"
#include "app/window_test_access.h"
#include "app/texts.h"
#include "platform/monitors.h"

#include "app/modal_answer.h"
#include "app/scratch_store.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QBoxLayout>
#include <QHash>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace orvimet;

namespace {

// Where a control sits and how wide it is, in the window's coordinates.
QRect placed(QWidget *window, QWidget *control) {
    // mapTo() needs the window to be an ancestor of the control, so pass the top-level window. The
    // position covers all layouts and group boxes in between, which makes controls from different
    // groups comparable.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// How many pixels of the image have each colour, alpha left aside.
QHash<QRgb, int> colour_counts(const QImage &image) {
    // Setting the top byte to ff merges pixels that differ only in alpha. It also means that no
    // key is ever 0, which main_colour() relies on for its start value.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    return counts;
}

// The colour most pixels have: a button's face, whatever its text and border.
QRgb main_colour(const QHash<QRgb, int> &counts) {
    // The start value 0 is not a key of colour_counts(), so value(0) gives 0 and the first colour
    // looked at replaces it. With counts of 50 red and 900 pale pixels, pale wins in whichever
    // order the hash is walked. An empty hash gives 0, and a tie goes to the colour met first.
    QRgb best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(best))
            best = it.key();
    return best;
}

// QIcon has no comparison of its own, so icons are compared by their pixels at one fixed size. Two
// icons built by separate make_icon() calls with the same argument are then equal if they draw the
// same picture.
QImage icon_image(const QIcon &icon) {
    return icon.pixmap(64, 64).toImage();
}

// Stands in for the desktop's folder handler, so no file manager starts during the tests.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name as a string, so renaming it or moving it out of
    // the slots would only show at run time, not when compiling.
    void open(const QUrl &url) { opened.append(url); }
};

// Reads the text of one control by the name used in the rows of texts_data(). The map holds
// functions, so only the one asked for touches the window. The name must be a key: for others
// value() gives an empty std::function, and calling that throws.
QString text_of(RecorderWindow &w, const QString &name) {
    const QMap<QString, std::function<QString()>> texts{
        {"ffmpeg_edit placeholder", [&] { return inside(w).ffmpeg_edit->placeholderText(); }},
        {"ff_browse", [&] { return inside(w).ff_browse->text(); }},
        {"radio_full", [&] { return inside(w).radio_full->text(); }},
        {"monitor all", [&] { return inside(w).monitor_combo->itemText(0); }},
        {"radio_region", [&] { return inside(w).radio_region->text(); }},
        {"region_btn", [&] { return inside(w).region_btn->text(); }},
        {"region_label", [&] { return inside(w).region_label->text(); }},
        {"cursor_check", [&] { return inside(w).cursor_check->text(); }},
        {"audio_check", [&] { return inside(w).audio_check->text(); }},
        {"audio_refresh", [&] { return inside(w).audio_refresh->text(); }},
        {"audio2_check", [&] { return inside(w).audio2_check->text(); }},
        {"out_browse", [&] { return inside(w).out_browse->text(); }},
        {"hide_check", [&] { return inside(w).hide_check->text(); }},
        {"record_btn", [&] { return inside(w).record_btn->text(); }},
        {"open_btn", [&] { return inside(w).open_btn->text(); }},
        {"log_check", [&] { return inside(w).log_check->text(); }},
        {"tray toggle", [&] { return inside(w).tray_toggle_action->text(); }},
        {"tray show", [&] { return inside(w).tray_show_action->text(); }},
        {"tray quit", [&] { return inside(w).tray_quit_action->text(); }},
        {"group titles",
         [&] {
             QStringList titles;
             // Relies on the first four items of the window's layout being the group boxes;
             // another kind of item there would give a null cast. layoutWidening() checks the same
             // order with a proper failure.
             for (int i = 0; i < 4; ++i)
                 titles << qobject_cast<QGroupBox *>(w.layout()->itemAt(i)->widget())->title();
             return titles.join(QLatin1Char('|'));
         }},
        {"form labels",
         [&] {
             auto *form = w.findChild<QFormLayout *>();
             QStringList labels;
             for (int row = 0; row < form->rowCount(); ++row) {
                 QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
                 // A row may have no label, as the one holding the cursor check box. It adds an
                 // empty string, which is why the expected text ends in a bar: three labels, then
                 // nothing.
                 auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
                 labels << (label ? label->text() : QString());
             }
             return labels.join(QLatin1Char('|'));
         }},
        {"plain labels",
         [&] {
             QStringList labels;
             // These labels are found by their text, translated to the current language. A label
             // left in the other language is not matched, so it is missing from the joined result
             // and the comparison with the expected text fails.
             for (QLabel *label : w.findChildren<QLabel *>()) {
                 if (label->text() == orvimet::tr(QStringLiteral("Priečinok:")) ||
                     label->text() == orvimet::tr(QStringLiteral("Jazyk:")))
                     labels << label->text();
             }
             return labels.join(QLatin1Char('|'));
         }},
        {"language entries",
         [&] {
             QStringList entries;
             for (int i = 0; i < inside(w).language_combo->count(); ++i)
                 entries << inside(w).language_combo->itemText(i) + QLatin1Char('=') +
                                inside(w).language_combo->itemData(i).toString();
             return entries.join(QLatin1Char('|'));
         }},
    };
    return texts.value(name)();
}

} // namespace

// Every private slot here is a test except init(), cleanup() and those ending in _data, which
// supply the rows for the test of the same name. A new test has to be a private slot, or Qt Test
// does not run it.
class TestWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchStore> m_scratch;
    QByteArray m_old_path;
    // The language is set before the window is built, so the window's texts and its language list
    // start out in it. The window belongs to the test function and is destroyed when that returns,
    // before cleanup() drops the store.
    std::unique_ptr<RecorderWindow> make_window(const QString &language = QStringLiteral("sk")) {
        set_language(language);
        return std::make_unique<RecorderWindow>();
    }

private slots:
    void init() {
        // The store has to come first, because the PATH below points into its folder. Making a new
        // one here gives each data row an empty store, so nothing saved by an earlier window leaks
        // in.
        m_scratch = std::make_unique<ScratchStore>();
        // These tests are about the controls: no FFmpeg of the machine may be found and probed.
        m_old_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_scratch->path() + QStringLiteral("/no-ffmpeg")));
    }
    void cleanup() {
        // Runs after failed tests too, so the process gets its real PATH back whatever happened.
        // Slovak is set again because some tests switch the language for the whole process.
        qputenv("PATH", m_old_path);
        m_scratch.reset();
        set_language(QStringLiteral("sk"));
    }

    // The window as a first start shows it, with nothing stored. The title is compared whole,
    // version included, so a new version number has to be changed here as well.
    void defaultsWithEmptyStore() {
        auto w = make_window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvimet Screen Recorder 1.0.4"));
        QCOMPARE(w->minimumWidth(), 560);
        QVERIFY(inside(w).radio_full->isChecked());
        QVERIFY(!inside(w).radio_region->isChecked());
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 0);
        // The first entry stands for the whole desktop and is told from a single display by having
        // no data at all. Display 0 carries the number 0, so toInt() alone could not tell the two
        // apart.
        QVERIFY(!inside(w).monitor_combo->currentData().isValid());
        QVERIFY(inside(w).monitor_combo->isEnabled());
        QVERIFY(!inside(w).region_btn->isEnabled());
        QCOMPARE(inside(w).fps_combo->currentData().toInt(), 30);
        QCOMPARE(inside(w).fps_combo->currentText(), QStringLiteral("30 fps"));
        QCOMPARE(inside(w).quality_combo->currentData().toString(), QStringLiteral("medium"));
        QCOMPARE(inside(w).quality_combo->currentText(), QStringLiteral("Stredná"));
        QVERIFY(inside(w).cursor_check->isChecked());
        QVERIFY(inside(w).audio_check->isChecked());
        QVERIFY(!inside(w).audio2_check->isChecked());
        QVERIFY(!inside(w).audio2_combo->isEnabled());
        QVERIFY(inside(w).hide_check->isChecked());
        QVERIFY(inside(w).log->isHidden());
        QVERIFY(!inside(w).log_check->isChecked());
        QCOMPARE(inside(w).ffmpeg_edit->text(), QString());
        QCOMPARE(inside(w).out_edit->text(), m_scratch->default_output_dir());
        QCOMPARE(inside(w).language_combo->currentData().toString(), QStringLiteral("sk"));
    }

    // A wider window gives its room to the fields and lists; buttons, choices and the language
    // list keep their size, and the language list stays at the right edge.
    void layoutWidening() {
        auto w = make_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QList<QWidget *> growing{inside(w).ffmpeg_edit,  inside(w).monitor_combo,
                                       inside(w).region_label, inside(w).audio_combo,
                                       inside(w).audio2_combo, inside(w).out_edit,
                                       inside(w).status_label};
        const QList<QWidget *> fixed{
            inside(w).ff_browse,  inside(w).radio_full,    inside(w).radio_region,
            inside(w).region_btn, inside(w).audio_refresh, inside(w).out_browse,
            inside(w).record_btn, inside(w).open_btn,      inside(w).language_combo};
        // Starting from the smallest width the layout asks for leaves no spare room that could
        // hide a control that fails to grow. The events are processed so that the layout has
        // placed the controls before they are measured.
        w->resize(w->minimumSizeHint().width(), w->height());
        QApplication::processEvents();
        QHash<QWidget *, QRect> narrow;
        for (QWidget *control : growing + fixed)
            narrow[control] = placed(w.get(), control);
        // right() is one less than left plus width, so this is one more than the visible gap. That
        // does not matter, as the same expression is used again after widening.
        const int gap = w->width() - placed(w.get(), inside(w).language_combo).right();

        w->resize(w->width() + 300, w->height());
        QApplication::processEvents();
        // Each of these has to take the full 300 pixels, not a share of them. A field 200 wide
        // must reach at least 500, so a stretch given to a neighbour in the same row would fail
        // here.
        for (QWidget *control : growing)
            QVERIFY2(control->width() >= narrow[control].width() + 300,
                     qPrintable(control->metaObject()->className()));
        for (QWidget *control : fixed)
            QVERIFY2(control->width() == narrow[control].width(),
                     qPrintable(control->metaObject()->className()));
        QCOMPARE(w->width() - placed(w.get(), inside(w).language_combo).right(), gap);

        auto *root = qobject_cast<QVBoxLayout *>(w->layout());
        QVERIFY(root);
        QCOMPARE(root->spacing(), 10);
        // The indices matter: the group boxes are items 0 to 3 and the log is item 6, the last
        // one. An item added to the layout shifts them and also breaks the group titles in
        // text_of().
        QCOMPARE(root->count(), 7);
        QCOMPARE(root->itemAt(6)->widget(), inside(w).log);
        QStringList titles;
        for (int i = 0; i < 4; ++i) {
            auto *group = qobject_cast<QGroupBox *>(root->itemAt(i)->widget());
            QVERIFY(group);
            titles << group->title();
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("FFmpeg"), QStringLiteral("Obraz"),
                                      QStringLiteral("Zvuk"), QStringLiteral("Výstup")}));
        auto *form = w->findChild<QFormLayout *>();
        QVERIFY(form);
        QCOMPARE(form->contentsMargins(), QMargins(0, 6, 0, 0));
        QCOMPARE(form->rowCount(), 4);
        // The check box sits in the field column of a row without a label, so it lines up with the
        // lists above it.
        QCOMPARE(form->itemAt(3, QFormLayout::FieldRole)->widget(), inside(w).cursor_check);
    }

    void recordingLookAndRestore() {
        auto w = make_window();
        // The state is moved away from the defaults first. Region mode and an unticked audio box
        // make it visible whether the end of recording restores what follows from the current
        // choices or just the look of a new window.
        inside(w).radio_region->setChecked(true);
        inside(w).audio_check->setChecked(false);
        inside(w)._set_recording_ui(true);

        const QList<QWidget *> locked{
            inside(w).radio_full,    inside(w).radio_region,  inside(w).monitor_combo,
            inside(w).region_btn,    inside(w).fps_combo,     inside(w).encoder_combo,
            inside(w).quality_combo, inside(w).cursor_check,  inside(w).audio_check,
            inside(w).audio_combo,   inside(w).audio_refresh, inside(w).audio2_check,
            inside(w).audio2_combo,  inside(w).out_edit,      inside(w).hide_check,
            inside(w).ffmpeg_edit,   inside(w).language_combo};
        for (QWidget *control : locked)
            QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
        // These stay usable while recording. The record button must, since it is the one that now
        // stops; the log and its switch let the output be followed.
        for (QWidget *control :
             QList<QWidget *>{inside(w).record_btn, inside(w).open_btn, inside(w).ff_browse,
                              inside(w).out_browse, inside(w).log_check, inside(w).log})
            QVERIFY(control->isEnabled());
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("■  Zastaviť"));
        QCOMPARE(inside(w).tray_toggle_action->text(), QStringLiteral("Zastaviť nahrávanie"));
        QCOMPARE(icon_image(w->windowIcon()), icon_image(make_icon(true)));
        QCOMPARE(icon_image(inside(w).tray->icon()), icon_image(make_icon(true)));

        // Leaving the recording look has to bring back both texts and both icons, of the window
        // and of the tray, since the call before changed all four.
        inside(w)._set_recording_ui(false);
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("●  Nahrávať"));
        QCOMPARE(inside(w).tray_toggle_action->text(), QStringLiteral("Nahrávať"));
        QCOMPARE(icon_image(w->windowIcon()), icon_image(make_icon(false)));
        QCOMPARE(icon_image(inside(w).tray->icon()), icon_image(make_icon(false)));
        // The couplings hold again: region mode keeps the monitor list off, the mix list
        // follows its check box, and the first device list never follows its check box.
        QVERIFY(!inside(w).monitor_combo->isEnabled());
        QVERIFY(inside(w).region_btn->isEnabled());
        QVERIFY(!inside(w).audio2_combo->isEnabled());
        QVERIFY(inside(w).audio_combo->isEnabled());
        QVERIFY(inside(w).radio_full->isEnabled());
        QVERIFY(inside(w).language_combo->isEnabled());

        // The same round trip with the opposite choices. The first pass expects the region button
        // on and the mix list off, this one the reverse, so enabling or disabling a fixed set of
        // controls could not satisfy both.
        inside(w).audio2_check->setChecked(true);
        inside(w).radio_full->setChecked(true);
        inside(w)._set_recording_ui(true);
        inside(w)._set_recording_ui(false);
        QVERIFY(inside(w).audio2_combo->isEnabled());
        QVERIFY(inside(w).monitor_combo->isEnabled());
        QVERIFY(!inside(w).region_btn->isEnabled());
    }

    void texts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        // Each entry is a control name known to text_of(), then the Slovak and the English text.
        // The composite names join several texts with bars. The language entries are the same in
        // both columns, because each language is listed under its own name.
        const QList<std::tuple<const char *, const char *, const char *>> rows{
            {"ffmpeg_edit placeholder",
             "cesta k ffmpeg.exe (hľadá sa automaticky v PATH a vedľa skriptu)",
             "path to ffmpeg.exe (searched automatically in PATH and next to the app)"},
            {"ff_browse", "Prehľadávať…", "Browse…"},
            {"radio_full", "Celá obrazovka", "Full screen"},
            {"monitor all", "Všetky monitory (celá pracovná plocha)",
             "All monitors (entire desktop)"},
            {"radio_region", "Vybraná oblasť", "Selected area"},
            {"region_btn", "Vybrať oblasť…", "Select area…"},
            {"region_label", "žiadna oblasť nie je vybraná", "no area selected"},
            {"cursor_check", "Zaznamenať kurzor myši", "Capture mouse cursor"},
            {"audio_check", "Nahrávať zvuk zo zariadenia:", "Record audio from device:"},
            {"audio_refresh", "Obnoviť", "Refresh"},
            {"audio2_check", "Zmiešať s druhým zariadením:", "Mix with a second device:"},
            {"out_browse", "Prehľadávať…", "Browse…"},
            {"hide_check",
             "Skryť toto okno počas nahrávania (zastavíš cez ikonu v lište alebo Ctrl+Shift+F9)",
             "Hide this window while recording (stop via the tray icon or Ctrl+Shift+F9)"},
            {"record_btn", "●  Nahrávať", "●  Record"},
            {"open_btn", "Otvoriť priečinok", "Open folder"},
            {"log_check", "Zobraziť výstup FFmpeg", "Show FFmpeg output"},
            {"tray toggle", "Nahrávať", "Record"},
            {"tray show", "Zobraziť okno", "Show window"},
            {"tray quit", "Ukončiť", "Quit"},
            {"group titles", "FFmpeg|Obraz|Zvuk|Výstup", "FFmpeg|Video|Audio|Output"},
            {"form labels", "Snímková frekvencia:|Kodér:|Kvalita:|",
             "Frame rate:|Encoder:|Quality:|"},
            {"plain labels", "Priečinok:|Jazyk:", "Folder:|Language:"},
            {"language entries", "Slovenčina=sk|English=en", "Slovenčina=sk|English=en"},
        };
        // One entry gives two rows, for instance "sk radio_full" and "en radio_full", so a wrong
        // translation is reported with its language and control. The literals hold UTF-8, hence
        // fromUtf8().
        for (const auto &[control, sk, en] : rows) {
            QTest::addRow("sk %s", control) << "sk" << control << QString::fromUtf8(sk);
            QTest::addRow("en %s", control) << "en" << control << QString::fromUtf8(en);
        }
    }

    void texts() {
        QFETCH(QString, language);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        // The window must be made before text_of() runs, as make_window() also sets the language
        // by which that function looks up the plain labels.
        auto w = make_window(language);
        QCOMPARE(text_of(*w, control), expected);
    }

    void itemsAndTheirData_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("qualities");
        QTest::newRow("sk") << "sk" << QStringList{"Vysoká", "Stredná", "Nízka"};
        QTest::newRow("en") << "en" << QStringList{"High", "Medium", "Low"};
    }

    void itemsAndTheirData() {
        QFETCH(QString, language);
        QFETCH(QStringList, qualities);
        auto w = make_window(language);

        QStringList fps_texts;
        QList<int> fps_values;
        for (int i = 0; i < inside(w).fps_combo->count(); ++i) {
            fps_texts << inside(w).fps_combo->itemText(i);
            // The type is checked as well as the value, because toInt() would also turn a stored
            // string "30" into 30 and hide the difference.
            QCOMPARE(inside(w).fps_combo->itemData(i).typeId(), QMetaType::Int);
            fps_values << inside(w).fps_combo->itemData(i).toInt();
        }
        QCOMPARE(fps_texts, (QStringList{"15 fps", "24 fps", "30 fps", "60 fps"}));
        QCOMPARE(fps_values, (QList<int>{15, 24, 30, 60}));

        QStringList quality_texts;
        QStringList quality_keys;
        for (int i = 0; i < inside(w).quality_combo->count(); ++i) {
            quality_texts << inside(w).quality_combo->itemText(i);
            quality_keys << inside(w).quality_combo->itemData(i).toString();
        }
        QCOMPARE(quality_texts, qualities);
        // The keys are the same in both languages; only the shown texts are translated. A stored
        // or compared quality therefore does not depend on the language of the window.
        QCOMPARE(quality_keys, (QStringList{"high", "medium", "low"}));
        QCOMPARE(inside(w).quality_combo->currentIndex(), 1);

        // The monitor list: the whole desktop without data, then one entry per display.
        const QList<Monitor> displays = list_monitors();
        // The extra entry is the whole desktop at index 0, so display i is found at index i + 1
        // while its data stays i. With two displays the list has three entries, and the last one
        // carries 1.
        QCOMPARE(inside(w).monitor_combo->count(), displays.size() + 1);
        for (int i = 0; i < displays.size(); ++i) {
            QCOMPARE(inside(w).monitor_combo->itemText(i + 1),
                     monitor_entry_text(i, displays.at(i)));
            QCOMPARE(inside(w).monitor_combo->itemData(i + 1).typeId(), QMetaType::Int);
            QCOMPARE(inside(w).monitor_combo->itemData(i + 1).toInt(), i);
        }
        // No handler may have run while the lists were filled: nothing asked, nothing stored.
        QVERIFY(!ScratchStore::store().contains(QStringLiteral("language")));
        QCOMPARE(inside(w).language_combo->currentData().toString(), language);
    }

    void monitorEntryText_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("expected");
        // The number shown is the position plus one, so position 2 reads "Monitor 3". The last row
        // shows that the word for the primary display follows the flag and not the first position.
        QTest::newRow("sk primary") << "sk" << 0 << true << "Monitor 1: 1920×1080 – hlavný";
        QTest::newRow("en primary") << "en" << 0 << true << "Monitor 1: 1920×1080 – primary";
        QTest::newRow("sk other") << "sk" << 2 << false << "Monitor 3: 1920×1080";
        QTest::newRow("en primary later") << "en" << 1 << true << "Monitor 2: 1920×1080 – primary";
    }

    void monitorEntryText() {
        QFETCH(QString, language);
        QFETCH(int, position);
        QFETCH(bool, primary);
        QFETCH(QString, expected);
        set_language(language);
        // The device name ends in 2 and the display lies left of the origin, yet neither appears
        // in the expected texts. Only the position, the size and the primary flag decide the
        // entry.
        const Monitor monitor{QStringLiteral("\\\\.\\DISPLAY2"), -1920, 0, 1920, 1080, primary};
        QCOMPARE(monitor_entry_text(position, monitor), expected);
    }

    void lookOfControls() {
        auto w = make_window();
        // The record button is red with white text, and pale when disabled.
        QHash<QRgb, int> face = colour_counts(inside(w).record_btn->grab().toImage());
        QCOMPARE(QColor(main_colour(face)), QColor(QStringLiteral("#D32F2F")));
        // Smoothed letters have blended edges, so it is enough that some pixels are pure white;
        // their number depends on the font.
        QVERIFY(face.contains(qRgb(255, 255, 255)));
        inside(w).record_btn->setEnabled(false);
        face = colour_counts(inside(w).record_btn->grab().toImage());
        QCOMPARE(QColor(main_colour(face)), QColor(QStringLiteral("#EF9A9A")));
        inside(w).record_btn->setEnabled(true);
        QCOMPARE(inside(w).record_btn->minimumHeight(), 44);
        // No FFmpeg is found in these tests, so detection has turned the status line red.
        QCOMPARE(inside(w).status_label->styleSheet(), QStringLiteral("color: #C62828;"));
        QCOMPARE(inside(w).region_label->styleSheet(), QStringLiteral("color: #777;"));
        QCOMPARE(inside(w).audio_hint->styleSheet(), QStringLiteral("color: #777;"));
        QVERIFY(inside(w).audio_hint->wordWrap());
        QCOMPARE(inside(w).audio_hint->textFormat(), Qt::AutoText);
        QVERIFY(inside(w).audio_hint->text().startsWith(QStringLiteral(
            "Zvuk systému („čo počujem“) sa nahrá cez zariadenie <b>Stereo Mix</b>")));
        // With AutoText the label itself decides whether its text is rich. This confirms that Qt
        // takes the hint for rich text, so the bold tags are applied and not shown as characters.
        QVERIFY(Qt::mightBeRichText(inside(w).audio_hint->text()));

        QVERIFY(inside(w).log->isReadOnly());
        QCOMPARE(inside(w).log->maximumBlockCount(), 2000);
        // font() returns the family that was asked for, not the one the system found for it, so
        // the check holds on machines without that font.
        QCOMPARE(inside(w).log->font().family(),
                 IS_WINDOWS ? QStringLiteral("Consolas") : QStringLiteral("Monospace"));
        QCOMPARE(inside(w).log->font().pointSize(), 9);
        QCOMPARE(inside(w).log->minimumHeight(), 180);
        QCOMPARE(inside(w).ffmpeg_edit->text(), QString());
        QCOMPARE(inside(w).out_edit->placeholderText(), QString());
        QVERIFY(inside(w).encoder_combo->isEnabled());
    }

    void modeSwitching() {
        auto w = make_window();
        // Region mode comes first because full screen is the default; ticking a box that is
        // already ticked would emit nothing and prove nothing. The two exclude each other, so each
        // change also has to swap which of the list and the button is enabled.
        inside(w).radio_region->setChecked(true);
        QVERIFY(!inside(w).radio_full->isChecked());
        QVERIFY(!inside(w).monitor_combo->isEnabled());
        QVERIFY(inside(w).region_btn->isEnabled());
        inside(w).radio_full->setChecked(true);
        QVERIFY(!inside(w).radio_region->isChecked());
        QVERIFY(inside(w).monitor_combo->isEnabled());
        QVERIFY(!inside(w).region_btn->isEnabled());
    }

    void mixListFollowsItsCheckBox() {
        auto w = make_window();
        inside(w).audio2_check->setChecked(true);
        QVERIFY(inside(w).audio2_combo->isEnabled());
        inside(w).audio2_check->setChecked(false);
        QVERIFY(!inside(w).audio2_combo->isEnabled());
        // The first device list is meant to stay enabled when its box is unticked, unlike the mix
        // list. The same difference is checked after a recording in recordingLookAndRestore().
        inside(w).audio_check->setChecked(false);
        QVERIFY(inside(w).audio_combo->isEnabled());
    }

    // Each string in a list is one call of _append_log(), and blocks is the number of paragraphs
    // kept afterwards.
    void appendLog_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("blocks");
        QTest::newRow("plain") << QStringList{"frame=1"} << "frame=1" << 1;
        // A carriage return with a line feed counts as one break and a lone carriage return as
        // another, so this text has two breaks and three lines, with no empty line between a and
        // b.
        QTest::newRow("crlf and lone cr give three lines")
            << QStringList{"a\r\nb\rc"} << "a\nb\nc" << 3;
        // White space at the end of a piece goes, line breaks included, so four breaks' worth of
        // tail leaves the single word. The next row shows that nothing is cut at the start or in
        // the middle.
        QTest::newRow("trailing white space dropped")
            << QStringList{"line \t\r\n\r\n  \n"} << "line" << 1;
        QTest::newRow("leading space and inner empty lines stay")
            << QStringList{"  a\n\n\nb"} << "  a\n\n\nb" << 4;
        // Two of the four pieces are empty once their tail is cut, and they leave no blank
        // paragraph between the other two.
        QTest::newRow("only spaces and breaks add nothing")
            << QStringList{"first", " \r\n\t\r ", "", "second"} << "first\nsecond" << 2;
        // Pieces are not joined, even if the first one lacks a line break. Text that arrives split
        // in the middle of a line stays split.
        QTest::newRow("every call a new paragraph")
            << QStringList{"fra", "me=2"} << "fra\nme=2" << 2;
        QTest::newRow("nothing at all") << QStringList{"\n"} << "" << 0;
        QTest::newRow("paragraph separator")
            << QStringList{QStringLiteral("a\u2029b")} << "a\nb" << 2;
    }

    void appendLog() {
        QFETCH(QStringList, pieces);
        QFETCH(QString, expected);
        QFETCH(int, blocks);
        auto w = make_window();
        for (const QString &piece : pieces)
            inside(w)._append_log(piece);
        QCOMPARE(inside(w)._log_text(), expected);
        // The pieces are added while the log is switched off, so up to here only the kept lines
        // are checked, not the view.
        QCOMPARE(int(inside(w)._log_lines.size()), blocks);
        // Switched on, the view shows the same paragraphs.
        inside(w).log_check->setChecked(true);
        QCOMPARE(inside(w).log->toPlainText(), expected);
        // A text document always has at least one block, even when empty. The row that keeps no
        // paragraph therefore still counts 1 in the view and 0 in the list.
        QCOMPARE(inside(w).log->blockCount(), qMax(blocks, 1));
    }

    void logKeepsTheLast2000Paragraphs() {
        auto w = make_window();
        for (int i = 0; i < 2500; ++i)
            inside(w)._append_log(QStringLiteral("line %1").arg(i));
        QCOMPARE(int(inside(w)._log_lines.size()), 2000);
        QCOMPARE(inside(w)._log_lines.first(), QStringLiteral("line 500"));
        QCOMPARE(inside(w)._log_lines.last(), QStringLiteral("line 2499"));
        // Hidden, the view holds nothing; switched on, it shows the kept paragraphs.
        QCOMPARE(inside(w).log->toPlainText(), QString());
        inside(w).log_check->setChecked(true);
        QCOMPARE(inside(w).log->blockCount(), 2000);
        QCOMPARE(inside(w).log->document()->firstBlock().text(), QStringLiteral("line 500"));
        // One call with many lines counts its lines as paragraphs too, in the list and the view.
        inside(w)._append_log(QStringLiteral("x\n").repeated(2100) + QStringLiteral("end"));
        // That one call brings 2100 lines with x and one more with end, 2101 in all. What remains
        // is 1999 of the x lines and the end, so nothing of the earlier lines survives. The view
        // is on here, so list and view have to drop the same lines.
        QCOMPARE(int(inside(w)._log_lines.size()), 2000);
        QCOMPARE(inside(w)._log_lines.last(), QStringLiteral("end"));
        QCOMPARE(inside(w).log->blockCount(), 2000);
        QCOMPARE(inside(w).log->document()->lastBlock().text(), QStringLiteral("end"));
        QCOMPARE(inside(w).log->toPlainText(), inside(w)._log_text());
        // Switched off and on again, nothing is lost.
        inside(w).log_check->setChecked(false);
        inside(w)._append_log(QStringLiteral("while hidden"));
        inside(w).log_check->setChecked(true);
        // The line was added while the view was off, so it can only be here because switching on
        // fills the view from the kept lines again.
        QCOMPARE(inside(w).log->document()->lastBlock().text(), QStringLiteral("while hidden"));
        QCOMPARE(inside(w).log->toPlainText(), inside(w)._log_text());
    }

    void logSwitch() {
        auto w = make_window();
        w->show();
        // isVisible() is true only if the whole window is shown, and the starting height is only
        // meaningful once the window system has placed it.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const int small = w->height();
        inside(w).log_check->setChecked(true);
        QVERIFY(inside(w).log->isVisible());
        // The 180 is the log's minimum height, checked in lookOfControls(). The new size may
        // arrive with later events, so the check is repeated for a while instead of being made
        // once.
        QTRY_VERIFY(w->height() >= small + 180);
        inside(w).log_check->setChecked(false);
        QVERIFY(inside(w).log->isHidden());
        // Hiding the log must give back exactly the height from before, so that switching it on
        // and off repeatedly does not make the window creep.
        QCOMPARE(w->height(), small);
    }

    void openFolder_data() {
        QTest::addColumn<QString>("field");   // {home} and {scratch} are filled in
        QTest::addColumn<QString>("opened");  // empty: nothing opened
        QTest::addColumn<QString>("problem"); // start of the reason in the warning
        // A field with nothing but spaces counts as empty and leads to the home folder. The next
        // row has spaces around a real path, which must not end up in the folder's name.
        QTest::newRow("empty field opens home") << "   "
                                                << "{home}"
                                                << "";
        QTest::newRow("missing folders are made") << " {scratch}/new/deeper "
                                                  << "{scratch}/new/deeper"
                                                  << "";
        QTest::newRow("existing folder") << "{home}"
                                         << "{home}"
                                         << "";
        QTest::newRow("a file in the way") << "{scratch}/file.txt"
                                           << ""
                                           << "Not a directory";
        QTest::newRow("below a file") << "{scratch}/file.txt/sub"
                                      << ""
                                      << "Not a directory";
        // On Linux no folder can be made under /proc, whatever rights the user has, so this row
        // fails the same way for root as for a normal account.
        QTest::newRow("unreachable") << "/proc/self/no/such"
                                     << ""
                                     << "No such file";
    }

    void openFolder() {
        QFETCH(QString, field);
        QFETCH(QString, opened);
        QFETCH(QString, problem);
        // The rows carry placeholders because the _data function runs before init() has made the
        // store for the row, when its path is not yet known.
        const auto fill = [this](QString text) {
            // Windows takes the home folder from the user profile, not from HOME.
            const QString home = IS_WINDOWS ? QDir::homePath() : m_scratch->home();
            return text.replace(QStringLiteral("{home}"), home)
                .replace(QStringLiteral("{scratch}"), m_scratch->path());
        };
        // An ordinary file that two of the rows use as an obstacle: once as the folder itself,
        // once as the parent of the folder. It is made for every row, as the others do not mind
        // it.
        QFile file(m_scratch->path() + QStringLiteral("/file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        auto w = make_window();
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        inside(w).out_edit->setText(fill(field));
        ModalAnswer answer(QMessageBox::Ok);
        inside(w)._open_output_folder();
        // Taken off before any check, because a failing check returns from the function at once
        // and would skip this line.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        if (opened.isEmpty()) {
            QVERIFY(catcher.opened.isEmpty());
            QCOMPARE(answer.seen.size(), 1);
            const auto &box = answer.seen.first();
            QCOMPARE(box.title, APP_NAME);
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.parent, w.get());
            const QString prefix = QStringLiteral("Priečinok sa nedá vytvoriť:\n");
            // Only the start of the reason is compared. For the row with sub below the file, the
            // text must open with the Slovak sentence, a line break and "Not a directory", and
            // name the path somewhere, without the spaces around it.
            QVERIFY2(box.text.startsWith(prefix + problem), qPrintable(box.text));
            QVERIFY2(box.text.contains(fill(field).trimmed()), qPrintable(box.text));
        } else {
            QVERIFY(answer.seen.isEmpty());
            QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(fill(opened))});
            // The catcher only records the link, so this separately confirms that the folder was
            // really made on disk.
            QVERIFY(QFileInfo(fill(opened)).isDir());
        }
    }

    void browseFfmpeg() {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own file picker, which the test cannot answer");
#endif
        auto w = make_window();
        // A text that is neither empty nor a real path shows that cancelling leaves the field
        // alone and does not clear or refill it.
        inside(w).ffmpeg_edit->setText(QStringLiteral("kept"));
        QStringList filters;
        QString caption;
        {
            // The function runs while _browse_ffmpeg() is waiting in its dialog. It copies what is
            // to be checked into the locals and then closes the dialog, since the dialog cannot be
            // looked at after the call. The block ends this answer before the next one is set up.
            ModalAnswer cancel(QMessageBox::Cancel, [&](QDialog *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                filters = files->nameFilters();
                caption = files->windowTitle();
                dialog->reject();
            });
            inside(w)._browse_ffmpeg();
        }
        QCOMPARE(caption, QStringLiteral("Vyber ffmpeg"));
        QCOMPARE(filters, (QStringList{"ffmpeg (ffmpeg)", "Všetky súbory (*)"}));
        QCOMPARE(inside(w).ffmpeg_edit->text(), QStringLiteral("kept"));

        const QString chosen = m_scratch->path() + QStringLiteral("/ffmpeg");
        // The file is made first, so that the dialog is given one that exists.
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            ModalAnswer pick(QMessageBox::Ok, [&](QDialog *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                files->selectFile(chosen);
                // QFileDialog makes its accept() protected, so it cannot be called through this
                // pointer directly. Naming the one of QDialog is allowed, and as it is virtual the
                // file dialog's own version runs.
                QMetaObject::invokeMethod(files, &QDialog::accept);
            });
            inside(w)._browse_ffmpeg();
        }
        QCOMPARE(inside(w).ffmpeg_edit->text(), chosen);
    }

    void browseOutput() {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own folder picker, which the test cannot answer");
#endif
        auto w = make_window();
        const QString start = m_scratch->home();
        const QString target = m_scratch->path() + QStringLiteral("/videos");
        QVERIFY(QDir().mkpath(target));
        // The field has a real folder here, because the dialog is expected to open in the folder
        // that the field names.
        inside(w).out_edit->setText(start);
        QString caption;
        QString directory;
        {
            ModalAnswer cancel(QMessageBox::Cancel, [&](QDialog *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                caption = files->windowTitle();
                directory = files->directory().absolutePath();
                dialog->reject();
            });
            inside(w)._browse_output();
        }
        QCOMPARE(caption, QStringLiteral("Priečinok pre nahrávky"));
        QCOMPARE(directory, start);
        QCOMPARE(inside(w).out_edit->text(), start);
        {
            ModalAnswer pick(QMessageBox::Ok, [&](QDialog *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                // The dialog is moved to the target and the target is selected too, so that
                // accepting returns that folder and not the start folder it opened in.
                files->setDirectory(target);
                files->selectFile(target);
                QMetaObject::invokeMethod(files, &QDialog::accept);
            });
            inside(w)._browse_output();
        }
        QCOMPARE(inside(w).out_edit->text(), target);
    }

    void trayMenu() {
        auto w = make_window();
        QVERIFY(inside(w).tray);
        QCOMPARE(inside(w).tray->parent(), w.get());
        QCOMPARE(inside(w).tray->toolTip(), APP_NAME);
        QCOMPARE(inside(w).tray->contextMenu(), inside(w).tray_menu);
        const QList<QAction *> actions = inside(w).tray_menu->actions();
        // The separator counts as an action, so three commands give four entries, with the
        // separator at index 2 just before quitting.
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.at(0), inside(w).tray_toggle_action);
        QCOMPARE(actions.at(1), inside(w).tray_show_action);
        QVERIFY(actions.at(2)->isSeparator());
        QCOMPARE(actions.at(3), inside(w).tray_quit_action);
        for (QAction *action :
             {inside(w).tray_toggle_action, inside(w).tray_show_action, inside(w).tray_quit_action})
            QCOMPARE(action->parent(), w.get());
        // The window is the parent of the menu as well as of the icon and the actions, so they are
        // destroyed with it and no test has to delete them.
        QCOMPARE(inside(w).tray_menu->parent(), w.get());
        // Offscreen there is no tray, and the icon stays hidden.
        QCOMPARE(inside(w).tray->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
        QCOMPARE(icon_image(inside(w).tray->icon()), icon_image(make_icon(false)));
        QCOMPARE(icon_image(w->windowIcon()), icon_image(make_icon(false)));
    }

    void trayActivation_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shown");
        // Only a click and a double click bring the window up. The right click must not, as that
        // is how the icon's menu is opened.
        QTest::newRow("click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("right click") << QSystemTrayIcon::Context << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
    }

    void trayActivation() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shown);
        auto w = make_window();
        // The signal is emitted by hand, since a test run may have no tray to click on. The window
        // has not been shown before, so for the reasons that do nothing it must still be hidden.
        emit inside(w).tray->activated(reason);
        QCOMPARE(w->isVisible(), shown);

        // A minimised window comes back to its normal state.
        w->showMinimized();
        emit inside(w).tray->activated(reason);
        // A minimised window counts as visible, so isVisible() would not show the difference here.
        // For reasons that do nothing, the window has to stay minimised.
        QCOMPARE(w->isMinimized(), !shown);
    }

    void showWindowFromMenu() {
        auto w = make_window();
        // trigger() runs the action as a menu click would, without opening the menu.
        inside(w).tray_show_action->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
    }
};

// This form of the macro creates a QApplication, which widgets need before the first one is made.
// The moc output is included below because the classes with Q_OBJECT are defined in this source
// file, and it has to come after them.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
