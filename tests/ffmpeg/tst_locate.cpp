// Where FFmpeg is looked for, and the normal form of the path handed back.
#include "app/records.h"
#include "ffmpeg/locate.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

// Checks the search for FFmpeg and the spelling of the path it returns, from pure string rules up
// to the real file system. The tests of normal_path and search_path pass the platform as a flag,
// so both rule sets run on either host; search_path also takes its file check as a callback, so no
// disk is touched there. The later tests put small files in a temporary folder and call
// find_ffmpeg_in with an explicit base folder and search path. The last test calls find_ffmpeg
// itself, which reads the process environment, so it changes PATH and puts it back. Table-driven
// tests get their rows from the function of the same name ending in _data.
class TestLocate : public QObject {
    Q_OBJECT

private slots:
    void normal_form_data();
    void normal_form();
    void search_path_rules_data();
    void search_path_rules();
    void candidates_data();
    void candidates();
    void link_to_file_counts();
    void find_ffmpeg_uses_program_dir_and_path();
};

void TestLocate::normal_form_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("windows mixed separators")
        << "C:/Tools//ffmpeg/./bin/ffmpeg.exe" << true << "C:\\Tools\\ffmpeg\\bin\\ffmpeg.exe";
    QTest::newRow("windows trailing separator")
        << "C:\\Tools\\ffmpeg\\" << true << "C:\\Tools\\ffmpeg";
    // Only the "." part is dropped. Folding "a\.." away as text could name another file when "a"
    // is a link, so ".." stays.
    QTest::newRow("windows dotdot kept")
        << "C:\\a\\..\\b\\.\\ffmpeg.exe" << true << "C:\\a\\..\\b\\ffmpeg.exe";
    QTest::newRow("windows relative") << "tools/./ffmpeg.exe" << true << "tools\\ffmpeg.exe";
    // A leading double separator starts a network path on Windows and must survive, while the
    // later double one shrinks to one. The POSIX row with "//usr" loses its leading double.
    QTest::newRow("windows UNC") << "//server/share//ffmpeg.exe" << true
                                 << "\\\\server\\share\\ffmpeg.exe";
    // The root keeps its separator: "C:" alone would mean the current folder of that drive.
    QTest::newRow("windows drive root") << "C:/" << true << "C:\\";
    QTest::newRow("posix repeated")
        << "/usr//local/./bin/ffmpeg" << false << "/usr/local/bin/ffmpeg";
    QTest::newRow("posix leading double") << "//usr/bin/ffmpeg" << false << "/usr/bin/ffmpeg";
    // On POSIX a backslash may be part of a file name, so turning it into a slash would name
    // another file.
    QTest::newRow("posix backslash is a character")
        << "/opt/a\\b/ffmpeg" << false << "/opt/a\\b/ffmpeg";
    QTest::newRow("posix relative dotdot") << "./../bin//ffmpeg" << false << "../bin/ffmpeg";
    QTest::newRow("posix trailing") << "/opt/ffmpeg/" << false << "/opt/ffmpeg";
    QTest::newRow("posix root") << "/" << false << "/";
    // Dropping every "." part would leave nothing here; the result must be "." and not an empty
    // string, which elsewhere means that nothing was found.
    QTest::newRow("only dot") << "./" << false << ".";
}

void TestLocate::normal_form() {
    QFETCH(QString, path);
    QFETCH(bool, windows);
    QFETCH(QString, expected);
    QCOMPARE(normal_path(path, windows), expected);
}

