#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace orvimet {

// A fast-capture run that dies sooner than this after its launch gets one GDI retry.
inline constexpr qint64 QUICK_FAILURE_MS = 5000;

// Byte count as the status shows it: kB without decimals, MB with one, GB with two; halves go
// to the even digit and the separator is always ".", whatever the locale.
QString fmt_size(qint64 size);

// Elapsed whole seconds as H:MM:SS with at least two digits per field.
QString elapsed_text(qint64 seconds);

// "zaznam_2025-03-14_09-05-07.mp4" for that local time.
QString output_file_name(const QDateTime &now);

// Folder and file name joined by one separator; on Windows with backslashes only.
QString join_output_path(const QString &folder, const QString &name, bool windows);

// The output path for a recording started at `now`. An existing recording is never overwritten:
// when the plain name is taken, "_2", "_3", ... are tried before ".mp4". `taken` defaults to
// "a file or folder of that path exists".
QString unique_output_path(const QString &folder, const QDateTime &now, bool windows,
                           const std::function<bool(const QString &)> &taken = {});

// What the top-level boxes of an MP4 say about it.
struct Mp4Facts {
    // Intact up to and including a complete `moov` box. FFmpeg writes `moov` last, so a killed
    // FFmpeg leaves a file without one, which no player can open.
    bool complete = false;
    // That `moov` holds a video track. FFmpeg stopped before its first frame writes a complete
    // MP4 of a few hundred bytes without any track: a file, but no recording.
    bool has_video = false;
    // A read or seek failed on the way (a network share gone, a sector that cannot be read): the
    // two facts above say nothing then, and nothing may be concluded from them, least of all
    // that the file holds no video and can go.
    bool unreadable = false;
};
// Reads box headers only, up to the first `moov` and the first video track in it, and at most a
// few thousand of them: a file that needs more is none of FFmpeg's and gets neither fact.
Mp4Facts inspect_mp4(const QString &path);
// The same on a device open for reading and able to seek; its size() is taken as the file's.
Mp4Facts inspect_mp4(QIODevice &file);

// Size of the regular file at `path`; 0 when there is none.
qint64 output_file_size(const QString &path);

enum class Verdict {
    Saved,           // a recording is there: a complete MP4 with video
    NothingRecorded, // stopped before anything was recorded: as good as a cancel
    NoRecordingLeft, // FFmpeg said it succeeded, but left no file, an empty one or no video
    Incomplete,      // a file is there, but without its index: no player opens it
    Unreadable,      // a file is there, but reading it failed: kept, whatever it holds
    Failed,          // FFmpeg failed; its exit code says how
};
// The verdict on a finished run. Only a complete MP4 with video is saved, and only when FFmpeg
// reported success or was asked to stop; the exit code alone proves nothing, since an FFmpeg
// ended from outside can exit with 0 (Windows' taskkill /f does) having written no index.
Verdict judge_recording(int exit_code, bool stopping, qint64 file_size, const Mp4Facts &mp4);

// The verdict on a run that ended while the session ends. FFmpeg may have been ended by the
// system then rather than by us (on Windows its console hears of the end too, and FFmpeg finishes
// its file on its own and exits with 255), so its exit code says nothing: the file decides. A
// complete MP4 with video is a recording, one without any is as good as a cancel, a file without
// its index is incomplete, no file has failed. (No GDI retry either then: its "-y" would
// overwrite that file.)
Verdict judge_session_end(qint64 file_size, const Mp4Facts &mp4);

// Whether a finished run is a quick fast-capture failure that deserves the one GDI retry.
bool wants_gdi_retry(int exit_code, bool stopping, std::optional<qint64> ms_since_launch,
                     bool has_retry_line);

// The last `count` lines of a text, joined with line feeds.
QString last_lines(const QString &text, int count);

// What the failure box shows of the log: its last `count` lines, each cut to its last
// FAILURE_LINE_CHARS characters (the end holds the cause), with a break opportunity in every
// long run without spaces, so the box stays on the screen whatever FFmpeg printed.
inline constexpr int FAILURE_LINE_CHARS = 160;
QString failure_tail(const QString &log_text, int count);

// One paragraph of the log as kept: at most LOG_PARAGRAPH_CHARS characters, its end kept. An
// FFmpeg that prints megabytes without a line break must not fill memory or the log view.
inline constexpr int LOG_PARAGRAPH_CHARS = 2000;
QString bounded_paragraph(QString paragraph);

// Creates the folder and its missing parents. Empty text on success, else the system's
// description of the failure naming the path.
QString create_output_folder(const QString &folder);

} // namespace orvimet
