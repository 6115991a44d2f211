// The overlay and the frame on a display scaled by a fractional ratio: the pointer works in the
// display's pixels, the windows in logical ones, the region in physical ones. On X the scale is
// Qt's own (QT_SCREEN_SCALE_FACTORS, 1.5); on Windows it is the system's display scaling (under
// Wine its LogPixels, 144 for 150 % and 120 for 125 %, set by tools/windows/e2e-region.sh, which
// says which in ORVIMET_EXPECTED_DPR). Region and whole-monitor recordings are then compared
// with what the screen showed.
#include "region/region_test_access.h"
#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "recording/ffmpeg_supervisor.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"
#include "recorded.h"
#include "test_card.h"
#include "xdo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

using Rect = std::optional<QRect>;

namespace {

// Every figure below for one ratio of a 1920 × 1080 display; the pointer positions are display
// pixels that fall on whole logical pixels.
struct Scale {
    double dpr;
    QRect logical_screen;
    // A drag from `from` to `to`, and the region it gives.
    QPoint from, to;
    QRect picked;
    // The smallest accepted drag (8 × 8 logical) and its region.
    QPoint small_from, small_to;
    QRect small_picked;
    // A frame around logical 100, 100, 640 × 480: its region, its mask's bounds, a drag of the
    // right edge 100 logical pixels outwards and one of the bottom edge a little upwards.
    QRect frame_region;
    QRect mask_bounds;
    QPoint right_from, right_to;
    QRect after_right;
    QPoint bottom_from, bottom_to;
    QRect after_bottom;
};

const Scale SCALES[] = {
    // 641 × 481 logical are 961.5 × 721.5 physical, rounded to even 962 × 722. The right edge:
    // 100 logical are 150 physical. The bottom edge up by 1 logical pixel: 1.5 rounds to 2.
    {1.5, QRect(0, 0, 1280, 720), QPoint(150, 150), QPoint(1110, 870), QRect(150, 150, 962, 722),
     QPoint(300, 300), QPoint(310, 310), QRect(300, 300, 12, 12), QRect(150, 150, 960, 720),
     QRect(92, 92, 656, 496), QPoint(1110, 600), QPoint(1260, 600), QRect(150, 150, 1110, 720),
     QPoint(600, 870), QPoint(600, 868), QRect(150, 150, 1110, 718)},
    // 641 × 481 logical are 801.25 × 601.25 physical: 801 × 601, made even 800 × 600. The right
    // edge: 125 physical make the odd width 925, and the moving edge gives one back. The bottom
    // edge up by 4 logical pixels: 5 physical, odd 595, given back to 594.
    {1.25, QRect(0, 0, 1536, 864), QPoint(125, 125), QPoint(925, 725), QRect(125, 125, 800, 600),
     QPoint(250, 250), QPoint(259, 259), QRect(250, 250, 10, 10), QRect(125, 125, 800, 600),
     QRect(92, 92, 656, 496), QPoint(925, 500), QPoint(1050, 500), QRect(125, 125, 924, 600),
     QPoint(500, 725), QPoint(500, 720), QRect(125, 125, 924, 594)},
};

double expected_dpr() {
    const QByteArray given = qgetenv("ORVIMET_EXPECTED_DPR");
    return given.isEmpty() ? 1.5 : given.toDouble();
}

const Scale *scale_for(double dpr) {
    for (const Scale &scale : SCALES)
        if (qFuzzyCompare(scale.dpr, dpr))
            return &scale;
    return nullptr;
}

// The whole display in its own pixels.
QImage screen_pixels() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

} // namespace

class TestGuiRegionHidpi : public QObject {
    Q_OBJECT

    const Scale *s = nullptr;