void TestLocate::search_path_rules_data() {
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("path_env");
    QTest::addColumn<QString>("pathext");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    // C:\Windows holds no match, so the search moves on to the second folder. There .COM misses
    // and .EXE hits before .BAT is reached, and the result carries the extension as PATHEXT spells
    // it.
    QTest::newRow("windows pathext order")
        << true << "C:\\Windows;C:\\ffmpeg\\bin"
        << ".COM;.EXE;.BAT"
        << QStringList{"C:\\ffmpeg\\bin\\ffmpeg.EXE", "C:\\ffmpeg\\bin\\ffmpeg.BAT"}
        << "C:\\ffmpeg\\bin\\ffmpeg.EXE";
    QTest::newRow("windows first directory wins")
        << true << "C:\\a\\;D:\\b"
        << ".EXE" << QStringList{"C:\\a\\ffmpeg.EXE", "D:\\b\\ffmpeg.EXE"} << "C:\\a\\ffmpeg.EXE";
    // The file exists under its bare name, yet only names with an extension from PATHEXT are asked
    // for.
    QTest::newRow("windows name without extension is not tried")
        << true << "C:\\a"
        << ".EXE" << QStringList{"C:\\a\\ffmpeg"} << "";
    // Splitting at colons would cut the drive letters off and D:\y would never be searched.
    QTest::newRow("windows colon is not a list separator")
        << true << "C:\\x;D:\\y"
        << ".EXE" << QStringList{"D:\\y\\ffmpeg.EXE"} << "D:\\y\\ffmpeg.EXE";
    // The files are listed in the opposite order to the search path, so the result can only come
    // from the order of the path.
    QTest::newRow("posix order") << false << "/usr/local/bin:/usr/bin"
                                 << "" << QStringList{"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"}
                                 << "/usr/local/bin/ffmpeg";
    // POSIX shells read an empty PATH entry as the working directory. The two files are what such
    // an entry would give, joined without or with a slash, and neither may be found.
    QTest::newRow("posix empty entry is not the working directory")
        << false << ":/opt"
        << "" << QStringList{"ffmpeg", "/ffmpeg"} << "";
    QTest::newRow("nothing") << false << "/a:/b"
                             << "" << QStringList{} << "";
}

void TestLocate::search_path_rules() {
    QFETCH(bool, windows);
    QFETCH(QString, path_env);
    QFETCH(QString, pathext);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    const QSet<QString> present(files.begin(), files.end());
    QStringList asked;
    // The callback plays the file system and records each question. It normalizes the path before
    // the lookup because an entry such as "C:\a\" may be joined with a doubled separator.
    const QString found = search_path("ffmpeg", windows, path_env, pathext, [&](const QString &p) {
        asked << p;
        return present.contains(normal_path(p, windows));
    });
    // In the rows without a hit this also requires that the normal form of an empty path stays
    // empty.
    QCOMPARE(normal_path(found, windows), expected);
    if (!found.isEmpty())
        QCOMPARE(asked.last(), found); // the search stops at the first hit
}

