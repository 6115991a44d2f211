// The window with its log on a small screen (CTest gives this test a 1366 × 768 display; the
// Windows suite runs it at 1920 × 1080): wherever the window stands, showing the log keeps the
// whole window on the screen, moving it up and letting the log make do with a few lines where
// the screen has no more room, and changes nothing where it has.

#include "app/window_test_access.h"
#include "app/texts.h"

#include "app/scratch_store.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace orvimet;

namespace {

QString shot_dir() {
    const QString dir = QStringLiteral(ORVIMET_TEST_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Every visible control gets at least the room its contents ask for and lies inside the window.
bool controls_fit(QWidget &window, QString &what) {
    for (QWidget *child : window.findChildren<QWidget *>()) {
        if (!child->isVisible() || child->isWindow())
            continue;
        what = QStringLiteral("%1 \"%2\" %3x%4 at %5,%6")
                   .arg(QString::fromLatin1(child->metaObject()->className()))
                   .arg(child->property("text").toString())
                   .arg(child->width())
                   .arg(child->height())
                   .arg(child->x())
                   .arg(child->y());
        const QSize needed = child->minimumSizeHint();
        const int needed_height =
            child->hasHeightForWidth() ? child->heightForWidth(child->width()) : needed.height();
        if (needed.isValid() &&
            (child->width() < needed.width() || child->height() < needed_height))
            return false;
        if (!window.rect().contains(QRect(child->mapTo(&window, QPoint(0, 0)), child->size())))
            return false;
    }
    return true;
}

QString describe(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestGuiWindowFit : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchStore> m_scratch;

private slots:
    void init() { m_scratch = std::make_unique<ScratchStore>(); }
    void cleanup() {
        m_scratch.reset();
        set_language(QStringLiteral("sk"));
    }

    void logKeepsTheWindowOnTheScreen_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>(
            "placement"); // where the window's frame stands: top, middle, bottom
        for (const char *language : {"sk", "en"})
            for (const char *placement : {"top", "middle", "bottom"})
                QTest::addRow("%s, %s", language, placement) << language << placement;
    }

    void logKeepsTheWindowOnTheScreen() {
        QFETCH(QString, language);
        QFETCH(QString, placement);
        set_language(language);
        RecorderWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        const QRect frame = w.frameGeometry();
        QVERIFY2(frame.height() < area.height(), qPrintable(describe(frame)));
        int top = area.top();
        if (placement == QLatin1String("middle"))
            top = area.top() + (area.height() - frame.height()) / 2;
        else if (placement == QLatin1String("bottom"))
            top = area.top() + area.height() - frame.height();
        w.move(area.left() + 40, top);
        QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(area.left() + 40, top));
        const QRect before = w.frameGeometry();
        const QRect client_before = w.geometry();
        const int margins = before.height() - client_before.height();

        inside(w).log_check->setChecked(true);
        inside(w)._append_log(
            QStringLiteral("$ ffmpeg -hide_banner -f gdigrab -i desktop out.mp4"));
        QVERIFY(inside(w).log->isVisible());
        // What the layout asks for with the whole log: the window as the screen has room for it.
        const int needed = w.heightForWidth(w.width());
        QTRY_VERIFY2(
            area.contains(w.frameGeometry()),
            qPrintable(describe(w.frameGeometry()) + QStringLiteral(" outside ") + describe(area)));
        const QRect after = w.frameGeometry();
        QApplication::processEvents();
        QString what;
        QVERIFY2(controls_fit(w, what), qPrintable(what));
        QCOMPARE(after.left(), before.left());
        QCOMPARE(after.width(), before.width());
        QVERIFY(after.height() > before.height());
        QVERIFY2(inside(w).log->height() >= inside(w)._log_floor_height(),
                 qPrintable(QString::number(inside(w).log->height())));
        // A few lines of the log, at least, are readable.
        QVERIFY(inside(w).log->viewport()->height() >=
                3 * inside(w).log->fontMetrics().lineSpacing());
        if (before.top() + needed + margins <= area.top() + area.height()) {
            // Room where it stands: nothing changes but the height, as without a small screen.
            QCOMPARE(after.top(), before.top());
            QCOMPARE(w.height(), needed);
        } else if (needed + margins <= area.height()) {
            // Room higher up: it moves up just enough and the log keeps its height.
            QCOMPARE(after.bottom(), area.bottom());
            QCOMPARE(w.height(), needed);
            QVERIFY(inside(w).log->height() >= 180);
        } else {
            // No room anywhere: the whole height of the screen, the log as tall as is left.
            QCOMPARE(after.top(), area.top());
            QCOMPARE(after.height(), area.height());
            QVERIFY(inside(w).log->height() < 180);
        }
        QScreen *screen = w.screen();
        screen->grabWindow(0).save(
            shot_dir() + QStringLiteral("/window-log-fit-%1-%2.png").arg(language, placement));

        // Switched off again: the window as small as before, the log's height as it was.
        inside(w).log_check->setChecked(false);
        QVERIFY(inside(w).log->isHidden());
        QTRY_COMPARE(w.height(), client_before.height());
        QCOMPARE(inside(w).log->minimumHeight(), 180);
    }
};

QTEST_MAIN(TestGuiWindowFit)
#include "tst_gui_window_fit.moc"
