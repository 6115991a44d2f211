// The main window of the Windows build in each state a user meets, in both languages, with
// screenshots for a person to look at (ORVIMET_SHOTS; tools/windows/e2e-region.sh runs it at
// 100 % and 150 %): idle, a region picked with its frame, recording, the failure box, and the
// log shown after it with the whole window on the screen.
// Each state is also checked for what the screenshot should show.

#include "app/window_test_access.h"
#include "app/modal_answer.h"
#include "app/scratch_store.h"
#include "recording/ffmpeg_supervisor.h"
#include "app/texts.h"
#include "region/region_frame.h"
#include "region/xdo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orvimet;

namespace {

QString ffmpeg_exe() {
    return qEnvironmentVariable("STANDIN_REAL_FFMPEG");
}

QString shot_name(const QString &state) {
    return QStringLiteral("%1-%2-%3.png")
        .arg(state, current_language())
        .arg(qRound(QGuiApplication::primaryScreen()->devicePixelRatio() * 100));
}

} // namespace

class TestGuiWinShots : public QObject {
    Q_OBJECT

private slots:
    void states_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("Slovak") << QStringLiteral("sk");
        QTest::newRow("English") << QStringLiteral("en");
    }
    void states() {
        QFETCH(QString, language);
        QVERIFY2(QFileInfo::exists(ffmpeg_exe()), "STANDIN_REAL_FFMPEG names ffmpeg.exe");
        ScratchStore store;
        QTemporaryDir out;
        {
            QSettings settings = ScratchStore::store();
            settings.setValue(QStringLiteral("ffmpeg"), QDir::toNativeSeparators(ffmpeg_exe()));
            settings.setValue(QStringLiteral("output_dir"), QDir::toNativeSeparators(out.path()));
            settings.setValue(QStringLiteral("hide_window"), false);
            settings.setValue(QStringLiteral("audio"), false);
        }
        set_language(language);
        RecorderWindow w;
        w.move(40, 40);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(QDir::toNativeSeparators(inside(w).ffmpeg_path),
                 QDir::toNativeSeparators(ffmpeg_exe()));
        QCOMPARE(inside(w).record_btn->text(), orvimet::tr(QStringLiteral("●  Nahrávať")));
        QTest::qWait(300);
        xdo::screenshot(shot_name(QStringLiteral("idle")));

        // A region right of the window, framed.
        inside(w).radio_region->setChecked(true);
        inside(w)._region_dragged(QRect(1000, 200, 640, 360));
        inside(w)._update_region_frame();
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTRY_VERIFY(inside(w)._frames.first()->mask() != QRegion(0, 0, 1, 1));
        QCOMPARE(inside(w).region_label->text(), QStringLiteral("X 1000, Y 200  –  640 × 360 px"));
        QTest::qWait(300);
        xdo::screenshot(shot_name(QStringLiteral("region")));

        // Recording that region with the real ffmpeg.exe.
        w.toggle_recording();
        QTRY_VERIFY_WITH_TIMEOUT(
            inside(w).process && inside(w).process->state() == QProcess::Running, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(inside(w).status_label->text().contains(QLatin1String("00:0")),
                                 15000);
        QCOMPARE(inside(w).record_btn->text(), orvimet::tr(QStringLiteral("■  Zastaviť")));
        QTest::qWait(1000);
        xdo::screenshot(shot_name(QStringLiteral("recording")));
        w.toggle_recording();
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, 30000);
        QVERIFY2(inside(w).status_label->styleSheet().isEmpty(),
                 qPrintable(inside(w).status_label->text()));

        // A device that is not there: FFmpeg fails at once and the box says so.
        inside(w).radio_full->setChecked(true);
        inside(w).audio_check->setChecked(true);
        inside(w).audio_combo->addItem(
            QStringLiteral("Nikde"), QVariant::fromValue(AudioDevice{QStringLiteral("Nikde"), {}}));
        inside(w).audio_combo->setCurrentIndex(inside(w).audio_combo->count() - 1);
        // The failure box is answered once it is on screen, after a screenshot of it.
        ModalAnswer box(QMessageBox::Ok, {}, [](QMessageBox *) {
            QTest::qWait(400);
            xdo::screenshot(shot_name(QStringLiteral("failure")));
        });
        w.toggle_recording();
        QTRY_VERIFY_WITH_TIMEOUT(!box.seen.isEmpty(), 60000);
        QCOMPARE(box.seen.first().icon, QMessageBox::Critical);
        QVERIFY(box.seen.first().text.startsWith(orvimet::tr(
            QStringLiteral("Nahrávanie zlyhalo. Posledné riadky výstupu FFmpeg:\n\n"))));
        QTRY_VERIFY(!inside(w).process);

        // After the failure the log is shown, and the whole window stays on the screen: at 150 %
        // a 1920 x 1080 screen has 720 points of height, less than the window with the whole
        // log, so the window moves up and the log gives way.
        QTRY_VERIFY(inside(w).log->isVisible());
        const QRect area = w.screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(w.frameGeometry()),
                     qPrintable(QStringLiteral("window %1,%2 %3x%4, screen %5x%6")
                                    .arg(w.frameGeometry().x())
                                    .arg(w.frameGeometry().y())
                                    .arg(w.frameGeometry().width())
                                    .arg(w.frameGeometry().height())
                                    .arg(area.width())
                                    .arg(area.height())));
        QVERIFY(inside(w).log->viewport()->height() >=
                3 * inside(w).log->fontMetrics().lineSpacing());
        QTest::qWait(300);
        xdo::screenshot(shot_name(QStringLiteral("failure-log")));
        set_language(QStringLiteral("sk"));
    }
};

QTEST_MAIN(TestGuiWinShots)
#include "tst_gui_win_shots.moc"
