// Running FFmpeg for a probe: combined text, line ends, bad bytes, time-out, big output.
#include "ffmpeg/locate.h"
#include "ffmpeg/probe_runs.h"
#include "standin.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

class TestRunText : public QObject {
    Q_OBJECT

private slots:
    void init() { standin_test::clear_all(); }
    void cleanup() { standin_test::clear_all(); }
    void printed_text_data();
    void printed_text();
    void arguments_reach_the_program_unchanged();
    void time_out_kills_the_child();
    void cannot_start_data();
    void cannot_start();
    void megabytes_on_both_pipes();
    void crashing_child_gives_what_it_printed();
    void runs_side_by_side_each_on_its_own();
};

void TestRunText::printed_text_data() {
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<QString>("expected");

    QTest::newRow("stderr only") << QByteArray() << QByteArray("abc") << QStringLiteral("\nabc");
    QTest::newRow("CR LF and lone CR")
        << QByteArray("x\\r\\ny\\rz") << QByteArray() << QStringLiteral("x\ny\nz\n");
    QTest::newRow("CR CR LF") << QByteArray("a\\r\\r\\nb") << QByteArray()
                              << QStringLiteral("a\n\nb\n");
    QTest::newRow("0xFF replaced")
        << QByteArray() << QByteArray("ok \\xff ok") << QStringLiteral("\nok \uFFFD ok");
    QTest::newRow("UTF-8 kept") << QByteArray("Mikrofón") << QByteArray("Zvuk\\r\\n")
                                << QStringLiteral("Mikrofón\nZvuk\n");
    QTest::newRow("both empty") << QByteArray() << QByteArray() << QStringLiteral("\n");
}

void TestRunText::printed_text() {
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QString, expected);
    standin_test::set("STANDIN_MODE", "print");
    standin_test::set("STANDIN_STDOUT", out);
    standin_test::set("STANDIN_STDERR", err);
    standin_test::set("STANDIN_EXIT", "3"); // the exit code plays no part
    QCOMPARE(run_ffmpeg_text(ORVIMET_FFMPEG_STANDIN, {"-version"}), expected);
}

void TestRunText::arguments_reach_the_program_unchanged() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath("runs.jsonl");
    standin_test::set("STANDIN_LOG", QFile::encodeName(log));
    standin_test::set("STANDIN_MODE", "print");
    const QStringList args{"-i", "audio=Mic (USB) \"2\"", "$HOME", "*.mp4", "a;b", "", "q"};
    run_ffmpeg_text(ORVIMET_FFMPEG_STANDIN, args);
    const auto runs = standin_test::runs(log);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(standin_test::args_of(runs[0]), args);
}

void TestRunText::time_out_kills_the_child() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath("runs.jsonl");
    standin_test::set("STANDIN_LOG", QFile::encodeName(log));
    standin_test::set("STANDIN_MODE", "hang");
    // Long enough for the child to have started and said so even on a loaded machine under Wine,
    // where starting a process can take more than a second; it hangs for good after that.
    QCOMPARE(run_ffmpeg_text(ORVIMET_FFMPEG_STANDIN, {"-encoders"}, 5), QString());
    const auto runs = standin_test::runs(log);
    QCOMPARE(runs.size(), 1);
#ifdef Q_OS_LINUX
    // Killed and reaped: nothing of it is left, not even a zombie.
    const QString proc = QStringLiteral("/proc/%1").arg(runs[0]["pid"].toInteger());
    QVERIFY2(!QFileInfo::exists(proc), qPrintable(proc));
#endif
}

void TestRunText::cannot_start_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not executable") << "plain";
    QTest::newRow("directory") << "dir";
    QTest::newRow("empty path") << "";
}

void TestRunText::cannot_start() {
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\necho hello\n");
    plain.close();
    QDir(dir.path()).mkdir("dir");
    const QString path = what.isEmpty() ? QString() : dir.filePath(what);
    QCOMPARE(run_ffmpeg_text(path, {"-version"}), QString());
}

void TestRunText::megabytes_on_both_pipes() {
    // Far more than a pipe holds, on both pipes: reading only one of them would stall the child.
    standin_test::set("STANDIN_MODE", "flood:3000000:both");
    standin_test::set("STANDIN_DSHOW", "new");
    const QString text = run_ffmpeg_text(
        ORVIMET_FFMPEG_STANDIN,
        {"-hide_banner", "-list_devices", "true", "-f", "dshow", "-i", "dummy"}, 120);
    QVERIFY(text.size() >= 6000000);
    // Everything arrived, stdout before stderr: the listing follows the stderr flood at the end.
    QVERIFY(text.startsWith("[flood @"));
    QVERIFY(text.endsWith("Error opening input file dummy.\n"));
    QCOMPARE(text.count("\"Microphone (USB Audio)\" (audio)"), 1);
}

void TestRunText::crashing_child_gives_what_it_printed() {
    standin_test::set("STANDIN_MODE", "crash");
    const QString text = run_ffmpeg_text(ORVIMET_FFMPEG_STANDIN, {"-encoders"});
#ifdef Q_OS_WIN
    QVERIFY(text.startsWith("\n")); // the C runtime may add its own note on stderr
#else
    QCOMPARE(text, QStringLiteral("\n"));
#endif
}

void TestRunText::runs_side_by_side_each_on_its_own() {
    // Each run takes the environment of the moment it starts: a flood, a hang, a short answer.
    ProbeRuns runs;
    standin_test::set("STANDIN_DSHOW", "new");
    standin_test::set("STANDIN_MODE", "flood:3000000:both");
    const int flood =
        runs.start(ORVIMET_FFMPEG_STANDIN,
                   {"-hide_banner", "-list_devices", "true", "-f", "dshow", "-i", "dummy"}, 120);
    standin_test::set("STANDIN_MODE", "hang");
    const int hang = runs.start(ORVIMET_FFMPEG_STANDIN, {"-encoders"}, 2);
    standin_test::set("STANDIN_MODE", "print");
    standin_test::set("STANDIN_STDOUT", "third");
    standin_test::set("STANDIN_STDERR", "err");
    const int quick = runs.start(ORVIMET_FFMPEG_STANDIN, {"-version"});
    standin_test::clear_all();
    QCOMPARE(runs.start(QString(), {"-version"}), 3);

    // Awaited in any order, each gives its own text; the hang only its empty time-out.
    QCOMPARE(runs.wait(quick), QStringLiteral("third\nerr"));
    QCOMPARE(runs.wait(hang), QString());
    const QString text = runs.wait(flood);
    QVERIFY(text.size() >= 6000000);
    QVERIFY(text.endsWith("Error opening input file dummy.\n"));
    QCOMPARE(runs.wait(3), QString());
    QCOMPARE(runs.wait(99), QString());
    // Asked again, a finished run answers the same.
    QCOMPARE(runs.wait(quick), QStringLiteral("third\nerr"));
}

QTEST_GUILESS_MAIN(TestRunText)
#include "tst_run_ffmpeg_text.moc"
