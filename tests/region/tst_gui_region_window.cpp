// Region handling of the main window on a real X display: picking with the overlay, cancelling,
// resizing by the frame, locking during a recording, and a region recording end to end.
#include "region/region_test_access.h"
#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "recording/ffmpeg_supervisor.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"
#include "recorded.h"
#include "xdo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace orvimet;

namespace {

using Rect = std::optional<QRect>;

QString label_of(RecorderWindow &w) {
    return inside(w).region_label->text();
}

// Clicks the region button and waits until the overlays cover the screens.
bool start_pick(RecorderWindow &w) {
    // The hidden main window and frames are checked straight after the click, without a wait, so
    // the click itself must have hidden them. The overlays may come later and are polled for.
    inside(w).region_btn->click();
    if (!inside(w)._picking_region || w.isVisible())
        return false;
    for (RegionFrame *frame : std::as_const(inside(w)._frames)) {
        if (frame->isVisible())
            return false;
    }
    // The selector pointer is tested before it is dereferenced, since it may not exist yet on the
    // first polls.
    if (!QTest::qWaitFor([&w] {
            return inside(w)._selector &&
                   !RegionTestAccess::overlays(*inside(w)._selector).isEmpty();
        }))
        return false;
    // Only the first overlay is waited for, so a caller should point at the screen which that
    // overlay covers.
    return QTest::qWaitForWindowExposed(RegionTestAccess::overlays(*inside(w)._selector).first());
}

// True when there is one visible frame per screen and each holds the same region as the window. It
// does not wait, so a caller that expects a delayed change has to poll for that change first.
bool frames_follow(RecorderWindow &w) {
    if (inside(w)._frames.size() != QGuiApplication::screens().size())
        return false;
    for (const RegionFrame *frame : inside(w)._frames) {
        if (!frame->isVisible() || RegionTestAccess::region(*frame) != inside(w).region)
            return false;
    }
    return true;
}

} // namespace

// The tests share one window and run in the order they are declared, each starting from the state
// the one before left. Picking leaves the region 640 × 480 at 10,20; the cancel, mode and edge
// tests end with that same region, and the locking test relies on it. The recording test sets a
// region of its own. A test that is moved, or run alone, meets other numbers.
class TestGuiRegionWindow : public QObject {
    Q_OBJECT

    ScratchStore store;
    // Receives the recording and the frame extracted from it; the directory is deleted together
    // with the test object.
    QTemporaryDir out;
    QProcess compositing;
    std::unique_ptr<RecorderWindow> w;

private slots:
    void initTestCase() {
        const QString compositor = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        // The compositor is optional. Without it the process stays unstarted, and the recording
        // test leaves out its checks on pixels.
        if (!compositor.isEmpty())
            compositing.start(compositor, {});
        w = std::make_unique<RecorderWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(!inside(w).region);
        QVERIFY(inside(w)._frames.isEmpty());
        inside(w).radio_region->setChecked(true);
        QVERIFY(inside(w).region_btn->isEnabled());
        QVERIFY(inside(w)._frames.isEmpty()); // nothing to frame yet
    }

    void cleanupTestCase() {
        w.reset();
        // Both calls do nothing harmful when no compositor was started: there is no process to end
        // and the wait returns at once.
        compositing.terminate();
        compositing.waitForFinished();
    }

    void pick_by_dragging() {
        QVERIFY(start_pick(*w));
        QVERIFY(xdo::drag({10, 20}, {650, 500}));
        QTRY_VERIFY(!inside(w)._picking_region);
        // The point of release is not part of the region: 650 − 10 gives 640 columns, the last one
        // being 649, and 500 − 20 gives 480 rows.
        QCOMPARE(inside(w).region, Rect(QRect(10, 20, 640, 480)));
        QCOMPARE(label_of(*w), QStringLiteral("X 10, Y 20  –  640 × 480 px"));
        QCOMPARE(inside(w).region_label->styleSheet(), QString());
        QVERIFY(w->isVisible());
        QVERIFY(inside(w).radio_region->isChecked());
        QVERIFY(frames_follow(*w));
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            QVERIFY(QTest::qWaitForWindowExposed(frame));
        xdo::screenshot(QStringLiteral("window-frame.png"));
    }

