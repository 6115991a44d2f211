// Pure rules of a recording's end: size texts, output names, MP4 completeness, the verdict.
#include "recording/outcome.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace orvimet;

namespace {

// A real file whose reads and seeks are counted, and one of which can be made to fail as a
// failing drive or a share that went away makes it fail: the layer beneath inspect_mp4.
class FlakyFile final : public QIODevice {
public:
    // Selects which kind of call may fail. One object injects one kind, so a failing row of the
    // test can be traced to a single read or a single seek.
    enum class Fault { None, Read, Seek };

    // `at` counts from zero among the calls of the chosen kind. The default -1 matches no call,
    // since the counters start at 0 and go up, so a device made from the path alone just counts.
    FlakyFile(const QString &path, Fault fault = Fault::None, int at = -1)
        : _file(path), _fault(fault), _at(at) {}

    // Two devices are opened: the real file, and this wrapper, which is what inspect_mp4 gets.
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own; with one, several
    // small reads of the parser could be served by one call of readData, and the numbering of
    // reads would no longer follow the parser's steps.
    bool open_for_reading() {
        return _file.open(QIODevice::ReadOnly) &&
               QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Random access has to be declared, together with the real size: the parser jumps from box to
    // box by seeking, and has to tell a box that ends inside the file from one that claims more
    // than there is.
    bool isSequential() const override { return false; }
    qint64 size() const override { return _file.size(); }
    // Fails once, at the seek numbered `_at`; the counter has moved on by then, so later seeks
    // work again. On success the inner file moves first and the base class after it, which keeps
    // both positions equal; readData reads from wherever the inner file stands.
    bool seek(qint64 pos) override {
        if (_fault == Fault::Seek && _seeks++ == _at)
            return false;
        // The condition above counts through its `++` when seeks are the fault, and short-circuits
        // before it otherwise. Counting here for the other cases makes it one count per seek in
        // every mode.
        if (_fault != Fault::Seek)
            ++_seeks;
        return _file.seek(pos) && QIODevice::seek(pos);
    }
    // The totals of a run without a fault. inspect_mp4_failing_reads_data turns them into the
    // range of indexes worth failing.
    int reads() const { return _reads; }
    int seeks() const { return _seeks; }
    // Where each read began, for the row names.
    QList<qint64> read_offsets;

protected:
    // Notes the offset before anything can fail, so entry i of read_offsets belongs to read number
    // i, the failing one included. Returning -1 is how a QIODevice reports an error, as opposed to
    // 0 or a short count at the end of the data.
    qint64 readData(char *data, qint64 max) override {
        read_offsets << _file.pos();
        if (_fault == Fault::Read && _reads++ == _at)
            return -1; // EIO
        // The same split as in seek: the increment in the condition above runs for a read fault
        // alone, so the other modes count here.
        if (_fault != Fault::Read)
            ++_reads;
        return _file.read(data, max);
    }
    // Pure virtual in QIODevice, so it needs a body; the device is opened for reading alone and
    // refuses any data.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile _file;
    Fault _fault;
    // Zero-based index of the call to fail; -1 for none.
    int _at;
    int _reads = 0;
    int _seeks = 0;
};

} // namespace

// The slots share files that initTestCase makes once, and each slot ending in _data fills the
// table for the slot of the same name. Several slots are named like the function they test, and
// inside the class that name hides the one from the namespace; this is why those calls are written
// with `orvimet::`. Dropping the prefix would make the slot call itself or fail to compile.
class TestRecordingOutcome : public QObject {
    Q_OBJECT

private:
    // Holds the fixtures and everything write() makes, and removes them with the test object.
    // Names are shared by all tests, so a name used twice replaces the earlier file.
    QTemporaryDir scratch;
    QString ffmpeg;       // the real FFmpeg that makes the fixtures
    QString complete_mp4; // made once by that FFmpeg
    QString killed_mp4;
    QString sound_first_mp4; // H.264 and AAC, the sound track before the video track
    QString video_first_mp4; // the same, the video track first

    // Builds one MP4 box: a 32-bit big-endian size, the four letters of the type, then the
    // payload. The size counts its own 8-byte header, so an empty "free" box says 8 and an "ftyp"
    // with 16 bytes of payload says 24. `type` must have at least four characters, as exactly four
    // are copied.
    static QByteArray box(const char *type, const QByteArray &payload) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(8 + payload.size()), out.data());
        return out + QByteArray(type, 4) + payload;
    }
    // Returns the path, or an empty string when the file could not be opened or fully written.
    // Check the result where a missing file would also give the expected answer: a row expecting
    // "incomplete" would otherwise pass without testing its bytes.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = scratch.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    // `-re` makes FFmpeg read its generated picture at the speed of real time. A duration of "60"
    // therefore keeps it writing for about a minute, long enough to be killed in the middle, while
    // "1" ends by itself after about a second.
    static QStringList encode_args(const QString &out, const QString &duration) {
        return {QStringLiteral("-hide_banner"),
                QStringLiteral("-y"),
                QStringLiteral("-loglevel"),
                QStringLiteral("error"),
                QStringLiteral("-re"),
                QStringLiteral("-f"),
                QStringLiteral("lavfi"),
                QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=320x240:rate=15"),
                QStringLiteral("-t"),
                duration,
                QStringLiteral("-c:v"),
                QStringLiteral("libx264"),
                QStringLiteral("-preset"),
                QStringLiteral("ultrafast"),
                QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"),
                out};
    }

