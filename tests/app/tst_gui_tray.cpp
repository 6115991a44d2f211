// The tray icon with a real tray host (trayer) on the X display: the icon shows, a click brings
// the window back, a right click opens the menu; "--tray" hides the window only when a tray
// is there.

#include "app/icons.h"
#include "app/window_test_access.h"
#include "app/texts.h"

#include "app/scratch_store.h"
#include "app/x_windows.h"

#include <QAction>
#include <QMenu>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace orvimet;

namespace {

void xdotool(const QStringList &args) {
    xwin::xdotool(args);
}

void click_at(const QPoint &at, int button, int repeat = 1) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
             QStringLiteral("--delay"), QStringLiteral("50"), QString::number(button)});
}

using xwin::visible_windows;
using xwin::XWindow;

const QString PROGRAM_CLASS = QStringLiteral("orvimet-screen-recorder");

// How long a click may take to show on a busy machine (CTest runs tests side by side); it bounds
// only a broken run.
constexpr int UI_WAIT_MS = 30000;

bool main_window_shown(const QString &class_name) {
    for (const XWindow &window : visible_windows(class_name)) {
        if (window.title == QLatin1String("Orvimet Screen Recorder 1.0.4"))
            return true;
    }
    return false;
}

QString program_path() {
    return QStringLiteral(ORVIMET_TEST_BINARY_DIR) + QStringLiteral("/../orvimet-screen-recorder");
}

} // namespace

