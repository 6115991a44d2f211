// Two monitors on Windows' own stack, as a laptop with an external monitor left of it shows them:
// the primary 1920 × 1080 at 0,0 and a 1280 × 1024 monitor at -1280,0.
// tools/windows/e2e-monitors.sh makes them with Xorg's dummy driver and runs this under Wine with
// the real ffmpeg.exe, whose recordings are compared with what the monitors showed (a test card on
// each).
//
// Checked: the monitor list as Windows reports the displays and its choice across a restart; the
// capture method for each target (host monitor, output index, GDI across the border); recordings
// of the left monitor, of a region picked on it and of a region across the border; and the left
// monitor switched off and on again while a recording runs.

#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "app/texts.h"
#include "ffmpeg/probes.h"
#include "platform/monitor_text.h"
#include "recording/ffmpeg_supervisor.h"
#include "region/recorded.h"
#include "region/region_frame.h"
#include "region/region_test_access.h"
#include "region/screen_change.h"
#include "region/test_card.h"
#include "region/xdo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvimet;

namespace {

using Rect = std::optional<QRect>;

const QRect PRIMARY(0, 0, 1920, 1080);
const QRect LEFT(-1280, 0, 1280, 1024);
const QList<Monitor> MONITORS{{QStringLiteral("DISPLAY1"), 0, 0, 1920, 1080, true},
                              {QStringLiteral("DISPLAY2"), -1280, 0, 1280, 1024, false}};
// What Desktop Duplication would offer on such a desktop (this FFmpeg has none).
const QList<DxgiOutput> BOTH_OUTPUTS{{0, 1920, 1080}, {1, 1280, 1024}};

// A region dragged out on the left monitor, and one across the border.
const QRect ON_LEFT(-1200, 120, 640, 480);
const QRect ACROSS(-320, 200, 640, 480);

QString ffmpeg_exe() {
    return qEnvironmentVariable("STANDIN_REAL_FFMPEG");
}

QScreen *screen_of(const QRect &geometry) {
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->geometry() == geometry)
            return screen;
    return nullptr;
}

// What the desktop shows at `rect` stands apart from the same rectangle one pixel to any side
// by more than from `picture`: the picture was taken there, neither shifted nor scaled.
QString matches_screen(const QImage &picture, const QImage &screen, const QImage &around,
                       const QRect &rect) {
    const double difference = recorded::mean_difference(picture, screen);
    double shifted = 1e9;
    for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        shifted = qMin(shifted, recorded::mean_difference(
                                    picture, around.copy(QRect(QPoint(1, 1) + step, rect.size()))));
    if (difference >= 0 && difference < 6 && difference < shifted)
        return QString();
    return QStringLiteral("mean difference %1, shifted by one pixel %2")
        .arg(difference)
        .arg(shifted);
}

// Whether the desktop shows the test card at `sample` (within a level, as it drew it).
bool shows_the_card(const QRect &sample) {
    const double difference =
        recorded::mean_difference(screen_change::desktop_pixels(sample), TestCard::picture(sample));
    return difference >= 0 && difference < 1;
}

} // namespace

class TestGuiWinMonitors : public QObject {
    Q_OBJECT

    ScratchStore store;
    QTemporaryDir out;
    std::unique_ptr<TestCard> left_card;
    std::unique_ptr<TestCard> primary_card;
    std::unique_ptr<RecorderWindow> w;
    QElapsedTimer since_first_picture;

    // A window that records into `out` with the real ffmpeg.exe, typed into its field as a
    // user does, without sound or pointer, and stays where it is while recording.
    void prepare(RecorderWindow &window) {
        inside(window).ffmpeg_edit->setText(QDir::toNativeSeparators(ffmpeg_exe()));
        inside(window)._detect_ffmpeg();
        inside(window).out_edit->setText(QDir::toNativeSeparators(out.path()));
        inside(window).hide_check->setChecked(false);
        inside(window).audio_check->setChecked(false);
        inside(window).cursor_check->setChecked(false);
    }