private slots:
    // Qt Test runs this before the other slots and their _data functions, so the rows of
    // inspect_mp4_failing_reads_data can already open the files made here. A failure here keeps
    // the tests from running at all.
    void initTestCase() {
        QVERIFY(scratch.isValid());
        // The FFmpeg the stand-in would hand real work to (the Windows FFmpeg under Wine), else
        // the one on the search path.
        ffmpeg = qEnvironmentVariable("STANDIN_REAL_FFMPEG");
        if (ffmpeg.isEmpty())
            ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "a real ffmpeg is needed to make real MP4 files");

        complete_mp4 = scratch.filePath(QStringLiteral("complete.mp4"));
        QProcess done;
        done.start(ffmpeg, encode_args(complete_mp4, QStringLiteral("1")));
        QVERIFY(done.waitForFinished(30000));
        QCOMPARE(done.exitCode(), 0);

        // A recording FFmpeg never got to finish: killed while it writes, as a forced stop does.
        killed_mp4 = scratch.filePath(QStringLiteral("killed.mp4"));
        QProcess running;
        running.start(ffmpeg, encode_args(killed_mp4, QStringLiteral("60")));
        QVERIFY(running.waitForStarted());
        // Killing before the first bytes are on the disk would leave a missing or empty file,
        // which other rows cover. Waiting for a size above zero makes this the case of a file
        // begun but not finished.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(killed_mp4).size() > 0, 20000);
        running.kill();
        // Waits until the process is gone, so that the file no longer changes while the tests read
        // it.
        QVERIFY(running.waitForFinished());

        // Two tracks as a recording with sound has them, in both orders: a failure may hit the
        // sound track's boxes on the way to the video track.
        for (const bool sound_first : {true, false}) {
            const QString out = scratch.filePath(sound_first ? QStringLiteral("sound-first.mp4")
                                                             : QStringLiteral("video-first.mp4"));
            QStringList args{
                "-hide_banner", "-y",    "-loglevel", "error",
                "-f",           "lavfi", "-i",        "testsrc2=size=320x240:rate=15:duration=2",
                "-f",           "lavfi", "-i",        "sine=frequency=440:duration=2"};
            // Input 0 is the picture and input 1 the sound. The order of the `-map` options sets
            // the order of the tracks in the file, so "1:a" before "0:v" puts the sound track
            // first.
            args << "-map" << (sound_first ? "1:a" : "0:v") << "-map"
                 << (sound_first ? "0:v" : "1:a");
            args << "-c:v"
                 << "libx264"
                 << "-preset"
                 << "ultrafast"
                 << "-pix_fmt"
                 << "yuv420p"
                 << "-c:a"
                 << "aac" << out;
            QProcess made;
            made.start(ffmpeg, args);
            QVERIFY(made.waitForFinished(60000));
            QCOMPARE(made.exitCode(), 0);
            (sound_first ? sound_first_mp4 : video_first_mp4) = out;
            // The fixture must read as complete with video when nothing fails; otherwise the tests
            // with injected faults could not tell the fault's effect from a bad file.
            const Mp4Facts facts = inspect_mp4(out);
            QVERIFY(facts.complete && facts.has_video && !facts.unreadable);
        }
    }

    // The unit is chosen from the bytes before rounding: 1048575 is one byte short of a megabyte
    // and stays "1024 kB". Exact halves go to the even digit: 1536 bytes are 1.5 kB and become 2,
    // 2560 are 2.5 and become 2 as well. Kilobytes have no decimals, megabytes one, gigabytes two.
    void fmt_size_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 kB";
        QTest::newRow("511") << qint64(511) << "0 kB";
        QTest::newRow("512 half to even 0") << qint64(512) << "0 kB";
        QTest::newRow("513") << qint64(513) << "1 kB";
        QTest::newRow("1536 half to even 2") << qint64(1536) << "2 kB";
        QTest::newRow("2560 half to even 2") << qint64(2560) << "2 kB";
        QTest::newRow("3584 half to even 4") << qint64(3584) << "4 kB";
        QTest::newRow("1048575") << qint64(1048575) << "1024 kB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        // 1310720 / 1048576 is exactly 1.25, a tie that goes to the even 1.2.
        QTest::newRow("1310720 half to even") << qint64(1310720) << "1.2 MB";
        // 1.35 MB would be 1415577.6 bytes, so this row and the next sit on either side of the
        // limit and show that the exact value is rounded, not one already shortened.
        QTest::newRow("1415577 just under 1.35") << qint64(1415577) << "1.3 MB";
        QTest::newRow("1415578 just over 1.35") << qint64(1415578) << "1.4 MB";
        QTest::newRow("10485760") << qint64(10485760) << "10.0 MB";
        QTest::newRow("12.3 MB") << qint64(12897485) << "12.3 MB";
        QTest::newRow("1073741823") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
        // Exactly 1.125 GB, the tie with two decimals: 1.12, not 1.13.
        QTest::newRow("1207959552 half to even") << qint64(1207959552) << "1.12 GB";
        QTest::newRow("1218696970 just under 1.135") << qint64(1218696970) << "1.13 GB";
        QTest::newRow("1218696971 just over 1.135") << qint64(1218696971) << "1.14 GB";
        QTest::newRow("5368709120") << qint64(5368709120) << "5.00 GB";
        QTest::newRow("1 TB") << qint64(1099511627776) << "1024.00 GB";
        // The largest qint64, one less than 2^63, shown as 2^63 / 2^30 = 8589934592: no overflow
        // on the way to the text.
        QTest::newRow("huge") << qint64(0x7fffffffffffffff) << "8589934592.00 GB";
        QTest::newRow("negative counts as nothing") << qint64(-5) << "0 kB";
    }
    void fmt_size() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(orvimet::fmt_size(bytes), text);
    }

    // German writes a decimal comma, so a text made with the default locale would read "1,2 MB".
    // The default is put back before the comparison, because a failing QCOMPARE leaves the
    // function at once and the later tests would then run in German.
    void fmt_size_ignores_locale() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString text = orvimet::fmt_size(1310720);
        QLocale::setDefault(before);
        QCOMPARE(text, QStringLiteral("1.2 MB"));
    }

    // Hours are not wrapped into days and may take more than two digits: 360000 s / 3600 = 100
    // hours. A negative time, as a clock set back could give, counts as zero.
    void elapsed_text_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00:00";
        QTest::newRow("65") << qint64(65) << "00:01:05";
        QTest::newRow("3599") << qint64(3599) << "00:59:59";
        QTest::newRow("3600") << qint64(3600) << "01:00:00";
        QTest::newRow("100 hours") << qint64(360000) << "100:00:00";
        QTest::newRow("never negative") << qint64(-3) << "00:00:00";
    }
    void elapsed_text() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(orvimet::elapsed_text(seconds), text);
    }

    void output_file_name_is_zero_padded() {
        const QDateTime at(QDate(2025, 3, 14), QTime(9, 5, 7));
        QCOMPARE(output_file_name(at), QStringLiteral("zaznam_2025-03-14_09-05-07.mp4"));
    }

    // The `windows` flag decides the form, not the system the test runs on, so both forms are
    // checked everywhere. With it set, forward slashes become backslashes; without it, a backslash
    // is an ordinary character of a name and stays. A separator at the end of the folder is not
    // doubled in either form.
    void join_output_path_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("path");
        const QString n = QStringLiteral("zaznam_2025-03-14_09-05-07.mp4");
        QTest::newRow("windows plain") << "D:\\Rec" << true << "D:\\Rec\\" + n;
        QTest::newRow("windows forward slashes")
            << "C:/Users/Eva/Videos" << true << "C:\\Users\\Eva\\Videos\\" + n;
        QTest::newRow("windows trailing backslash") << "D:\\Rec\\" << true << "D:\\Rec\\" + n;
        QTest::newRow("windows trailing slash") << "D:/Rec/" << true << "D:\\Rec\\" + n;
        QTest::newRow("windows unc") << "//server/share" << true << "\\\\server\\share\\" + n;
        QTest::newRow("posix") << "/home/eva/Videos" << false << "/home/eva/Videos/" + n;
        QTest::newRow("posix trailing") << "/home/eva/" << false << "/home/eva/" + n;
        QTest::newRow("posix relative") << "rec" << false << "rec/" + n;
        QTest::newRow("posix keeps backslash") << "a\\b" << false << "a\\b/" + n;
    }
    void join_output_path() {
        QFETCH(QString, folder);
        QFETCH(bool, windows);
        QFETCH(QString, path);
        QCOMPARE(orvimet::join_output_path(folder, QStringLiteral("zaznam_2025-03-14_09-05-07.mp4"),
                                           windows),
                 path);
    }

    // A second recording in the same second must not overwrite the first.
    void unique_output_path_on_disk() {
        // A folder of its own, so that files of other tests cannot take one of the names.
        QTemporaryDir dir;
        const QDateTime at(QDate(2025, 3, 14), QTime(9, 5, 7));
        const QString first = unique_output_path(dir.path(), at, false);
        QCOMPARE(first, dir.filePath(QStringLiteral("zaznam_2025-03-14_09-05-07.mp4")));
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. Its existence alone makes the name taken, whatever it holds.
        QVERIFY(QFile(first).open(QIODevice::WriteOnly));
        const QString second = unique_output_path(dir.path(), at, false);
        QCOMPARE(second, dir.filePath(QStringLiteral("zaznam_2025-03-14_09-05-07_2.mp4")));
        QVERIFY(QFile(second).open(QIODevice::WriteOnly));
        QCOMPARE(unique_output_path(dir.path(), at, false),
                 dir.filePath(QStringLiteral("zaznam_2025-03-14_09-05-07_3.mp4")));
        // A folder of that name is taken just as well.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zaznam_2025-03-14_09-05-07_3.mp4")));
        QCOMPARE(unique_output_path(dir.path(), at, false),
                 dir.filePath(QStringLiteral("zaznam_2025-03-14_09-05-07_4.mp4")));
    }

    // The check for a taken name is passed in, so paths with drive letters can be tested without a
    // Windows disk. The predicate sees the finished path with backslashes, the same text that is
    // returned.
    void unique_output_path_windows_form() {
        const QDateTime at(QDate(2025, 3, 14), QTime(9, 5, 7));
        QSet<QString> taken{QStringLiteral("D:\\Rec\\zaznam_2025-03-14_09-05-07.mp4")};
        QStringList asked;
        const auto is_taken = [&](const QString &p) {
            asked << p;
            return taken.contains(p);
        };
        QCOMPARE(unique_output_path(QStringLiteral("D:/Rec"), at, true, is_taken),
                 QStringLiteral("D:\\Rec\\zaznam_2025-03-14_09-05-07_2.mp4"));
        // The plain name was asked about first, then the one with _2, and the search stopped at
        // the first free name.
        QCOMPARE(asked.size(), 2);
        asked.clear();
        // The root of a drive already ends in a backslash, and the joined path must not get a
        // second one.
        QCOMPARE(unique_output_path(QStringLiteral("E:\\"), at, true, is_taken),
                 QStringLiteral("E:\\zaznam_2025-03-14_09-05-07.mp4"));
    }

    // Being complete rests on a whole top-level "moov" box, reached by stepping from box to box by
    // their sizes. The rows at the end vary the ways a size can be written, and the last one
    // breaks it.
    void inspect_mp4_complete_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("complete");
        QTest::newRow("finished by FFmpeg") << "complete" << true;
        QTest::newRow("FFmpeg killed while writing") << "killed" << false;
        QTest::newRow("complete file cut short") << "cut" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("text, not an MP4") << "text" << false;
        QTest::newRow("moov nested, not top-level") << "nested" << false;
        QTest::newRow("64-bit box before moov") << "large" << true;
        QTest::newRow("moov running to the end (size 0)") << "tail" << true;
        QTest::newRow("box shorter than its header") << "tiny" << false;
    }
    void inspect_mp4_complete() {
        QFETCH(QString, kind);
        QFETCH(bool, complete);
        // The length is given because the text contains zero bytes; without it the string would
        // end after "isom". With its header this box takes 24 bytes.
        const QByteArray ftyp = box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16));
        QString path;
        if (kind == QLatin1String("complete")) {
            path = complete_mp4;
        } else if (kind == QLatin1String("killed")) {
            path = killed_mp4;
            QVERIFY(QFileInfo(path).size() > 0);
        } else if (kind == QLatin1String("cut")) {
            QFile full(complete_mp4);
            QVERIFY(full.open(QIODevice::ReadOnly));
            const QByteArray bytes = full.readAll();
            // The boxes of a finished file fill it exactly, so after this cut the last one claims
            // ten bytes more than the file holds.
            path = write(kind, bytes.left(bytes.size() - 10));
        } else if (kind == QLatin1String("missing")) {
            path = scratch.filePath(QStringLiteral("does-not-exist.mp4"));
        } else if (kind == QLatin1String("empty")) {
            path = write(kind, {});
        } else if (kind == QLatin1String("text")) {
            // The first four characters, "[lib", read as a size give about 1.5 billion bytes, far
            // beyond the end of this short text. The word "moov" further on must not be found by a
            // plain search for it.
            path = write(kind, "[libx264 @ 0x1] frame I:1 Avg QP:20.00 size: 1234\nmoov moov\n");
        } else if (kind == QLatin1String("nested")) {
            // The inner "moov" is payload of the "free" box and is stepped over with it.
            path = write(kind, ftyp + box("free", box("moov", QByteArray(8, 'x'))));
        } else if (kind == QLatin1String("large")) {
            // A 32-bit size of 1 says that the real size follows the type as 64 bits. The header
            // is then 16 bytes long, and with 100 bytes of payload the box takes 116; the "moov"
            // behind it is found at byte 24 + 116 = 140 only if the long size is used.
            QByteArray large(16, '\0');
            qToBigEndian<quint32>(1, large.data());
            memcpy(large.data() + 4, "mdat", 4);
            qToBigEndian<quint64>(16 + 100, large.data() + 8);
            path =
                write(kind, ftyp + large + QByteArray(100, 'v') + box("moov", QByteArray(20, 'm')));
        } else if (kind == QLatin1String("tail")) {
            // The size field is left at 0, which means that the box runs to the end of the file.
            // The 32 bytes after the header belong to it, and the box counts as whole.
            QByteArray open_ended(8, '\0');
            memcpy(open_ended.data() + 4, "moov", 4);
            path = write(kind, ftyp + open_ended + QByteArray(32, 'm'));
        } else if (kind == QLatin1String("tiny")) {
            // A size of 4 cannot even cover the 8-byte header, so there is no sound place to step
            // to. The answer is "not complete", although a proper "moov" follows.
            QByteArray bad(8, '\0');
            qToBigEndian<quint32>(4, bad.data());
            memcpy(bad.data() + 4, "free", 4);
            path = write(kind, ftyp + bad + box("moov", {}));
        }
        QVERIFY(!path.isEmpty());
        const Mp4Facts facts = orvimet::inspect_mp4(path);
        QCOMPARE(facts.complete, complete);
        // A file cut short or damaged is read without a failure: it is what it is.
        QVERIFY(!facts.unreadable);
    }

    // One read or seek failing anywhere on the way through a real recording's boxes (the top
    // level, moov, each trak, mdia, the handler's type): the answer is "cannot tell", never
    // "complete without video", which would remove the recording as empty.
    void inspect_mp4_failing_reads_data() {
        // Runs inspect_mp4 once without a fault to count its reads and seeks, then adds one row
        // per call to fail: a run with N reads gives the rows 0 to N-1. The rows follow the parser
        // by themselves when it comes to read more or less.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("at");
        for (const QString &path : {sound_first_mp4, video_first_mp4}) {
            FlakyFile clean(path);
            QVERIFY(clean.open_for_reading());
            const Mp4Facts facts = inspect_mp4(clean);
            QVERIFY(facts.complete && facts.has_video && !facts.unreadable);
            // Guards the rows below: a parser that stopped early would give few of them, and the
            // test would pass while checking little.
            QVERIFY(clean.reads() > 8); // down into both tracks
            const QString name = QFileInfo(path).baseName();
            for (int i = 0; i < clean.reads(); ++i)
                QTest::addRow("%s: read %d at byte %lld", qPrintable(name), i,
                              clean.read_offsets.at(i))
                    << path << int(FlakyFile::Fault::Read) << i;
            // Seeks get rows of their own, as an error there is a different path from a failed
            // read.
            for (int i = 0; i < clean.seeks(); ++i)
                QTest::addRow("%s: seek %d", qPrintable(name), i)
                    << path << int(FlakyFile::Fault::Seek) << i;
        }
    }
    void inspect_mp4_failing_reads() {
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(int, at);
        FlakyFile flaky(path, FlakyFile::Fault(fault), at);
        QVERIFY(flaky.open_for_reading());
        const Mp4Facts facts = inspect_mp4(flaky);
        // Checked first and with its own message, as this is the answer that would cost the user
        // the recording. The checks below are stricter: a failure clears both facts, even when the
        // video track had been seen before it.
        QVERIFY2(!(facts.complete && !facts.has_video), "read as a finished file without video");
        QVERIFY(facts.unreadable);
        QVERIFY(!facts.complete && !facts.has_video);
        // What the stop path makes of it: the file is kept and said to be unreadable.
        QCOMPARE(int(orvimet::judge_recording(0, true, QFileInfo(path).size(), facts)),
                 int(Verdict::Unreadable));
        // Both judges must agree, since the end of a session takes the second one. An exit code of
        // 0 after a stop does not turn an unreadable file into a saved one above either.
        QCOMPARE(int(orvimet::judge_session_end(QFileInfo(path).size(), facts)),
                 int(Verdict::Unreadable));
    }

    // Files made of tiny boxes: an answer comes without walking all of them. A moov found only
    // after thousands of boxes, or holding thousands before its track, is not one of FFmpeg's
    // recordings, and is not taken for an empty one either (that would be removed). A moov at
    // the front is found however much follows it.
    void inspect_mp4_hostile_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("video");
        QTest::newRow("a million boxes, then moov") << "boxes moov" << false << false;
        QTest::newRow("moov, then a million boxes") << "moov boxes" << true << true;
        QTest::newRow("a million boxes inside moov") << "moov(boxes)" << false << false;
    }
    // None of the three layouts has an "mdat" box: the answers come from the structure of "moov"
    // alone, not from the media it points to.
    void inspect_mp4_hostile() {
        QFETCH(QString, layout);
        QFETCH(bool, complete);
        QFETCH(bool, video);
        QFile full(complete_mp4);
        QVERIFY(full.open(QIODevice::ReadOnly));
        const QByteArray real = full.readAll();
        // The real file's own moov, with its video track.
        QByteArray moov;
        // Walks the top-level boxes of the real file; the condition keeps the 8-byte header inside
        // the data. A size below 8 ends the walk, as 0 would repeat the same position for ever and
        // 1 announces a 64-bit size that is not read here. If that hid the "moov", the check after
        // the loop would tell.
        for (qsizetype pos = 0; pos + 8 <= real.size();) {
            const quint32 size = qFromBigEndian<quint32>(real.constData() + pos);
            if (size < 8)
                break;
            if (real.mid(pos + 4, 4) == "moov")
                moov = real.mid(pos, size);
            pos += size;
        }
        QVERIFY(!moov.isEmpty());
        const QByteArray ftyp = box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16));
        // 1048576 boxes of 8 bytes, 8388608 bytes in all: small on the disk, but a million steps
        // for a parser without a limit.
        const QByteArray many = box("free", {}).repeated(1 << 20); // 8 MB of 8-byte boxes
        QByteArray bytes;
        // In the last layout the old 8-byte header of "moov" is taken off with mid(8) and box()
        // writes a new one, whose size covers the small boxes too. The structure stays valid, so
        // it is the number of boxes that gets the file refused and not a wrong size.
        if (layout == QLatin1String("boxes moov"))
            bytes = ftyp + many + moov;
        else if (layout == QLatin1String("moov boxes"))
            bytes = ftyp + moov + many;
        else
            bytes = ftyp + box("moov", many + moov.mid(8));
        const QString path = write(QStringLiteral("hostile"), bytes);
        QVERIFY(!path.isEmpty());
        const Mp4Facts facts = inspect_mp4(path);
        QCOMPARE(facts.complete, complete);
        QCOMPARE(facts.has_video, video);
    }

    // Zero stands for "no recording there", for a missing path as for a folder, so a caller needs
    // no separate check for existence.
    void output_file_size() {
        QCOMPARE(orvimet::output_file_size(scratch.filePath(QStringLiteral("nothing.mp4"))), 0);
        QCOMPARE(orvimet::output_file_size(scratch.path()), 0); // a folder is no recording
        const QString path = write(QStringLiteral("seven"), "1234567");
        QCOMPARE(orvimet::output_file_size(path), 7);
    }

    // The rows follow a few rules. Bytes without an index are Incomplete, whatever the exit code.
    // With no bytes, exit 0 gives NoRecordingLeft and any other code Failed. A complete file is
    // Saved if it has video and FFmpeg either returned 0 or was asked to stop; a non-zero code
    // nobody asked for makes it Failed. A complete file without video is NothingRecorded after a
    // stop.
    void judge_recording_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("moov");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("verdict");
        const int saved = int(Verdict::Saved);
        const int nothing = int(Verdict::NothingRecorded);
        const int no_file = int(Verdict::NoRecordingLeft);
        const int failed = int(Verdict::Failed);
        const int incomplete = int(Verdict::Incomplete);
        QTest::newRow("clean stop") << 0 << true << qint64(5000) << true << true << saved;
        QTest::newRow("ended by itself with 0")
            << 0 << false << qint64(5000) << true << true << saved;
        // Windows' taskkill /f ends FFmpeg with 0 before it writes the index: no recording.
        QTest::newRow("exit 0, ended from outside without an index")
            << 0 << false << qint64(48) << false << false << incomplete;
        QTest::newRow("exit 0, not an MP4 we can read")
            << 0 << false << qint64(5000) << false << false << incomplete;
        QTest::newRow("exit 0 after the stop, no index")
            << 0 << true << qint64(5000) << false << false << incomplete;
        QTest::newRow("exit 0 but no file") << 0 << false << qint64(0) << false << false << no_file;
        QTest::newRow("exit 0 after stop, no file (folder removed)")
            << 0 << true << qint64(0) << false << false << no_file;
        QTest::newRow("stopped before the first frame")
            << 0 << true << qint64(262) << true << false << nothing;
        QTest::newRow("stopped before the first frame, killed")
            << 9 << true << qint64(262) << true << false << nothing;
        // Nobody asked for the stop, so a file without a frame is not explained by stopping early:
        // the same 262 bytes that give NothingRecorded after a stop count here as no recording
        // left.
        QTest::newRow("exit 0 by itself without a frame")
            << 0 << false << qint64(262) << true << false << no_file;
        // After a requested stop a non-zero code says little, and the file decides. The row
        // "crashed unasked, complete-looking file" has the same facts without the request and is
        // Failed.
        QTest::newRow("stopped, non-zero, complete MP4")
            << 255 << true << qint64(5000) << true << true << saved;
        QTest::newRow("killed after stop, no moov")
            << 9 << true << qint64(5000) << false << false << incomplete;
        QTest::newRow("crashed unasked, no moov")
            << 11 << false << qint64(5000) << false << false << incomplete;
        QTest::newRow("stopped, non-zero, empty")
            << 1 << true << qint64(0) << false << false << failed;
        QTest::newRow("crashed unasked, complete-looking file")
            << 11 << false << qint64(5000) << true << true << failed;
        QTest::newRow("crashed unasked, trackless file")
            << 11 << false << qint64(262) << true << false << failed;
        QTest::newRow("failed to start") << -1 << false << qint64(0) << false << false << failed;
    }
    void judge_recording() {
        QFETCH(int, exit_code);
        QFETCH(bool, stopping);
        QFETCH(qint64, size);
        QFETCH(bool, moov);
        QFETCH(bool, video);
        QFETCH(int, verdict);
        // The two values set `complete` and `has_video`, in that order. Files that cannot be read
        // are judged in inspect_mp4_failing_reads.
        const Mp4Facts mp4{moov, video};
        QCOMPARE(int(orvimet::judge_recording(exit_code, stopping, size, mp4)), verdict);
    }

    // While the session ends the file alone decides: FFmpeg may have been ended by Windows
    // (exit code 255 after finishing the file on its console's end-of-session event) or by us.
    void judge_session_end_data() {
        // No columns for the exit code or the stop, because the judge takes neither. So a size of
        // 0 is Failed here in any case, while judge_recording tells exit 0 apart.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("moov");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("verdict");
        const int saved = int(Verdict::Saved);
        QTest::newRow("complete with video") << qint64(5000) << true << true << saved;
        QTest::newRow("complete, no frame yet")
            << qint64(262) << true << false << int(Verdict::NothingRecorded);
        QTest::newRow("cut before the index")
            << qint64(5000) << false << false << int(Verdict::Incomplete);
        QTest::newRow("48 bytes without an index")
            << qint64(48) << false << false << int(Verdict::Incomplete);
        QTest::newRow("no file") << qint64(0) << false << false << int(Verdict::Failed);
    }
    void judge_session_end() {
        QFETCH(qint64, size);
        QFETCH(bool, moov);
        QFETCH(bool, video);
        QFETCH(int, verdict);
        QCOMPARE(int(orvimet::judge_session_end(size, Mp4Facts{moov, video})), verdict);
    }

    // Real files: a recording has a video track; FFmpeg stopped before its first frame, or a
    // track of sound alone, has none; a handler box outside a track does not count.
    void inspect_mp4_video() {
        // No frames are encoded, yet FFmpeg ends normally and writes its index: the file is
        // complete and has no track, which is what NothingRecorded is about.
        const QString trackless = scratch.filePath(QStringLiteral("trackless.mp4"));
        QProcess none;
        none.start(ffmpeg, {"-hide_banner", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=320x240:rate=15", "-frames:v", "0", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", trackless});
        QVERIFY(none.waitForFinished(30000));
        QCOMPARE(none.exitCode(), 0);
        const QString sound = scratch.filePath(QStringLiteral("sound.mp4"));
        QProcess audio;
        audio.start(ffmpeg, {"-hide_banner", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=0.5", "-c:a", "aac", sound});
        QVERIFY(audio.waitForFinished(30000));
        QCOMPARE(audio.exitCode(), 0);

        const Mp4Facts full = inspect_mp4(complete_mp4);
        QVERIFY(full.complete && full.has_video);
        const Mp4Facts empty = inspect_mp4(trackless);
        QVERIFY(empty.complete && !empty.has_video);
        // The file is little more than headers, which shows that no picture data slipped in.
        QVERIFY(QFileInfo(trackless).size() < 1000);
        const Mp4Facts only_sound = inspect_mp4(sound);
        QVERIFY(only_sound.complete && !only_sound.has_video);
        const Mp4Facts killed = inspect_mp4(killed_mp4);
        QVERIFY(!killed.complete && !killed.has_video);
    }

    void failure_tail() {
        // Twelve lines of a long log, the last one endless: bounded, its end (the cause) kept,
        // and breakable for the box's label.
        QStringList log;
        for (int i = 0; i < 20; ++i)
            log << QStringLiteral("line %1").arg(i);
        log << QString(50000, QLatin1Char('x')) + QStringLiteral(" Error: disk full");
        const QString tail = orvimet::failure_tail(log.join(QLatin1Char('\n')), 12);
        const QStringList lines = tail.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.first(), QStringLiteral("line 9"));
        QVERIFY(lines.last().endsWith(QStringLiteral(" Error: disk full")));
        QVERIFY(lines.last().startsWith(QStringLiteral("…")));
        // The places to wrap are zero-width spaces (U+200B) put into the line. They do not count
        // towards the limit, so they are taken out before measuring; the leading "…" does count.
        QString plain = lines.last();
        plain.remove(QChar(0x200B));
        QCOMPARE(plain.size(), FAILURE_LINE_CHARS);
        // No run of more than 80 characters without a place to wrap.
        int run = 0;
        // Counts the characters since the last space or zero-width space. A run of 80 passes, the
        // 81st character without a break fails.
        for (const QChar c : lines.last()) {
            run = (c.isSpace() || c == QChar(0x200B)) ? 0 : run + 1;
            QVERIFY(run <= 80);
        }
        // Short lines pass unchanged.
        QCOMPARE(orvimet::failure_tail(QStringLiteral("a b\nc"), 12), QStringLiteral("a b\nc"));
    }

    void bounded_paragraph() {
        QCOMPARE(orvimet::bounded_paragraph(QStringLiteral("short")), QStringLiteral("short"));
        // Exactly at the limit nothing is cut; a "…" here would mean the comparison is off by one.
        const QString exact(LOG_PARAGRAPH_CHARS, QLatin1Char('e'));
        QCOMPARE(orvimet::bounded_paragraph(exact), exact);
        const QString cut =
            orvimet::bounded_paragraph(QString(100000, QLatin1Char('x')) + QStringLiteral("end"));
        // The mark for the cut part is included in the limit, so the text after it is one
        // character shorter than the limit, and it is the end of the paragraph that stays.
        QCOMPARE(cut.size(), LOG_PARAGRAPH_CHARS);
        QVERIFY(cut.startsWith(QStringLiteral("…x")));
        QVERIFY(cut.endsWith(QStringLiteral("xend")));
    }

    // A retry needs four things at once: a non-zero exit code, no stop asked for, less than 5000
    // ms since the launch, and a retry command line at hand. Most rows that expect no retry break
    // one of them; 4999 and 5000 ms mark the limit.
    void wants_gdi_retry_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<qint64>("ms"); // -1: never launched
        QTest::addColumn<bool>("retry_line");
        QTest::addColumn<bool>("retry");
        QTest::newRow("fails at once") << 1 << false << qint64(0) << true << true;
        QTest::newRow("fails at 4.9 s") << 1 << false << qint64(4900) << true << true;
        QTest::newRow("fails at 4.999 s") << 1 << false << qint64(4999) << true << true;
        QTest::newRow("fails at 5.0 s") << 1 << false << qint64(5000) << true << false;
        QTest::newRow("fails later") << 1 << false << qint64(60000) << true << false;
        // A process that could not start reports -1 and still has a launch time, so it is retried.
        // The row "never launched" has no time at all and is not.
        QTest::newRow("cannot start") << -1 << false << qint64(3) << true << true;
        QTest::newRow("exit 0") << 0 << false << qint64(100) << true << false;
        QTest::newRow("stop was asked") << 1 << true << qint64(3000) << true << false;
        QTest::newRow("GDI run, nothing to retry") << 1 << false << qint64(100) << false << false;
        QTest::newRow("never launched") << 1 << false << qint64(-1) << true << false;
    }
    void wants_gdi_retry() {
        QFETCH(int, exit_code);
        QFETCH(bool, stopping);
        QFETCH(qint64, ms);
        QFETCH(bool, retry_line);
        QFETCH(bool, retry);
        // The table cannot hold a missing time, so -1 stands for it and becomes an empty optional
        // here.
        const std::optional<qint64> since = ms < 0 ? std::nullopt : std::optional<qint64>(ms);
        QCOMPARE(orvimet::wants_gdi_retry(exit_code, stopping, since, retry_line), retry);
    }

    // Fewer lines than asked for come back whole, and blank lines count as lines instead of being
    // dropped.
    void last_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tail");
        QTest::newRow("four of twelve") << "a\nb\nc\nd" << 12 << "a\nb\nc\nd";
        QTest::newRow("empty") << "" << 12 << "";
        QTest::newRow("cut to the last") << "1\n2\n3\n4\n5" << 3 << "3\n4\n5";
        QTest::newRow("inner blank lines stay") << "1\n\n3" << 12 << "1\n\n3";
    }
    void last_lines() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, tail);
        QCOMPARE(orvimet::last_lines(text, count), tail);
    }

    // The result is an error text, and an empty one means success. The first path needs several
    // levels made at once, with a space and a letter outside ASCII in their names.
    void create_output_folder() {
        QTemporaryDir dir;
        const QString nested = dir.filePath(QStringLiteral("a/b c/ď"));
        QCOMPARE(orvimet::create_output_folder(nested), QString());
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(orvimet::create_output_folder(nested), QString()); // existing is fine

        // A file stands where the folder should be. The message has to name the path, so that the
        // user can see which setting is wrong.
        const QString file = write(QStringLiteral("a-file"), "x");
        const QString on_file = orvimet::create_output_folder(file);
        QVERIFY2(on_file.contains(file), qPrintable(on_file));
        QVERIFY(on_file.size() > file.size() + 4); // carries the system's reason too

        // A parent that is a file cannot hold a folder. The message names the path that was asked
        // for, not the parent.
        const QString below_file = file + QStringLiteral("/sub");
        const QString under = orvimet::create_output_folder(below_file);
        QVERIFY2(under.contains(below_file), qPrintable(under));
        QVERIFY(!QFileInfo::exists(below_file));
    }
};

// Starts a QCoreApplication without a GUI, so these tests need no display, unlike those with a
// window.
QTEST_GUILESS_MAIN(TestRecordingOutcome)
#include "tst_recording_outcome.moc"