namespace {

// Creates the parent folders first, since opening a file for writing does not create them. The
// execute bit is added to the permissions the file already has, so that it passes for a program on
// POSIX.
void make_file(const QString &path, bool executable = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

void TestLocate::candidates_data() {
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("preferred"); // relative to the scratch folder; "" for none
    QTest::addColumn<QStringList>("files"); // relative to the scratch folder
    QTest::addColumn<QString>("expected");  // relative to the scratch folder; "" for none

    // base = app/, search path = path1/ and path2/
    // Only Windows' own file system can answer for the other system's executable rules.
    const QList<bool> systems = IS_WINDOWS ? QList<bool>{true} : QList<bool>{false, true};
    for (bool windows : systems) {
        const QString exe = windows ? "ffmpeg.exe" : "ffmpeg";
        const QString sfx = windows ? " (windows)" : " (posix)";
        // The preferred file has neither the usual name nor an extension, and is still taken as
        // given ahead of the program's own folder.
        QTest::newRow(qPrintable("preferred file wins" + sfx))
            << windows << "mine/ff" << QStringList{"mine/ff", "app/" + exe} << "mine/ff";
        // Creating the file inside "app" makes the preferred path an existing folder. Existing is
        // not enough: it must be a file, so the search goes on to the base folder.
        QTest::newRow(qPrintable("preferred directory skipped" + sfx))
            << windows << "app" << QStringList{"app/" + exe} << "app/" + exe;
        QTest::newRow(qPrintable("preferred missing skipped" + sfx))
            << windows << "nowhere/ffmpeg" << QStringList{"app/" + exe} << "app/" + exe;
        if (windows) // elsewhere app/ffmpeg cannot be the program and a folder at once
            QTest::newRow(qPrintable("base before subfolders" + sfx))
                << windows << "" << QStringList{"app/ffmpeg/" + exe, "app/" + exe} << "app/" + exe;
        // Together with the rows around it this fixes the order: app, app/ffmpeg, app/ffmpeg/bin,
        // then the search path.
        QTest::newRow(qPrintable("subfolder before bin" + sfx))
            << windows << "" << QStringList{"app/ffmpeg/bin/" + exe, "app/ffmpeg/" + exe}
            << "app/ffmpeg/" + exe;
        QTest::newRow(qPrintable("subfolder beats search path" + sfx))
            << windows << "" << QStringList{"path1/" + exe, "app/ffmpeg/bin/" + exe}
            << "app/ffmpeg/bin/" + exe;
        // No file is placed in path1, so that folder does not exist; the search must pass over it
        // and reach path2.
        QTest::newRow(qPrintable("only the search path" + sfx))
            << windows << "" << QStringList{"path2/" + exe} << "path2/" + exe;
        QTest::newRow(qPrintable("nothing anywhere" + sfx)) << windows << "" << QStringList{} << "";
    }
}

void TestLocate::candidates() {
    QFETCH(bool, windows);
    QFETCH(QString, preferred);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The base folder exists even in rows that put no file into it, so those rows test a missing
    // program and not a missing folder.
    QDir().mkpath(dir.filePath("app"));
    for (const QString &file : files)
        make_file(dir.filePath(file));
    const QString root = dir.path() + "/";
    const QString path_env =
        windows ? root + "path1;" + root + "path2" : root + "path1:" + root + "path2";

    // The result is compared exactly, so the extensions are given in lower case to match the
    // "ffmpeg.exe" the rows create.
    const QString found = find_ffmpeg_in(preferred.isEmpty() ? QString() : root + preferred,
                                         root + "app", windows, path_env, ".com;.exe");
    // The expected path gets the same normal form, because Windows rows return backslashes even
    // when they run on a POSIX host.
    const QString want = expected.isEmpty() ? QString() : normal_path(root + expected, windows);
    QCOMPARE(found, want);
}

void TestLocate::link_to_file_counts() {
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shell shortcuts on Windows, not file system links");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    make_file(dir.filePath("real/ffmpeg"));
    // QFile::link takes the existing target first and the new link second.
    QVERIFY(QFile::link(dir.filePath("real/ffmpeg"), dir.filePath("link")));
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("dirlink")));
    const QString app = dir.filePath("app");
    // A link to a file is taken and not resolved; a link to a directory is not a file.
    QCOMPARE(find_ffmpeg_in(dir.filePath("link"), app, false, "", ""), dir.filePath("link"));
    QCOMPARE(find_ffmpeg_in(dir.filePath("dirlink"), app, false, "", ""), QString());
    // The doubled slash and the "." go, but the linked folder stays in the path: the result is
    // dirlink/ffmpeg, not real/ffmpeg.
    QCOMPARE(find_ffmpeg_in(dir.path() + "//dirlink/./ffmpeg", app, false, "", ""),
             dir.filePath("dirlink/ffmpeg"));
}

void TestLocate::find_ffmpeg_uses_program_dir_and_path() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(IS_WINDOWS ? "bin/ffmpeg.exe" : "bin/ffmpeg");
    make_file(exe);
    // PATH belongs to the whole process, so it is saved here and restored before the first check;
    // a failing check returns at once and would otherwise leave it changed.
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath("bin")));
    const QString found = find_ffmpeg();
    // A preferred path that does not exist must fall back to the normal search, so this call has
    // to find the same file as the one above.
    const QString not_found = find_ffmpeg(dir.filePath("missing"));
    qputenv("PATH", QByteArray());
    // With PATH empty, a preferred path of one blank must count as none and leave nothing to find.
    const QString none = find_ffmpeg(" ");
    qputenv("PATH", old_path);
    // Windows spells the extension as PATHEXT does; its file names ignore case.
    const auto cs = IS_WINDOWS ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString want = normal_path(exe, IS_WINDOWS);
    QVERIFY2(found.compare(want, cs) == 0, qPrintable(found));
    QVERIFY2(not_found.compare(want, cs) == 0, qPrintable(not_found));
    QCOMPARE(none, QString());
}

QTEST_GUILESS_MAIN(TestLocate)
#include "tst_locate.moc"
