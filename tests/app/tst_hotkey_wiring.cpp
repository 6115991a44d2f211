// How the program entry wires the window to the native message filter, with and without a
// registered hotkey.
#include "app/window_test_access.h"
#include "app/startup.h"
#include "platform/hotkey.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orvimet;

namespace {

// The event type name Qt gives a native event filter with a Windows message. Both tests call the
// filter directly with it, so no real message has to arrive from the system.
const QByteArray kWindowsMsg("windows_generic_MSG");

} // namespace

class HotkeyWiringTest : public QObject {
    Q_OBJECT

    QTemporaryDir _home;

private slots:
    void initTestCase() {
        QVERIFY(_home.isValid());
        // Nothing may leak into the user's own store, and no FFmpeg is found.
        qputenv("XDG_CONFIG_HOME", _home.filePath(QStringLiteral("config")).toUtf8());
        // The program search path becomes this one temporary folder. It is set before any window
        // exists, so each window built later looks for FFmpeg there and finds none.
        qputenv("PATH", _home.path().toUtf8());
    }

    void failedRegistrationDropsHotkeyFromTextAndFilter() {
        RecorderWindow window;
        QVERIFY(inside(window).hide_check->text().contains(HOTKEY_LABEL));
        // Making the filter with false also rewrites the check box text. The check before it
        // proves the label was there, so its absence below is the filter's work.
        const auto filter = make_message_filter(window, false);
        QCOMPARE(
            inside(window).hide_check->text(),
            u"Skry\u0165 toto okno po\u010Das nahr\u00E1vania (zastav\u00ED\u0161 cez ikonu v li\u0161te)"_qs);

        bool box_shown = false;
        // A zero timer fires in the next event loop to run: a message box's own loop if one opens,
        // otherwise the processEvents call below, which finds no modal widget.
        QTimer::singleShot(
            0, [&box_shown] { box_shown = QApplication::activeModalWidget() != nullptr; });
        filter->handle_message(kWindowsMsg, WM_HOTKEY_MSG, HOTKEY_ID);
        QCoreApplication::processEvents();
        QVERIFY2(!box_shown, "the hotkey acted although it was never registered");
        QVERIFY(!inside(window).process);

        // The timer must be idle first, so that its running afterwards can only come from the
        // device message.
        QVERIFY(!inside(window)._devchange_timer->isActive());
        filter->handle_message(kWindowsMsg, WM_DEVICECHANGE_MSG, 7);
        QVERIFY2(inside(window)._devchange_timer->isActive(),
                 "device changes must still refresh the lists");
    }

    void registeredHotkeyTogglesRecording() {
        RecorderWindow window;
        const QString before = inside(window).hide_check->text();
        const auto filter = make_message_filter(window, true);
        QCOMPARE(inside(window).hide_check->text(), before);
        QVERIFY(before.endsWith(QStringLiteral("Ctrl+Shift+F9)")));

        // No FFmpeg is known, so the toggle reaches the start and its first check speaks up.
        QString text;
        // Queued before the hotkey message because a modal box blocks handle_message until it
        // closes. The timer runs inside the box's loop, copies its text and rejects it so the call
        // can return.
        QTimer::singleShot(0, [&text] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                box->reject();
            }
        });
        filter->handle_message(kWindowsMsg, WM_HOTKEY_MSG, HOTKEY_ID);
        QVERIFY2(text.startsWith(u"FFmpeg sa nena\u0161iel."_qs), qPrintable(text));

        // Another identifier is somebody else's hotkey.
        bool box_shown = false;
        QTimer::singleShot(
            0, [&box_shown] { box_shown = QApplication::activeModalWidget() != nullptr; });
        filter->handle_message(kWindowsMsg, WM_HOTKEY_MSG, HOTKEY_ID + 1);
        QCoreApplication::processEvents();
        QVERIFY(!box_shown);
    }
};

QTEST_MAIN(HotkeyWiringTest)
#include "tst_hotkey_wiring.moc"