class TestGuiTray : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchStore> m_scratch;
    QProcess m_trayer;
    QList<QProcess *> m_programs;

    bool start_trayer() { return xwin::start_trayer(m_trayer); }

    void stop_trayer() {
        m_trayer.terminate();
        if (!m_trayer.waitForFinished(5000))
            m_trayer.kill();
        m_trayer.waitForFinished(5000);
    }

    // The program itself, in a scratch home with its own lock folder.
    QProcess *start_program(const QStringList &args, const QByteArray &home = {}) {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const QString tmp = m_scratch->path() + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        if (home.isEmpty()) {
            env.insert(QStringLiteral("HOME"), m_scratch->home());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       m_scratch->path() + QStringLiteral("/config"));
        } else {
            env.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(home));
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        }
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(program_path(), args);
        m_programs.append(process);
        return process;
    }

    std::unique_ptr<RecorderWindow> make_window() {
        auto w = std::make_unique<RecorderWindow>();
        return w;
    }

    // Qt cannot tell where the tray host put the icon, so ask X: the icon is a small visible
    // window titled with the application's name, embedded in the tray.
    static QRect tray_rect(const QString &title) {
        QRect rect;
        [[maybe_unused]] const bool found = QTest::qWaitFor(
            [&] {
                for (const XWindow &window : visible_windows(title)) {
                    if (window.geometry.width() < 64 && window.geometry.height() < 64)
                        rect = window.geometry;
                }
                return !rect.isEmpty();
            },
            UI_WAIT_MS);
        return rect;
    }

    static QRect tray_rect(RecorderWindow &) {
        return tray_rect(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("trayer and xdotool are needed");
        QVERIFY(start_trayer());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), UI_WAIT_MS);
    }

    void init() {
        m_scratch = std::make_unique<ScratchStore>();
        set_language(QStringLiteral("sk"));
    }

    void cleanup() {
        for (QProcess *process : std::as_const(m_programs)) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
        m_programs.clear();
        m_scratch.reset();
    }

    void cleanupTestCase() { stop_trayer(); }

    void iconShowsInTheTray() {
        auto w = make_window();
        QVERIFY(inside(w).tray->isVisible());
        const QRect rect = tray_rect(*w);
        QVERIFY(!rect.isEmpty());
        QCOMPARE(inside(w).tray->toolTip(), APP_NAME);
        // What the tray shows is the idle icon: a white dot on a slate disc.
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                shown = QGuiApplication::primaryScreen()
                            ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
                            .toImage();
                return shown.pixelColor(rect.width() / 2, rect.height() / 2) == QColor(Qt::white);
            }(),
            UI_WAIT_MS);
        bool slate = false;
        for (int x = 0; x < shown.width(); ++x)
            slate = slate || shown.pixelColor(x, shown.height() / 2) == QColor("#455A64");
        QVERIFY(slate);
        shown.save(QStringLiteral(ORVIMET_TEST_BINARY_DIR) + QStringLiteral("/tray-icon.png"));
    }

    void clickBringsTheWindowBack_data() {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("single click, hidden") << 1 << false;
        QTest::newRow("double click, hidden") << 2 << false;
        QTest::newRow("single click, minimised") << 1 << true;
    }

    void clickBringsTheWindowBack() {
        QFETCH(int, clicks);
        QFETCH(bool, minimised);
        auto w = make_window();
        const QRect rect = tray_rect(*w);
        if (minimised) {
            w->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(w->isMinimized(), UI_WAIT_MS);
        }
        QVERIFY(!w->isVisible() || w->isMinimized());
        click_at(rect.center(), 1, clicks);
        QTRY_VERIFY_WITH_TIMEOUT(w->isVisible() && !w->isMinimized(), UI_WAIT_MS);
        QVERIFY(!inside(w).tray_menu->isVisible());
    }

    void rightClickOpensTheMenu() {
        auto w = make_window();
        const QRect rect = tray_rect(*w);
        click_at(rect.center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(inside(w).tray_menu->isVisible(), UI_WAIT_MS);
        QVERIFY(!w->isVisible());
        QStringList texts;
        for (QAction *action : inside(w).tray_menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
        QCOMPARE(texts, (QStringList{"Nahrávať", "Zobraziť okno", "--", "Ukončiť"}));
        inside(w).tray_menu->grab().save(QStringLiteral(ORVIMET_TEST_BINARY_DIR) +
                                         QStringLiteral("/tray-menu.png"));
        // "Zobraziť okno" in the open menu brings the window.
        const QRect entry = inside(w).tray_menu->actionGeometry(inside(w).tray_show_action);
        click_at(inside(w).tray_menu->mapToGlobal(entry.center()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), UI_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).tray_menu->isVisible(), UI_WAIT_MS);
    }

    void middleClickDoesNothing() {
        auto w = make_window();
        const QRect rect = tray_rect(*w);
        QSignalSpy activated(inside(w).tray, &QSystemTrayIcon::activated);
        click_at(rect.center(), 2);
        QVERIFY(activated.wait(UI_WAIT_MS));
        QCOMPARE(activated.first().first().value<QSystemTrayIcon::ActivationReason>(),
                 QSystemTrayIcon::MiddleClick);
        QVERIFY(!w->isVisible());
        QVERIFY(!inside(w).tray_menu->isVisible());
    }

    void trayOptionWithATray() {
        QProcess *program = start_program({QStringLiteral("--tray")});
        QVERIFY(program->waitForStarted());
        // The balloon stands where the window would have been shown: once it is up, the
        // start-up has decided, and no main window may be visible.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                for (const XWindow &window : visible_windows(PROGRAM_CLASS)) {
                    if (window.geometry.width() > 100 && window.title == APP_NAME)
                        return true;
                }
                return false;
            }(),
            120000);
        QVERIFY(!main_window_shown(PROGRAM_CLASS));

        // Its tray icon brings the window back.
        const QRect icon = tray_rect(PROGRAM_CLASS);
        QVERIFY(!icon.isEmpty());
        click_at(icon.center(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(main_window_shown(PROGRAM_CLASS), UI_WAIT_MS);
        QCOMPARE(program->state(), QProcess::Running);
    }

    void unwritableHomeStillOpensTheWindow() {
        // No usable home and no configuration folder: the store cannot be written, the
        // default folder cannot be made, and the window still opens.
        QProcess *program = start_program({}, QByteArray("/proc/self/nohome"));
        QVERIFY(program->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(main_window_shown(PROGRAM_CLASS), 120000);
        QCOMPARE(program->state(), QProcess::Running);
    }

    // Last: it takes the tray host away for good.
    void trayOptionWithoutATray() {
        stop_trayer();
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), UI_WAIT_MS);
        QProcess *program = start_program({QStringLiteral("--tray")});
        QVERIFY(program->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(main_window_shown(PROGRAM_CLASS), 120000);
        QCOMPARE(program->state(), QProcess::Running);
    }
};

QTEST_MAIN(TestGuiTray)
#include "tst_gui_tray.moc"