    // Each row starts a pick over the existing region and must end with that region untouched, so
    // the rows do not depend on each other.
    void cancel_keeps_region_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("right button") << "right";
        QTest::newRow("click") << "click";
    }
    void cancel_keeps_region() {
        QFETCH(QString, how);
        // A copy of the pointers, compared after the cancel to show that the frames were hidden
        // and shown again, not replaced.
        const QList<RegionFrame *> frames = inside(w)._frames;
        QVERIFY(start_pick(*w));
        if (how == "escape") {
            // Key presses go to the active window, so Escape must wait until the overlay is that
            // window.
            QTRY_VERIFY(RegionTestAccess::overlays(*inside(w)._selector).first()->isActiveWindow());
            QVERIFY(xdo::key("Escape"));
        } else {
            // Button 3 is the right one. The left click presses and releases at one point, which
            // spans no area and therefore counts as a cancel.
            QVERIFY(xdo::click({900, 700}, how == "right" ? 3 : 1));
        }
        QTRY_VERIFY(!inside(w)._picking_region);
        QVERIFY(w->isVisible());
        QCOMPARE(inside(w).region, Rect(QRect(10, 20, 640, 480)));
        QCOMPARE(label_of(*w), QStringLiteral("X 10, Y 20  –  640 × 480 px"));
        QCOMPARE(inside(w)._frames, frames); // the same frames, shown again
        QVERIFY(frames_follow(*w));
    }

    void mode_switch_hides_and_shows_frames() {
        inside(w).radio_full->setChecked(true);
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            QVERIFY(!frame->isVisible());
        inside(w).radio_region->setChecked(true);
        QVERIFY(frames_follow(*w));
    }

    void drag_edge_and_corner_of_the_frame() {
        RegionFrame *frame = inside(w)._frames.first();
        // A mask of one pixel at 0,0 means the frame has no outline to grab, and a press would go
        // to the window below. The drag must wait for the real mask.
        QTRY_VERIFY(frame->mask() != QRegion(0, 0, 1, 1));
        // The right edge lies after column 649; grab it on the outline and pull 100 to the right.
        QVERIFY(
            xdo::run(xdo::to({651, 300}) + QStringList{"mousedown", "1"} + xdo::to({700, 300})));
        // 49 pixels make the odd width 689; the moving edge gives one back.
        QTRY_COMPARE(inside(w).region, Rect(QRect(10, 20, 688, 480)));
        QCOMPARE(label_of(*w), QStringLiteral("X 10, Y 20  –  688 × 480 px"));
        QVERIFY(frames_follow(*w));
        // The button was still held during the checks above; this ends the drag. The width follows
        // from the point of the press: 751 − 651 = 100, so 640 + 100 = 740. Adding the last 51
        // pixels to the rounded 688 would give 739 and, made even, 738.
        QVERIFY(xdo::run(xdo::to({751, 300}) + QStringList{"mouseup", "1"}));
        QTRY_COMPARE(inside(w).region, Rect(QRect(10, 20, 740, 480)));
        QCOMPARE(label_of(*w), QStringLiteral("X 10, Y 20  –  740 × 480 px"));
        QVERIFY(frames_follow(*w));

        // The bottom-right corner pushed past the top-left one stops at 32 × 32.
        QVERIFY(xdo::drag({751, 501}, {0, 0}));
        // Unlimited, the width would be 740 − 751 = −11 and the height 480 − 501 = −21, so the
        // minimum decides both. The top-left corner stays where it was.
        QTRY_COMPARE(inside(w).region, Rect(QRect(10, 20, 32, 32)));
        QCOMPARE(label_of(*w), QStringLiteral("X 10, Y 20  –  32 × 32 px"));
        QVERIFY(frames_follow(*w));

        // And back out to a usable size by the same corner.
        QVERIFY(xdo::drag({43, 53}, {651, 501}));
        // The small region ends before 42,52, so the corner is grabbed at 43,53. The pull of 608
        // and 448 pixels gives 32 + 608 = 640 and 32 + 448 = 480, the region the next tests
        // expect.
        QTRY_COMPARE(inside(w).region, Rect(QRect(10, 20, 640, 480)));
        QVERIFY(frames_follow(*w));
    }

    void locked_during_a_recording() {
        // A window right under the frame's left edge, to see where a click lands.
        QPushButton below(QStringLiteral("below"));
        // Without a title bar or border the button fills the whole geometry, so both 8,300 and
        // 60,300, the ends of the drag below, lie on it.
        below.setWindowFlags(Qt::FramelessWindowHint);
        below.setGeometry(0, 200, 300, 200);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        QSignalSpy pressed(&below, &QPushButton::pressed);
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            frame->raise(); // still above the new window, as an always-on-top window is

        // The supervisor is never started; the frames only need a process to be present. It is a
        // child of the window.
        inside(w).process = new orvimet::FfmpegSupervisor(
            w.get()); // what a running recording looks like to the frames
        inside(w)._set_recording_ui(true);
        QVERIFY(frames_follow(*w));
        for (RegionFrame *frame : std::as_const(inside(w)._frames)) {
            QVERIFY(RegionTestAccess::locked(*frame));
            QVERIFY(QTest::qWaitForWindowExposed(frame));
        }
        QVERIFY(xdo::drag({8, 300}, {60, 300}));
        // The press may already have arrived while the drag ran, and wait() only sees signals
        // emitted after it is called, so the count is looked at first.
        QVERIFY(pressed.count() == 1 || pressed.wait());
        QCOMPARE(inside(w).region, Rect(QRect(10, 20, 640, 480)));

        // A screen change during the recording makes the new frames locked as well.
        inside(w)._rebuild_region_frames();
        QVERIFY(frames_follow(*w));
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            QVERIFY(RegionTestAccess::locked(*frame));

        // Deleting it also takes it off the window's list of children, so the window will not
        // delete it a second time. The pointer is cleared before the interface leaves its
        // recording state.
        delete inside(w).process;
        inside(w).process = nullptr;
        inside(w)._set_recording_ui(false);
        for (RegionFrame *frame : std::as_const(inside(w)._frames)) {
            QVERIFY(!RegionTestAccess::locked(*frame));
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            QTRY_VERIFY(frame->mask() != QRegion(0, 0, 1, 1));
        }
        QVERIFY(frames_follow(*w));
        QVERIFY(xdo::drag({8, 300}, {60, 300}));
        // The same drag now moves the left edge by 60 − 8 = 52 pixels: 10 + 52 = 62 and 640 − 52 =
        // 588. The right edge stays at 650.
        QTRY_COMPARE(inside(w).region, Rect(QRect(62, 20, 588, 480)));
        // Still the one press from the locked drag: this time the frame took the press and the
        // button below got none.
        QCOMPARE(pressed.count(), 1);
    }

    // The recording of the region has exactly its size, shows what lay inside it and never the
    // outline around it.
    void region_recording_end_to_end() {
#ifndef ORVIMET_FFMPEG_STANDIN
        QSKIP("needs the FFmpeg stand-in");
#else
        const QString ffmpeg = recorded::recording_ffmpeg(QStringLiteral(ORVIMET_FFMPEG_STANDIN));
        QVERIFY2(!ffmpeg.isEmpty(), "a real FFmpeg to record with");
        if (!IS_WINDOWS && QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("needs ffprobe");
        // Clear of the main window, whose red record button would look like an outline.
        inside(w)._region_dragged(QRect(800, 100, 640, 480));
        // The frames are brought up to date by hand because the next line checks them without
        // waiting.
        inside(w)._update_region_frame();
        QVERIFY(frames_follow(*w));
        inside(w).ffmpeg_path = ffmpeg;
        inside(w).out_edit->setText(out.path());
        inside(w).hide_check->setChecked(false);
        inside(w).audio_check->setChecked(false);
        w->toggle_recording();
        QVERIFY(inside(w).process);
        // The pointer is tested on every poll, because the window clears it when a recording ends,
        // which may happen early if FFmpeg fails.
        QTRY_VERIFY_WITH_TIMEOUT(
            inside(w).process && inside(w).process->state() == QProcess::Running, 15000);
        for (RegionFrame *frame : std::as_const(inside(w)._frames))
            QVERIFY(RegionTestAccess::locked(*frame) && frame->isVisible());
        // The log holds FFmpeg's arguments, which shows that the region reached it unchanged, as
        // an origin of 800,100 and a size of 640x480.
        QVERIFY2(inside(w)._log_text().contains(
                     QLatin1String("-offset_x 800 -offset_y 100 -video_size 640x480 -i desktop")),
                 qPrintable(inside(w)._log_text()));
        // FFmpeg opens the encoder when the first picture reaches it; from then on a stop
        // flushes at least that picture into the file.
        QTRY_VERIFY_WITH_TIMEOUT(inside(w)._log_text().contains(QLatin1String("[libx264 @")),
                                 60000);
        xdo::screenshot(QStringLiteral("during-recording.png"));
        const bool composited = xdo::composited(compositing);
        if (composited) {
            // The outline is on screen while the region is recorded, just outside it.
            QTRY_COMPARE(QGuiApplication::primaryScreen()
                             ->grabWindow(0, 798, 300, 1, 1)
                             .toImage()
                             .pixelColor(0, 0),
                         QColor(QStringLiteral("#FF5252")));
        }
        // Taken while the recording still runs, so that it shows the same desktop as the video. It
        // is compared with the recorded frame at the end.
        const QImage on_screen =
            QGuiApplication::primaryScreen()->grabWindow(0, 800, 100, 640, 480).toImage();
        const QString path = inside(w).output_path;
        w->toggle_recording();
        // The file is read only once the process is gone, since FFmpeg completes it while it shuts
        // down.
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, 30000);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));

        if (!IS_WINDOWS) {
            QProcess probe;
            probe.start(QStringLiteral("ffprobe"),
                        {"-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height", "-of", "json", path});
            QVERIFY(probe.waitForFinished(30000));
            const QByteArray probed = probe.readAllStandardOutput();
            // A missing key or index in the JSON gives an undefined value, and from that an empty
            // object, so output that cannot be parsed ends in the check below with its full
            // message.
            const QJsonObject stream = QJsonDocument::fromJson(probed)["streams"][0].toObject();
            QVERIFY2(!stream.isEmpty(),
                     qPrintable(inside(w).status_label->text() + QLatin1Char('\n') + probed +
                                probe.readAllStandardError() + inside(w)._log_text()));
            QCOMPARE(stream["width"].toInt(), 640);
            QCOMPARE(stream["height"].toInt(), 480);
        }

        const QImage picture =
            recorded::first_frame(path, out.filePath(QStringLiteral("frame.png")));
        QVERIFY2(!picture.isNull(), qPrintable(path));
        // On Windows, where ffprobe is not run, this is the only check of the recorded size.
        QCOMPARE(picture.size(), QSize(640, 480));
        xdo::screenshot(QStringLiteral("recording-frame-desktop.png"));
        if (!qEnvironmentVariableIsEmpty("ORVIMET_SHOTS"))
            picture.save(qEnvironmentVariable("ORVIMET_SHOTS") +
                         QStringLiteral("/recording-frame.png"));
        if (composited) {
            QCOMPARE(recorded::reddish_pixels(picture), 0);
            const double difference = recorded::mean_difference(picture, on_screen);
            // The picture has been through a video encoder, so a small difference is accepted
            // instead of equality. A negative result fails too.
            QVERIFY2(difference >= 0 && difference < 6,
                     qPrintable(QStringLiteral("mean difference %1").arg(difference)));
        }
#endif
    }
};

// Creates the QApplication and runs the private slots. The moc output is included below because a
// class with Q_OBJECT defined in a .cpp file needs it in the same translation unit.
QTEST_MAIN(TestGuiRegionWindow)
#include "tst_gui_region_window.moc"