    // Records a few seconds with the window's current settings through a real FFmpeg and
    // returns the first picture, with the command line in `line`.
    QImage record(RecorderWindow &w, const QString &folder, QString &line) {
#ifdef ORVIMET_FFMPEG_STANDIN
        inside(w).ffmpeg_path = recorded::recording_ffmpeg(QStringLiteral(ORVIMET_FFMPEG_STANDIN));
#endif
        inside(w).out_edit->setText(folder);
        inside(w).hide_check->setChecked(false);
        inside(w).audio_check->setChecked(false);
        inside(w).cursor_check->setChecked(false);
        w.toggle_recording();
        if (!QTest::qWaitFor(
                [&] {
                    return inside(w).process && inside(w).process->state() == QProcess::Running;
                },
                15000))
            return QImage();
        line = recorded::command_line_of(inside(w)._log_text());
        if (!QTest::qWaitFor(
                [&] { return inside(w)._log_text().contains(QLatin1String("[libx264 @")); }, 60000))
            return QImage();
        QTest::qWait(1000);
        const QString path = inside(w).output_path;
        w.toggle_recording();
        if (!QTest::qWaitFor([&] { return !inside(w).process; }, 30000))
            return QImage();
        return recorded::first_frame(path, folder + QStringLiteral("/first.png"));
    }

private slots:
    void initTestCase() {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), expected_dpr());
        s = scale_for(screen->devicePixelRatio());
        QVERIFY(s);
        QCOMPARE(screen->geometry(), s->logical_screen);
    }

    void drag_out_a_region() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        QVERIFY(QTest::qWaitForWindowExposed(RegionTestAccess::overlays(selector).first()));
        QVERIFY(xdo::run(xdo::to(s->from) + QStringList{"mousedown", "1"} +
                         xdo::to((s->from + s->to) / 2) + xdo::to(s->to)));
        QTRY_VERIFY(RegionTestAccess::current(*RegionTestAccess::overlays(selector).first()));
        RegionTestAccess::overlays(selector).first()->repaint();
        xdo::screenshot(QStringLiteral("overlay-dragging-%1.png").arg(s->dpr * 100));
        QVERIFY(xdo::run({"mouseup", "1"}));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(s->picked));
    }

    void smallest_selection() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        QVERIFY(QTest::qWaitForWindowExposed(RegionTestAccess::overlays(selector).first()));
        QVERIFY(xdo::drag(s->small_from, s->small_to));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(s->small_picked));
    }

    void drag_frame_edge() {
        RegionFrame frame(QGuiApplication::primaryScreen());
        frame.set_region(s->frame_region);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_VERIFY(frame.mask() != QRegion(0, 0, 1, 1));
        QCOMPARE(frame.mask().boundingRect(), s->mask_bounds);
        QSignalSpy changed(&frame, &RegionFrame::regionChanged);
        QVERIFY(xdo::drag(s->right_from, s->right_to));
        QTRY_VERIFY(!RegionTestAccess::dragging(frame) && changed.count() >= 2);
        QCOMPARE(RegionTestAccess::region(frame), Rect(s->after_right));
        QVERIFY(xdo::drag(s->bottom_from, s->bottom_to));
        QTRY_COMPARE(RegionTestAccess::region(frame), Rect(s->after_bottom));
    }

    // A region picked on the scaled display is recorded as exactly the physical pixels that
    // were on screen there, and the frame around it stays out of the picture.
    void region_recording_shows_the_picked_pixels() {
        ScratchStore store;
        QTemporaryDir out;
        TestCard card;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        RecorderWindow w;
        inside(w).radio_region->setChecked(true);
        inside(w)._pick_region();
        QTRY_VERIFY(inside(w)._selector &&
                    !RegionTestAccess::overlays(*inside(w)._selector).isEmpty());
        QVERIFY(
            QTest::qWaitForWindowExposed(RegionTestAccess::overlays(*inside(w)._selector).first()));
        QVERIFY(xdo::drag(s->from, s->to));
        QTRY_VERIFY(!inside(w)._picking_region);
        QCOMPARE(inside(w).region, Rect(s->picked));
        w.hide(); // out of the picture; the frames stay
        QTest::qWait(300);
        const QImage screen = screen_pixels();
        QCOMPARE(screen.size(), QSize(1920, 1080));
        const QImage expected = screen.copy(s->picked);

        QString line;
        const QImage picture = record(w, out.path(), line);
        xdo::screenshot(QStringLiteral("region-recording-%1.png").arg(s->dpr * 100));
        const QRect r = s->picked;
        QVERIFY2(line.contains(QStringLiteral("-offset_x %1 -offset_y %2 -video_size %3x%4")
                                   .arg(r.x())
                                   .arg(r.y())
                                   .arg(r.width())
                                   .arg(r.height())),
                 qPrintable(line));
        QVERIFY2(!picture.isNull(), qPrintable(inside(w)._log_text()));
        if (!qEnvironmentVariableIsEmpty("ORVIMET_SHOTS"))
            picture.save(qEnvironmentVariable("ORVIMET_SHOTS") +
                         QStringLiteral("/region-recording-frame-%1.png").arg(s->dpr * 100));
        QCOMPARE(picture.size(), r.size());
        QCOMPARE(recorded::reddish_pixels(expected), 0);
        QCOMPARE(recorded::reddish_pixels(picture), 0);
        // The same picture one pixel to any side differs by more: the region is neither shifted
        // nor scaled.
        const double difference = recorded::mean_difference(picture, expected);
        double shifted = 1e9;
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            shifted =
                qMin(shifted, recorded::mean_difference(picture, screen.copy(r.translated(step))));
        QVERIFY2(difference >= 0 && difference < 6 && difference < shifted,
                 qPrintable(QStringLiteral("mean difference %1, shifted by one pixel %2")
                                .arg(difference)
                                .arg(shifted)));
    }

    // The whole monitor is recorded at its full physical size.
    void whole_monitor_recording_has_the_physical_size() {
        ScratchStore store;
        QTemporaryDir out;
        TestCard card;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        RecorderWindow w;
        inside(w).radio_full->setChecked(true);
        QVERIFY(inside(w).monitor_combo->count() >= 2);
        inside(w).monitor_combo->setCurrentIndex(1); // the first monitor itself
        QTest::qWait(300);
        const QImage screen = screen_pixels();

        QString line;
        const QImage picture = record(w, out.path(), line);
        QVERIFY2(line.contains(QLatin1String("-offset_x 0 -offset_y 0 -video_size 1920x1080")),
                 qPrintable(line));
        QVERIFY2(!picture.isNull(), qPrintable(inside(w)._log_text()));
        QCOMPARE(picture.size(), QSize(1920, 1080));
        const double difference = recorded::mean_difference(picture, screen);
        QVERIFY2(difference >= 0 && difference < 4,
                 qPrintable(QStringLiteral("mean difference %1").arg(difference)));
    }
};

int main(int argc, char **argv) {
    // Windows scales by itself; on X the scale is Qt's own.
    if (!IS_WINDOWS)
        qputenv("QT_SCREEN_SCALE_FACTORS", QByteArray::number(expected_dpr()));
    QApplication app(argc, argv);
    TestGuiRegionHidpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_region_hidpi.moc"
