#include "app/icons.h"
#include "app/monitor_entries.h"
#include "app/recorder_window.h"
#include "app/texts.h"
#include "platform/monitors.h"

#include "app/scratch_store.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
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

#include <memory>

using namespace orvimet;

namespace {

// The stretch factor a widget got in the box layout that holds it; -1 when none holds it.
int stretch_of(const QWidget *window, QWidget *widget)
{
    for (QBoxLayout *box : window->findChildren<QBoxLayout *>()) {
        const int index = box->indexOf(widget);
        if (index >= 0)
            return box->stretch(index);
    }
    return -1;
}

QImage icon_image(const QIcon &icon) { return icon.pixmap(64, 64).toImage(); }

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchStore> m_scratch;
    std::unique_ptr<RecorderWindow> make_window(const QString &language = QStringLiteral("sk"))
    {
        set_language(language);
        return std::make_unique<RecorderWindow>();
    }

private slots:
    void init() { m_scratch = std::make_unique<ScratchStore>(); }
    void cleanup()
    {
        m_scratch.reset();
        set_language(QStringLiteral("sk"));
    }

    void defaultsWithEmptyStore()
    {
        auto w = make_window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvimet Screen Recorder 1.0.4"));
        QCOMPARE(w->minimumWidth(), 560);
        QVERIFY(w->radio_full->isChecked());
        QVERIFY(!w->radio_region->isChecked());
        QCOMPARE(w->monitor_combo->currentIndex(), 0);
        QVERIFY(!w->monitor_combo->currentData().isValid());
        QVERIFY(w->monitor_combo->isEnabled());
        QVERIFY(!w->region_btn->isEnabled());
        QCOMPARE(w->fps_combo->currentData().toInt(), 30);
        QCOMPARE(w->fps_combo->currentText(), QStringLiteral("30 fps"));
        QCOMPARE(w->quality_combo->currentData().toString(), QStringLiteral("medium"));
        QCOMPARE(w->quality_combo->currentText(), QStringLiteral("Stredná"));
        QVERIFY(w->cursor_check->isChecked());
        QVERIFY(w->audio_check->isChecked());
        QVERIFY(!w->audio2_check->isChecked());
        QVERIFY(!w->audio2_combo->isEnabled());
        QVERIFY(w->hide_check->isChecked());
        QVERIFY(w->log->isHidden());
        QVERIFY(!w->log_check->isChecked());
        QCOMPARE(w->ffmpeg_edit->text(), QString());
        QCOMPARE(w->out_edit->text(), QDir::toNativeSeparators(m_scratch->home()));
        QCOMPARE(w->language_combo->currentData().toString(), QStringLiteral("sk"));
    }

    void layoutStretch()
    {
        auto w = make_window();
        QCOMPARE(stretch_of(w.get(), w->ffmpeg_edit), 1);
        QCOMPARE(stretch_of(w.get(), w->ff_browse), 0);
        QCOMPARE(stretch_of(w.get(), w->radio_full), 0);
        QCOMPARE(stretch_of(w.get(), w->monitor_combo), 1);
        QCOMPARE(stretch_of(w.get(), w->radio_region), 0);
        QCOMPARE(stretch_of(w.get(), w->region_btn), 0);
        QCOMPARE(stretch_of(w.get(), w->region_label), 1);
        QCOMPARE(stretch_of(w.get(), w->audio_combo), 1);
        QCOMPARE(stretch_of(w.get(), w->audio_refresh), 0);
        QCOMPARE(stretch_of(w.get(), w->audio2_combo), 1);
        QCOMPARE(stretch_of(w.get(), w->out_edit), 1);
        QCOMPARE(stretch_of(w.get(), w->out_browse), 0);
        QCOMPARE(stretch_of(w.get(), w->record_btn), 0);
        QCOMPARE(stretch_of(w.get(), w->open_btn), 0);
        QCOMPARE(stretch_of(w.get(), w->status_label), 1);
        QCOMPARE(stretch_of(w.get(), w->log_check), 1);
        QCOMPARE(stretch_of(w.get(), w->language_combo), 0);

        auto *root = qobject_cast<QVBoxLayout *>(w->layout());
        QVERIFY(root);
        QCOMPARE(root->spacing(), 10);
        QCOMPARE(root->count(), 7);
        QCOMPARE(root->itemAt(6)->widget(), w->log);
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
        QCOMPARE(form->itemAt(3, QFormLayout::FieldRole)->widget(), w->cursor_check);
    }

    void recordingLookAndRestore()
    {
        auto w = make_window();
        w->radio_region->setChecked(true);
        w->audio_check->setChecked(false);
        w->_set_recording_ui(true);

        const QList<QWidget *> locked{
            w->radio_full,   w->radio_region,  w->monitor_combo, w->region_btn,
            w->fps_combo,    w->encoder_combo, w->quality_combo, w->cursor_check,
            w->audio_check,  w->audio_combo,   w->audio_refresh, w->audio2_check,
            w->audio2_combo, w->out_edit,      w->hide_check,    w->ffmpeg_edit,
            w->language_combo};
        for (QWidget *control : locked)
            QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
        for (QWidget *control : QList<QWidget *>{w->record_btn, w->open_btn, w->ff_browse,
                                                 w->out_browse, w->log_check, w->log})
            QVERIFY(control->isEnabled());
        QCOMPARE(w->record_btn->text(), QStringLiteral("■  Zastaviť"));
        QCOMPARE(w->tray_toggle_action->text(), QStringLiteral("Zastaviť nahrávanie"));
        QCOMPARE(icon_image(w->windowIcon()), icon_image(make_icon(true)));
        QCOMPARE(icon_image(w->tray->icon()), icon_image(make_icon(true)));

        w->_set_recording_ui(false);
        QCOMPARE(w->record_btn->text(), QStringLiteral("●  Nahrávať"));
        QCOMPARE(w->tray_toggle_action->text(), QStringLiteral("Nahrávať"));
        QCOMPARE(icon_image(w->windowIcon()), icon_image(make_icon(false)));
        QCOMPARE(icon_image(w->tray->icon()), icon_image(make_icon(false)));
        // The couplings hold again: region mode keeps the monitor list off, the mix list
        // follows its check box, and the first device list never follows its check box.
        QVERIFY(!w->monitor_combo->isEnabled());
        QVERIFY(w->region_btn->isEnabled());
        QVERIFY(!w->audio2_combo->isEnabled());
        QVERIFY(w->audio_combo->isEnabled());
        QVERIFY(w->radio_full->isEnabled());
        QVERIFY(w->language_combo->isEnabled());

        w->audio2_check->setChecked(true);
        w->radio_full->setChecked(true);
        w->_set_recording_ui(true);
        w->_set_recording_ui(false);
        QVERIFY(w->audio2_combo->isEnabled());
        QVERIFY(w->monitor_combo->isEnabled());
        QVERIFY(!w->region_btn->isEnabled());
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
