// How a monitor entry is read after the screens changed.
#include "app/monitor_entries.h"
#include "app/texts.h"
#include "region/monitor_list.h"

#include <QTest>

using namespace orvimet;

namespace {

// Every test monitor is 1920 × 1080 with its top at 0; name, left side and the primary flag are
// what tell them apart.
Monitor monitor(const QString &name, int left, bool primary = false) {
    return Monitor{name, left, 0, 1920, 1080, primary};
}

} // namespace

class TestMonitorList : public QObject {
    Q_OBJECT

private slots:
    // Numbers follow the order of the list, not the display names: DISPLAY2 comes first and
    // becomes Monitor 1. The primary mark follows the flag, wherever that monitor stands.
    void entries_and_their_positions() {
        const QList<Monitor> monitors{monitor("\\\\.\\DISPLAY2", -1920),
                                      monitor("\\\\.\\DISPLAY1", 0, true)};
        const QList<MonitorEntry> entries = monitor_entries(monitors);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).text, QStringLiteral("Všetky monitory (celá pracovná plocha)"));
        QVERIFY(!monitor_position(entries.at(0).data, monitors.size()));
        QCOMPARE(entries.at(1).text, QStringLiteral("Monitor 1: 1920×1080"));
        QCOMPARE(entries.at(2).text, QStringLiteral("Monitor 2: 1920×1080 – hlavný"));
        // Each entry names its display, and reads back as that display after no change.
        for (int position = 0; position < 2; ++position) {
            // Entry 0 stands for all monitors, so the monitor at position 0 is entry 1.
            const auto read = monitor_position(entries.at(position + 1).data, monitors.size());
            QCOMPARE(read, std::optional<int>(position));
        }
        // The language is shared state that outlasts this slot, so it is set back to sk at the
        // end.
        set_language(QStringLiteral("en"));
        QCOMPARE(monitor_entries(monitors).at(2).text,
                 QStringLiteral("Monitor 2: 1920×1080 – primary"));
        // Even without monitors the entry for all of them remains.
        QCOMPARE(monitor_entries({}).size(), 1);
        set_language(QStringLiteral("sk"));
    }

    // A stored position is accepted when it is a number from 0 to count - 1. An invalid QVariant
    // and the text "x" both convert to 0, so a reader that ignored the failed conversion would
    // pick the first monitor.
    void position_data() {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected"); // -1: no value
        QTest::newRow("all monitors entry") << QVariant() << 2 << -1;
        QTest::newRow("first") << QVariant(0) << 2 << 0;
        QTest::newRow("last") << QVariant(1) << 2 << 1;
        // Position 1 was the last of two monitors; with a count of 1 only position 0 is left.
        QTest::newRow("gone after a screen was removed") << QVariant(1) << 1 << -1;
        QTest::newRow("negative") << QVariant(-1) << 2 << -1;
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 2 << -1;
        QTest::newRow("no monitors at all") << QVariant(0) << 0 << -1;
    }
    void position() {
        QFETCH(QVariant, data);
        QFETCH(int, count);
        QFETCH(int, expected);
        const auto got = monitor_position(data, count);
        if (expected < 0)
            QVERIFY(!got.has_value());
        else
            QCOMPARE(got, std::optional<int>(expected));
    }

    // The name decides, not the place: DISPLAY3 moves from position 2 to 1 and is still found.
    // DISPLAY2 is gone and gives nothing, although DISPLAY3 now has its left side of 1920. A
    // missing or out-of-range old position gives nothing either.
    void same_monitor_by_name() {
        const QList<Monitor> before{monitor("DISPLAY1", 0, true), monitor("DISPLAY2", 1920),
                                    monitor("DISPLAY3", 3840)};
        const QList<Monitor> now{monitor("DISPLAY1", 0, true), monitor("DISPLAY3", 1920)};
        QCOMPARE(same_monitor(before, 2, now), std::optional<int>(1));
        QCOMPARE(same_monitor(before, 0, now), std::optional<int>(0));
        QVERIFY(!same_monitor(before, 1, now).has_value());
        QVERIFY(!same_monitor(before, std::nullopt, now).has_value());
        QVERIFY(!same_monitor(before, 7, now).has_value());
    }
};

QTEST_APPLESS_MAIN(TestMonitorList)
#include "tst_region_monitor_list.moc"