    // Starts a recording with the window's settings; true once FFmpeg has its first picture.
    bool start_recording() {
        w->toggle_recording();
        if (!QTest::qWaitFor(
                [&] {
                    return inside(w).process && inside(w).process->state() == QProcess::Running;
                },
                30000))
            return false;
        // FFmpeg opens the encoder when the first picture reaches it; from then on a stop
        // flushes at least that picture into the file.
        if (!QTest::qWaitFor(
                [&] { return inside(w)._log_text().contains(QLatin1String("[libx264 @")); }, 60000))
            return false;
        since_first_picture.start();
        return true;
    }

    // Stops it; the recording's file once FFmpeg has finished it, else empty.
    QString stop_recording() {
        const QString path = inside(w).output_path;
        w->toggle_recording();
        if (!QTest::qWaitFor([&] { return !inside(w).process; }, 30000))
            return QString();
        return path;
    }

    // Records `rect` as the window is set up now and compares the first picture with what the
    // desktop showed there.
    void record_and_compare(const QRect &rect, const QString &name) {
        const QImage around = screen_change::desktop_pixels(rect.adjusted(-1, -1, 1, 1));
        const QImage on_screen = around.copy(QRect(QPoint(1, 1), rect.size()));
        QVERIFY(start_recording());
        const QString line = recorded::command_line_of(inside(w)._log_text());
        QVERIFY2(line.contains(QStringLiteral("-f gdigrab -framerate 30 -draw_mouse 0 -offset_x %1 "
                                              "-offset_y %2 -video_size %3x%4 -i desktop")
                                   .arg(rect.x())
                                   .arg(rect.y())
                                   .arg(rect.width())
                                   .arg(rect.height())),
                 qPrintable(line));
        xdo::screenshot(name + QStringLiteral("-desktop.png"));
        const QString path = stop_recording();
        QVERIFY2(!path.isEmpty(), qPrintable(inside(w)._log_text()));
        QVERIFY2(inside(w).status_label->text().startsWith(QStringLiteral("Uložené: ")),
                 qPrintable(inside(w).status_label->text()));
        const QImage picture =
            recorded::first_frame(path, out.filePath(name + QStringLiteral(".png")));
        QVERIFY2(!picture.isNull(), qPrintable(path));
        if (!qEnvironmentVariableIsEmpty("ORVIMET_SHOTS"))
            picture.save(qEnvironmentVariable("ORVIMET_SHOTS") + QLatin1Char('/') + name +
                         QStringLiteral("-first-frame.png"));
        QCOMPARE(picture.size(), rect.size());
        QCOMPARE(recorded::reddish_pixels(picture), 0);
        const QString mismatch = matches_screen(picture, on_screen, around, rect);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(ffmpeg_exe()), "STANDIN_REAL_FFMPEG names ffmpeg.exe");
        QVERIFY2(screen_change::screen_geometries() == (QList<QRect>{PRIMARY, LEFT}),
                 "two monitors: the primary at 0,0 and one left of it (e2e-monitors.sh)");
        // A test card on each monitor, on screen before anything is recorded.
        left_card = std::make_unique<TestCard>(screen_of(LEFT));
        primary_card = std::make_unique<TestCard>(screen_of(PRIMARY));
        for (TestCard *card : {left_card.get(), primary_card.get()}) {
            card->show();
            QVERIFY(QTest::qWaitForWindowExposed(card));
        }
        for (const QRect &monitor : {LEFT, PRIMARY}) {
            const QRect sample(monitor.center(), QSize(64, 64));
            QTRY_VERIFY_WITH_TIMEOUT(shows_the_card(sample), 30000);
        }
        // Qt opens a window centred on the monitor that holds the pointer.
        QVERIFY(xdo::move(PRIMARY.center()));
        w = std::make_unique<RecorderWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(PRIMARY.contains(w->frameGeometry()));
    }

    void cleanupTestCase() {
        w.reset();
        set_language(QStringLiteral("sk"));
    }

    void monitor_list_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("Slovak") << "sk"
                                << QStringList{"Všetky monitory (celá pracovná plocha)",
                                               "Monitor 1: 1920×1080 – hlavný",
                                               "Monitor 2: 1280×1024"};
        QTest::newRow("English") << "en"
                                 << QStringList{"All monitors (entire desktop)",
                                                "Monitor 1: 1920×1080 – primary",
                                                "Monitor 2: 1280×1024"};
    }
    // The whole desktop first, then the primary, then the monitor left of it, each by its place
    // in the list Windows' displays make.
    void monitor_list() {
        QFETCH(QString, language);
        QFETCH(QStringList, entries);
        set_language(language);
        RecorderWindow window;
        QCOMPARE(inside(window).monitors, MONITORS);
        QStringList texts;
        for (int i = 0; i < inside(window).monitor_combo->count(); ++i)
            texts << inside(window).monitor_combo->itemText(i);
        QCOMPARE(texts, entries);
        QVERIFY(!inside(window).monitor_combo->itemData(0).isValid());
        QCOMPARE(inside(window).monitor_combo->itemData(1), QVariant(0));
        QCOMPARE(inside(window).monitor_combo->itemData(2), QVariant(1));
        QCOMPARE(inside(window).monitor_combo->currentIndex(), 0);
        set_language(QStringLiteral("sk"));
    }

    void left_monitor_choice_survives_a_restart() {
        {
            RecorderWindow window;
            inside(window).monitor_combo->setCurrentIndex(2);
            inside(window)._save_settings();
        }
        QCOMPARE(ScratchStore::store().value(QStringLiteral("monitor")).toInt(), 2);
        RecorderWindow again;
        QCOMPARE(inside(again).monitor_combo->currentIndex(), 2);
        QCOMPARE(inside(again).monitor_combo->currentText(),
                 QStringLiteral("Monitor 2: 1280×1024"));
        QCOMPARE(inside(again).monitor_combo->currentData(), QVariant(1));
        ScratchStore::store().clear();
    }

    void capture_choice_data() {
        QTest::addColumn<int>("entry"); // of the monitor list; -1 for region mode
        QTest::addColumn<QRect>("region");
        QTest::addColumn<bool>("fast"); // Desktop Duplication offers both displays
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QRect>("captured"); // the region in the target; null for none
        QTest::addColumn<int>("output");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QSize>("size");

        QTest::newRow("all monitors")
            << 0 << QRect() << true << CAPTURE_GDI << QRect() << 0 << QPoint() << QSize(3200, 1080);
        QTest::newRow("primary") << 1 << QRect() << true << CAPTURE_DDA << PRIMARY << 0
                                 << QPoint(0, 0) << QSize(1920, 1080);
        QTest::newRow("left monitor") << 2 << QRect() << true << CAPTURE_DDA << LEFT << 1
                                      << QPoint(0, 0) << QSize(1280, 1024);
        QTest::newRow("left monitor, no fast capture")
            << 2 << QRect() << false << CAPTURE_GDI << LEFT << 0 << QPoint() << QSize();
        QTest::newRow("region on the left monitor")
            << -1 << ON_LEFT << true << CAPTURE_DDA << ON_LEFT << 1 << QPoint(80, 120)
            << QSize(640, 480);
        QTest::newRow("region across the border")
            << -1 << ACROSS << true << CAPTURE_GDI << ACROSS << 0 << QPoint() << QSize();
    }
    // The host monitor and the output index come from the displays as Windows reports them.
    void capture_choice() {
        QFETCH(int, entry);
        QFETCH(QRect, region);
        QFETCH(bool, fast);
        QFETCH(QString, backend);
        QFETCH(QRect, captured);
        QFETCH(int, output);
        QFETCH(QPoint, offset);
        QFETCH(QSize, size);
        if (entry < 0) {
            inside(w).radio_region->setChecked(true);
            inside(w).region = region;
        } else {
            inside(w).radio_full->setChecked(true);
            inside(w).monitor_combo->setCurrentIndex(entry);
        }
        inside(w).dxgi_outputs = fast ? BOTH_OUTPUTS : QList<DxgiOutput>{};
        QString error;
        const std::optional<CaptureTarget> target = inside(w)._capture_target(error);
        QVERIFY2(target, qPrintable(error));
        QCOMPARE(target->backend, backend);
        QCOMPARE(target->region, captured.isNull() ? Rect() : Rect(captured));
        QCOMPARE(target->output_idx, output);
        QCOMPARE(target->offset, offset.isNull() && backend == CAPTURE_GDI
                                     ? std::optional<IntPair>()
                                     : std::optional<IntPair>(IntPair{offset.x(), offset.y()}));
        QCOMPARE(target->size, size.isEmpty()
                                   ? std::optional<IntPair>()
                                   : std::optional<IntPair>(IntPair{size.width(), size.height()}));
    }

    // The probe finds no Desktop Duplication in this FFmpeg, so the left monitor is recorded
    // through GDI at its place left of the primary.
    void records_the_left_monitor() {
        prepare(*w);
        QCOMPARE(QDir::toNativeSeparators(inside(w).ffmpeg_path),
                 QDir::toNativeSeparators(ffmpeg_exe()));
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Pripravené."));
        QVERIFY(inside(w).dxgi_outputs.isEmpty());
        inside(w).radio_full->setChecked(true);
        inside(w).monitor_combo->setCurrentIndex(2);
        record_and_compare(LEFT, QStringLiteral("left-monitor"));
    }

    // A region dragged out on the left monitor has negative coordinates; its frame is drawn
    // there, lets clicks through inside the region and on the other monitor, and stays out of
    // the recording.
    void region_picked_on_the_left_monitor() {
        inside(w).radio_region->setChecked(true);
        inside(w)._pick_region();
        QTRY_VERIFY(inside(w)._selector &&
                    RegionTestAccess::overlays(*inside(w)._selector).size() == 2);
        for (RegionOverlay *overlay : RegionTestAccess::overlays(*inside(w)._selector))
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QVERIFY(xdo::drag(ON_LEFT.topLeft(), ON_LEFT.bottomRight()));
        QTRY_VERIFY(!inside(w)._picking_region);
        QCOMPARE(inside(w).region, Rect(ON_LEFT));
        QCOMPARE(inside(w).region_label->text(), QStringLiteral("X -1200, Y 120  –  640 × 480 px"));
        QCOMPARE(inside(w)._frames.size(), 2);
        RegionFrame *on_left = inside(w)._frames.at(1);
        RegionFrame *on_primary = inside(w)._frames.at(0);
        QCOMPARE(RegionTestAccess::screen(*on_left)->geometry(), LEFT);
        for (RegionFrame *frame : {on_left, on_primary})
            QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTRY_VERIFY(on_left->mask() != QRegion(0, 0, 1, 1));
        QTRY_COMPARE(on_primary->mask(), QRegion(0, 0, 1, 1));
        QTRY_VERIFY(screen_change::red_at(ON_LEFT.topLeft() + QPoint(-2, 100)));

        // Clicks inside the region, and anywhere on the primary, reach the window below.
        for (const QPoint at : {ON_LEFT.center(), PRIMARY.center() + QPoint(0, 300)}) {
            QPushButton below(QStringLiteral("below"));
            below.setWindowFlags(Qt::FramelessWindowHint);
            below.setGeometry(QRect(at - QPoint(50, 50), QSize(100, 100)));
            below.show();
            QVERIFY(QTest::qWaitForWindowExposed(&below));
            for (RegionFrame *frame : {on_left, on_primary})
                frame->raise();
            QSignalSpy pressed(&below, &QPushButton::pressed);
            QVERIFY(xdo::click(at));
            QVERIFY2(pressed.count() == 1 || pressed.wait(),
                     qPrintable(QStringLiteral("click at %1,%2").arg(at.x()).arg(at.y())));
        }
        QCOMPARE(inside(w).region, Rect(ON_LEFT));
        record_and_compare(ON_LEFT, QStringLiteral("region-on-left"));
    }

    // Desktop Duplication shows one display, so a region across the border is recorded through
    // GDI even where it could take either display, and no retry is kept; its frame is drawn on
    // both monitors.
    void region_across_the_border_takes_gdi() {
        inside(w)._region_dragged(ACROSS);
        inside(w)._update_region_frame();
        QTRY_VERIFY(screen_change::red_at(ACROSS.topLeft() + QPoint(-2, 100)));
        QTRY_VERIFY(screen_change::red_at(ACROSS.topRight() + QPoint(2, 100)));
        // Drawn there, and gone from where the region was before.
        QVERIFY(!screen_change::red_at(ON_LEFT.topLeft() + QPoint(-2, 100)));
        inside(w).dxgi_outputs = BOTH_OUTPUTS;
        record_and_compare(ACROSS, QStringLiteral("region-across"));
        QVERIFY(!inside(w)._retry_args);
        QVERIFY(!inside(w)._log_text().contains(QLatin1String("ddagrab")));
    }

    // The left monitor goes while a region on it is recorded, and comes back: the recording
    // runs on to its normal end, the frames follow the screens and stay locked, the monitor list
    // follows the displays, and what was probed for the old displays is probed again.
    void screens_change_during_a_recording() {
        inside(w)._region_dragged(ON_LEFT);
        inside(w).monitor_combo->setCurrentIndex(2); // the left monitor, kept for whole-screen mode
        // What the probes said of the displays before; none of it may outlive the change.
        const ProbeKey encoder =
            probe_key(ProbeKind::Encoder, inside(w).ffmpeg_path, QStringLiteral("h264_nvenc"));
        const ProbeKey dxgi = probe_key(ProbeKind::Dxgi, inside(w).ffmpeg_path);
        _probe_cache[encoder] = true;
        _probe_cache[dxgi] = BOTH_OUTPUTS;
        inside(w).dxgi_outputs = {DxgiOutput{7, 1, 1}}; // matches no display: GDI
        QVERIFY(start_recording());
        FfmpegSupervisor *const recording = inside(w).process;
        QCOMPARE(inside(w)._frames.size(), 2);
        QVERIFY(!inside(w).monitor_combo->isEnabled());

        QSignalSpy removed(qApp, &QGuiApplication::screenRemoved);
        QVERIFY(screen_change::switch_second_screen(false));
        QVERIFY(removed.wait(30000));
        QTRY_COMPARE(QGuiApplication::screens().size(), 1);
        xdo::screenshot(QStringLiteral("recording-left-monitor-gone.png"));
        QCOMPARE(inside(w).process, recording);
        QCOMPARE(recording->state(), QProcess::Running);
        QCOMPARE(inside(w)._frames.size(), 1);
        QVERIFY(RegionTestAccess::locked(*inside(w)._frames.first()));
        QVERIFY(inside(w)._frames.first()->isVisible());
        QCOMPARE(inside(w).region, Rect(ON_LEFT));
        QCOMPARE(inside(w).monitors, MONITORS.first(1));
        QCOMPARE(inside(w).monitor_combo->count(), 2);
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 0); // its display is gone
        QVERIFY(!inside(w).monitor_combo->isEnabled());
        QVERIFY(!_probe_cache.count(encoder));
        QVERIFY(_probe_cache.count(dxgi)); // asked again, of this FFmpeg: nothing
        QCOMPARE(std::get<QList<DxgiOutput>>(_probe_cache.at(dxgi)), QList<DxgiOutput>{});
        QVERIFY(inside(w).dxgi_outputs.isEmpty());

        QSignalSpy added(qApp, &QGuiApplication::screenAdded);
        QVERIFY(screen_change::switch_second_screen(true));
        QVERIFY(added.wait(30000));
        QTRY_COMPARE(screen_change::screen_geometries(), (QList<QRect>{PRIMARY, LEFT}));
        const double back_after = since_first_picture.elapsed() / 1000.0;
        QCOMPARE(inside(w).process, recording);
        QCOMPARE(recording->state(), QProcess::Running);
        QCOMPARE(inside(w)._frames.size(), 2);
        for (RegionFrame *frame : std::as_const(inside(w)._frames)) {
            QVERIFY(RegionTestAccess::locked(*frame));
            QVERIFY(frame->isVisible());
        }
        QCOMPARE(inside(w).monitors, MONITORS);
        QCOMPARE(inside(w).monitor_combo->count(), 3);
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 0);
        QVERIFY(!inside(w).monitor_combo->isEnabled());
        // The new frame on the left monitor draws the outline there again.
        QTRY_VERIFY(screen_change::red_at(ON_LEFT.topLeft() + QPoint(-2, 100)));
        xdo::screenshot(QStringLiteral("recording-left-monitor-back.png"));

        const QString path = stop_recording();
        QVERIFY2(!path.isEmpty(), qPrintable(inside(w)._log_text()));
        QVERIFY2(
            inside(w).status_label->text().startsWith(QStringLiteral("Uložené: ")),
            qPrintable(inside(w).status_label->text() + QLatin1Char('\n') + inside(w)._log_text()));
        const double seconds = recorded::duration_seconds(path);
        qInfo("%.2f s recorded; the left monitor was back %.2f s after the first picture", seconds,
              back_after);
        QVERIFY2(seconds >= back_after - 1,
                 qPrintable(QStringLiteral("%1 s recorded, the monitor was back after %2 s")
                                .arg(seconds)
                                .arg(back_after)));
        const QImage picture =
            recorded::first_frame(path, out.filePath(QStringLiteral("changes.png")));
        QCOMPARE(picture.size(), ON_LEFT.size());
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            QVERIFY(!RegionTestAccess::locked(*frame));
        QVERIFY(inside(w).region_btn->isEnabled());
    }

    // The left monitor takes another resolution (and so another place left of the primary):
    // the monitor list, the chosen monitor, what a recording of it captures and the frames
    // follow the display, as they do when one is added or removed.
    void left_monitor_changes_its_resolution() {
        const QRect smaller(-1024, 0, 1024, 768);
        inside(w).monitor_combo->setCurrentIndex(2);
        inside(w).radio_region->setChecked(true);
        inside(w)._region_dragged(ON_LEFT);
        inside(w)._update_region_frame();
        inside(w).dxgi_outputs = BOTH_OUTPUTS;
        QCOMPARE(inside(w)._frames.size(), 2);
        QVERIFY(
            screen_change::rearrange("ORVIMET_SECOND_SCREEN_SMALLER", QRect(-1024, 0, 2944, 1080)));
        QTRY_COMPARE(screen_change::screen_geometries(), (QList<QRect>{PRIMARY, smaller}));
        QTRY_COMPARE(inside(w).monitors,
                     (QList<Monitor>{MONITORS.first(),
                                     {QStringLiteral("DISPLAY2"), -1024, 0, 1024, 768, false}}));
        QCOMPARE(inside(w).monitor_combo->itemText(2), QStringLiteral("Monitor 2: 1024×768"));
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 2); // the same display, still chosen
        QVERIFY(inside(w).dxgi_outputs.isEmpty()); // asked again, of this FFmpeg: nothing
        QCOMPARE(inside(w)._frames.size(), 2);
        QTRY_COMPARE(inside(w)._frames.at(1)->geometry(), smaller);
        xdo::screenshot(QStringLiteral("left-monitor-smaller.png"));
        inside(w).radio_full->setChecked(true);
        QString error;
        const std::optional<CaptureTarget> target = inside(w)._capture_target(error);
        QVERIFY(target);
        QCOMPARE(target->region, Rect(smaller));

        QVERIFY(screen_change::switch_second_screen(true));
        QTRY_COMPARE(screen_change::screen_geometries(), (QList<QRect>{PRIMARY, LEFT}));
        QTRY_COMPARE(inside(w).monitors, MONITORS);
        QCOMPARE(inside(w).monitor_combo->currentText(), QStringLiteral("Monitor 2: 1280×1024"));
    }
};

QTEST_MAIN(TestGuiWinMonitors)
#include "tst_gui_win_monitors.moc"
