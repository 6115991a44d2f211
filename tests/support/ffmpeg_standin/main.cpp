// FFmpeg stand-in for the tests: answers like a Windows FFmpeg where Debian's cannot and hands
// every other call to the real ffmpeg. README.md lists the environment variables it reads.
#include "listings.h"
#include "translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace standin;

namespace {

// An unset variable and one set to nothing both come back as empty text here; where the difference
// matters, callers ask qEnvironmentVariableIsSet instead.
QString env(const char *name) {
    return qEnvironmentVariable(name);
}

// Empty parts are dropped, so an unset variable gives an empty list and not a list with one empty
// name. Entries are not trimmed.
QStringList env_list(const char *name) {
    return env(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Flushes on each call because a run may end in abort() or execvp(), and both discard whatever is
// still in the stdio buffers.
void write_to(FILE *stream, const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void say(const QString &text) {
    write_to(stderr, text.toUtf8());
}

// msleep takes an unsigned number, so a negative delay must be stopped here or it would become an
// enormous one.
void sleep_ms(int ms) {
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

// "\n", "\r", "\t", "\\" and "\xHH" in the text become the bytes they name.
QByteArray unescape(const QString &text) {
    // Works on UTF-8 bytes, not characters, so "\xHH" can produce a byte that is not valid text by
    // itself.
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // A backslash that is the last byte has nothing to escape and is copied as it is.
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < in.size()) {
            // For "\x41", i stands on the "x" at 1 and the digits are at 2 and 3, so i + 2 must be
            // below the size. The two digits become the byte 0x41 and i moves to the last of them.
            // Digits that are not hexadecimal give a zero byte.
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// Gathers the simulated machine once per run, so that the probe, encoder and recording answers in
// main() all describe the same outputs, encoders and devices.
Machine machine_from_env() {
    Machine machine;
    machine.display = env("DISPLAY").isEmpty() ? QStringLiteral(":0") : env("DISPLAY");
    // Set but empty means "known to have no outputs", and every ddagrab index then fails. Unset
    // means that nothing is known, and indexes are not checked at all.
    machine.dxgi_known = qEnvironmentVariableIsSet("STANDIN_DXGI");
    for (const QString &size : env_list("STANDIN_DXGI")) {
        const QStringList wh = size.trimmed().split(QLatin1Char('x'));
        // An entry without exactly one "x" is skipped and later outputs move down:
        // "1920x1080,bad,1280x720" makes 1280x720 output 1, not 2.
        if (wh.size() == 2)
            machine.dxgi_outputs << QSize(wh[0].toInt(), wh[1].toInt());
    }
    machine.dda_fails = env("STANDIN_DDA_FAIL") == QLatin1String("1");
    machine.failing_encoders = env_list("STANDIN_ENCODERS_FAIL");
    machine.extra_encoders = env_list("STANDIN_ENCODERS");
    // Separated by "|" and not by a comma, so a device name may contain commas.
    machine.missing_devices =
        env("STANDIN_DSHOW_MISSING").split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return machine;
}

// Canonical paths see through symbolic links, so a link to this program counts as this program. A
// file that does not exist has an empty canonical path and equals nothing.
bool same_file(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The real ffmpeg: STANDIN_REAL_FFMPEG, else Debian's, else the first on PATH that is not us.
QString real_ffmpeg() {
    // An explicit setting is taken without comparing it with this program; the STANDIN_FORWARDED
    // check in exec_real() ends the loop if it does lead back here.
    if (!env("STANDIN_REAL_FFMPEG").isEmpty())
        return env("STANDIN_REAL_FFMPEG");
    const QString self = QCoreApplication::applicationFilePath();
    const QString debian = QStringLiteral("/usr/bin/ffmpeg");
    if (QFileInfo(debian).isExecutable() && !same_file(debian, self))
        return debian;
    for (const QString &dir : env("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
#ifdef Q_OS_WIN
        const QString candidate = QDir(dir).filePath(QStringLiteral("ffmpeg.exe"));
#else
        const QString candidate = QDir(dir).filePath(QStringLiteral("ffmpeg"));
#endif
        if (QFileInfo(candidate).isExecutable() && !same_file(candidate, self))
            return candidate;
    }
    return QStringLiteral("ffmpeg");
}

void log_invocation(const QStringList &args, const QStringList *ran) {
    const QString path = env("STANDIN_LOG");
    if (path.isEmpty())
        return;
    QJsonObject line{{QStringLiteral("args"), QJsonArray::fromStringList(args)},
                     {QStringLiteral("pid"), QCoreApplication::applicationPid()}};
    if (ran)
        line.insert(QStringLiteral("ran"), QJsonArray::fromStringList(*ran));
    // The program asks several probes side by side. Windows has no atomic append (Qt seeks to
    // the end, then writes), so two stand-ins could write over each other's line: they take turns.
    QLockFile turn(path + QStringLiteral(".lock"));
    // Waits at most 30 s for its turn; after that the line is written anyway.
    turn.tryLock(30000);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

// Becomes the real ffmpeg with `args`, so its stdin ("q"), output and exit code are ours.
[[noreturn]] void exec_real(const QStringList &args) {
    const QString program = real_ffmpeg();
    // A dry run comes before the loop check and starts nothing: it prints the arguments, after
    // translation, as one JSON line.
    if (env("STANDIN_DRY_RUN") == QLatin1String("1")) {
        write_to(
            stdout,
            "standin-dry-run " +
                QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact) +
                '\n');
        std::exit(0);
    }
    // A stand-in that reaches itself through PATH would loop forever.
    if (qEnvironmentVariableIsSet("STANDIN_FORWARDED")) {
        say(QStringLiteral(
            "ffmpeg-standin: the real ffmpeg is a stand-in too; set STANDIN_REAL_FFMPEG\n"));
        std::exit(127);
    }
    qputenv("STANDIN_FORWARDED", "1");
#ifdef Q_OS_UNIX
    // argv will point into these byte arrays, so they are all stored first and must stay alive and
    // unchanged until execvp().
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    // Returns only on failure. On success the process id stays the same, so the "pid" in the log
    // is also that of the real ffmpeg.
    execvp(argv[0], argv.data());
    say(QStringLiteral("ffmpeg-standin: cannot run %1\n").arg(program));
    std::exit(127);
#else
    // Here the process is not replaced: the real ffmpeg runs as a child on the same three streams,
    // and this process waits without limit to pass on its exit code, or 1 if it crashed.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(program, args);
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1))
        std::exit(127);
    std::exit(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1);
#endif
}

[[noreturn]] void answer(const QString &err_text, int code) {
    say(err_text);
    std::exit(code);
}

// Takes the first occurrence; the result is empty when the option is absent or is the last
// argument.
QString arg_after(const QStringList &args, const QString &option) {
    const qsizetype i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

bool is_dshow_listing(const QStringList &args) {
    return arg_after(args, QStringLiteral("-list_devices")) == QLatin1String("true") &&
           arg_after(args, QStringLiteral("-f")) == QLatin1String("dshow");
}

// The ddagrab input of a probe run ("-f null -" output), or empty text.
QString dxgi_probe_source(const QStringList &args) {
    // Only a run whose last argument is "-" counts as a probe. A ddagrab recording to a file gives
    // empty text here and goes on to translate_recording().
    const QString input = arg_after(args, QStringLiteral("-i"));
    if (!input.startsWith(QLatin1String("ddagrab=")) || args.isEmpty() ||
        args.last() != QLatin1String("-"))
        return {};
    return input;
}

// The form is "flood:<bytes>[:err|out|<other>]". Without a target it writes to stderr; any word
// besides "err" and "out" writes the full amount to both streams.
void flood(const QString &spec) {
    const QStringList parts = spec.split(QLatin1Char(':'));
    const qint64 bytes = parts.value(1).toLongLong();
    const QString where = parts.value(2, QStringLiteral("err"));
    QByteArray chunk;
    for (int i = 0; chunk.size() < 64 * 1024; ++i)
        chunk += QByteArray("[flood @ 0000000000000000] frame=") + QByteArray::number(i) +
                 " fps= 30 q=23.0 size=     512kB time=00:00:01.00 bitrate=4194.3kbits/s\n";
    // The last piece is cut to what remains, so a stream gets exactly the bytes asked for, even if
    // that ends in the middle of a line.
    for (qint64 done = 0; done < bytes; done += chunk.size()) {
        const QByteArray piece = chunk.left(qMin<qint64>(chunk.size(), bytes - done));
        if (where != QLatin1String("out"))
            write_to(stderr, piece);
        if (where != QLatin1String("err"))
            write_to(stdout, piece);
    }
}

// "meet:<dir>:<n>": this run waits until n runs have arrived in <dir>, so it proves that they
// all run at the same time. Alone after 10 s (less than any probe waits), it fails the way a
// broken FFmpeg does.
void meet(const QString &mode) {
    // The directory is everything between the first and the last colon, so it may contain colons:
    // "meet:C:/tmp/x:3" gives "C:/tmp/x" and 3.
    const QString dir = mode.section(QLatin1Char(':'), 1, -2);
    const int wanted = mode.section(QLatin1Char(':'), -1).toInt();
    QDir().mkpath(dir);
    // One file per process id, left in place when the run goes on, so slower runs still count it.
    // Marks from an earlier meeting would count too, so each meeting needs a fresh directory.
    QFile mark(QDir(dir).filePath(QString::number(QCoreApplication::applicationPid())));
    mark.open(QIODevice::WriteOnly);
    mark.close();
    qsizetype arrived = 0;
    for (int waited = 0; waited < 10000; waited += 10) {
        arrived = QDir(dir).entryList(QDir::Files).size();
        if (arrived >= wanted)
            return;
        sleep_ms(10);
    }
    say(QStringLiteral("ffmpeg-standin: met %1 of %2 runs\nConversion failed!\n")
            .arg(arrived)
            .arg(wanted));
    std::exit(1);
}

// Fault modes that end the run here; the others only add output before the normal answer.
void apply_mode(const QString &mode, int delay_ms) {
    if (mode == QLatin1String("hang")) {
#ifdef Q_OS_UNIX
        // With both signals ignored, a polite request to stop has no effect and the parent has to
        // kill the process.
        std::signal(SIGTERM, SIG_IGN);
        std::signal(SIGINT, SIG_IGN);
#endif
        for (;;)
            QThread::sleep(3600);
    }
    // abort() ends the run by a signal or abnormal exit, which a parent can tell from an ordinary
    // error code.
    if (mode == QLatin1String("crash")) {
        sleep_ms(delay_ms);
        std::abort();
    }
    if (mode == QLatin1String("print")) {
        sleep_ms(delay_ms);
        write_to(stdout, unescape(env("STANDIN_STDOUT")));
        write_to(stderr, unescape(env("STANDIN_STDERR")));
        std::exit(env("STANDIN_EXIT").toInt());
    }
    // "exit:3:500" waits 500 ms and exits with 3. The wait comes from the mode itself, not from
    // `delay_ms`; a missing part counts as 0.
    if (mode.startsWith(QLatin1String("exit:"))) {
        const QStringList parts = mode.split(QLatin1Char(':'));
        sleep_ms(parts.value(2).toInt());
        say(QStringLiteral("ffmpeg-standin: exiting with code %1\n").arg(parts.value(1)));
        std::exit(parts.value(1).toInt());
    }
    if (mode.startsWith(QLatin1String("meet:")))
        meet(mode);
    if (mode == QLatin1String("garbage"))
        write_to(stderr, QByteArray("garbage \xff\xfe \xc3\x28 \xe2\x82 \xed\xa0\x80 end\n"));
    if (mode.startsWith(QLatin1String("flood:")))
        flood(mode);
    // Reached without a mode as well, so the delay also applies to normal answers.
    sleep_ms(delay_ms);
}

} // namespace

int main(int argc, char *argv[]) {
#ifdef Q_OS_WIN
    // Bytes go out as they are; text mode would turn every "\n" into "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const Machine machine = machine_from_env();

    // STANDIN_MODE_MATCH limits the fault mode to runs with an argument containing that text
    // (or one of several, separated by "|").
    QString mode = env("STANDIN_MODE");
    const QString match = env("STANDIN_MODE_MATCH");
    if (!match.isEmpty()) {
        // Joined with newlines, so a text without one cannot match across the border of two
        // arguments.
        const QString joined = args.join(QLatin1Char('\n'));
        bool matched = false;
        for (const QString &text : match.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            matched = matched || joined.contains(text);
        if (!matched)
            mode.clear();
    }

    if (is_dshow_listing(args) && qEnvironmentVariableIsSet("STANDIN_DSHOW")) {
        log_invocation(args, nullptr);
        apply_mode(mode, env("STANDIN_DELAY_MS").toInt());
        // A value that is no known layout is taken as the path of a file, whose bytes go to stderr
        // unchanged. The exit code is 1 in either case.
        const QString kind = env("STANDIN_DSHOW");
        QString listing = dshow_listing(kind);
        if (listing.isEmpty()) {
            QFile file(kind);
            if (file.open(QIODevice::ReadOnly))
                write_to(stderr, file.readAll());
            std::exit(1);
        }
        answer(listing, 1);
    }

    const QString dxgi = dxgi_probe_source(args);
    if (!dxgi.isEmpty() && machine.dxgi_known) {
        log_invocation(args, nullptr);
        apply_mode(mode, env("STANDIN_DELAY_MS").toInt());
        // "ddagrab=output_idx=1:framerate=5" is cut to "1:framerate=5" and then to "1". Without
        // output_idx the text is empty and the index 0.
        const int index =
            dxgi.section(QStringLiteral("output_idx="), 1).section(QLatin1Char(':'), 0, 0).toInt();
        if (machine.dda_fails || index < 0 || index >= machine.dxgi_outputs.size()) {
            const Failure failure = ddagrab_failure(dxgi, index, machine.dda_fails);
            answer(failure.text, failure.exit_code);
        }
        const QSize size = machine.dxgi_outputs[index];
        // The line about the opened output is a verbose one, so it appears only if the caller
        // asked for that level.
        const QString level = arg_after(args, QStringLiteral("-loglevel"));
        QString text;
        if (level == QLatin1String("verbose") || level == QLatin1String("debug"))
            text = dxgi_opened(index, size.width(), size.height());
        answer(text + QStringLiteral("Output #0, null, to 'pipe:':\n"), 0);
    }

    const QStringList only = env_list("STANDIN_ENCODERS_ONLY");
    if (args.contains(QStringLiteral("-encoders")) &&
        (!only.isEmpty() || !machine.extra_encoders.isEmpty())) {
        log_invocation(args, nullptr);
        apply_mode(mode, env("STANDIN_DELAY_MS").toInt());
        if (!only.isEmpty()) {
            write_to(stdout, (encoders_header() + encoder_lines(only)).toUtf8());
            std::exit(0);
        }
        // Runs as a child instead of through exec_real(), because the extra encoder lines must
        // follow the real list on stdout. Its stderr is passed straight through.
        QProcess real;
        real.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        real.start(real_ffmpeg(), args);
        real.waitForFinished(-1);
        write_to(stdout,
                 real.readAllStandardOutput() + encoder_lines(machine.extra_encoders).toUtf8());
        std::exit(real.exitCode());
    }

    // Every other call comes this way. Arguments without inputs to rewrite or encoders to replace
    // come back as they were, so a plain query reaches the real ffmpeg unchanged.
    Translation translation = translate_recording(args, machine);
    if (!translation.failure.isEmpty()) {
        log_invocation(args, nullptr);
        apply_mode(mode, env("STANDIN_DELAY_MS").toInt());
        answer(translation.failure, translation.failure_code);
    }
    // "-nostdin" keeps the real ffmpeg from reading "q". It is added before logging, so the log
    // shows it under "ran".
    if (mode == QLatin1String("ignore-q"))
        translation.args.prepend(QStringLiteral("-nostdin"));
    log_invocation(args, &translation.args);
    apply_mode(mode, env("STANDIN_DELAY_MS").toInt());
    exec_real(translation.args);
}
