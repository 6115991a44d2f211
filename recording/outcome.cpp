#include "recording/outcome.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <filesystem>
#include <optional>
#include <system_error>

namespace orvimet {

namespace {

// size / 2^shift in units of 10^-decimals, rounded half to even. Done on integers because the
// quotient of a byte count by a power of two is exact, and printf-style rounding of it is not
// the same everywhere.
qint64 scaled_half_even(qint64 size, int shift, int decimals) {
    const qint64 divisor = qint64(1) << shift;
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 whole = size >> shift;
    const qint64 part = (size & (divisor - 1)) * scale; // below 2^30 * 100: no overflow
    qint64 units = whole * scale + part / divisor;
    const qint64 rest = part % divisor;
    if (2 * rest > divisor || (2 * rest == divisor && (units & 1)))
        ++units;
    return units;
}

QString fixed_point(qint64 units, int decimals) {
    if (decimals == 0)
        return QString::number(units);
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return QString::number(units / scale) + QLatin1Char('.') +
           QStringLiteral("%1").arg(units % scale, decimals, 10, QLatin1Char('0'));
}

std::filesystem::path native_path(const QString &path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString system_message(const std::error_code &ec) {
#ifdef Q_OS_WIN
    // The Windows message comes in the ANSI code page; the local 8-bit decoder matches it.
    return QString::fromLocal8Bit(ec.message()).trimmed();
#else
    return QString::fromStdString(ec.message()).trimmed();
#endif
}

} // namespace

QString fmt_size(qint64 size) {
    if (size < 0)
        size = 0;
    if (size < (qint64(1) << 20))
        return fixed_point(scaled_half_even(size, 10, 0), 0) + QStringLiteral(" kB");
    if (size < (qint64(1) << 30))
        return fixed_point(scaled_half_even(size, 20, 1), 1) + QStringLiteral(" MB");
    return fixed_point(scaled_half_even(size, 30, 2), 2) + QStringLiteral(" GB");
}

QString elapsed_text(qint64 seconds) {
    if (seconds < 0)
        seconds = 0;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds % 3600 / 60) + QLatin1Char(':') +
           two(seconds % 60);
}

QString output_file_name(const QDateTime &now) {
    return QStringLiteral("zaznam_") + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".mp4");
}

QString join_output_path(const QString &folder, const QString &name, bool windows) {
    QString base = folder;
    if (windows)
        base.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QChar sep = windows ? QLatin1Char('\\') : QLatin1Char('/');
    if (base.isEmpty() || base.endsWith(sep))
        return base + name;
    return base + sep + name;
}

QString unique_output_path(const QString &folder, const QDateTime &now, bool windows,
                           const std::function<bool(const QString &)> &taken) {
    const auto exists = [&](const QString &path) {
        return taken ? taken(path) : QFileInfo::exists(path);
    };
    const QString name = output_file_name(now);
    QString path = join_output_path(folder, name, windows);
    const QString stem = name.chopped(4); // without ".mp4"
    for (int n = 2; exists(path) && n < 100000; ++n)
        path = join_output_path(
            folder, stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".mp4"), windows);
    return path;
}

namespace {

// The most box headers one look at a file reads. FFmpeg's MP4 has a handful on each level (ftyp,
// free, mdat, moov at the top); a file that needs thousands is not one of its recordings, and
// telling so must not cost the GUI thread seconds or memory however the file is made.
constexpr int MAX_BOXES = 4096;

struct Box {
    QByteArray type;
    qint64 offset = 0; // of the payload
    qint64 size = 0;   // of the payload
};

// Reads the boxes of one level in order, one header at a time, keeping none of them.
class BoxReader {
public:
    explicit BoxReader(QIODevice &file) : m_file(file), m_file_size(file.size()) {}

    // The first box of `type` in [begin, end). None when a box before it is damaged or cut
    // short, when the budget of headers runs out first (exhausted() then says so), or when a
    // read fails (failed() then says so).
    std::optional<Box> find(qint64 begin, qint64 end, const char *type) {
        return find_if(begin, end, [type](const Box &box) { return box.type == type; });
    }

    template <typename Wanted> std::optional<Box> find_if(qint64 begin, qint64 end, Wanted wanted) {
        qint64 pos = begin;
        while (end - pos >= 8 && !m_failed) {
            if (m_budget == 0) {
                m_exhausted = true;
                return std::nullopt;
            }
            --m_budget;
            const std::optional<Box> box = read_box(pos, end);
            if (!box)
                return std::nullopt;
            if (wanted(*box))
                return box;
            pos = box->offset + box->size;
        }
        return std::nullopt;
    }

    // `count` bytes at `pos`, fewer only where the file ends. Anything else is a failed read:
    // the size was known when the look began, so a short answer inside it is no end of file.
    QByteArray read_at(qint64 pos, qint64 count) {
        if (m_failed)
            return {};
        const qint64 expected = qBound<qint64>(0, m_file_size - pos, count);
        if (!m_file.seek(pos)) {
            m_failed = true;
            return {};
        }
        const QByteArray bytes = m_file.read(count);
        if (bytes.size() < expected)
            m_failed = true;
        return bytes;
    }

    // The file needed more headers than any of FFmpeg's recordings: nothing it says counts.
    bool exhausted() const { return m_exhausted; }
    // A read or seek went wrong: nothing found or missed says anything about the file.
    bool failed() const { return m_failed; }

private:
    std::optional<Box> read_box(qint64 pos, qint64 end) {
        const QByteArray head = read_at(pos, 16);
        if (m_failed || head.size() < 8)
            return std::nullopt;
        quint64 size = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        if (size == 1) { // 64-bit size after the type
            if (head.size() < 16)
                return std::nullopt;
            size = qFromBigEndian<quint64>(head.constData() + 8);
            header = 16;
        } else if (size == 0) { // runs to the end
            size = quint64(end - pos);
        }
        if (size < quint64(header) || size > quint64(end - pos))
            return std::nullopt; // damaged, or cut off before its end
        return Box{head.mid(4, 4), pos + header, qint64(size) - header};
    }

    QIODevice &m_file;
    const qint64 m_file_size;
    int m_budget = MAX_BOXES;
    bool m_exhausted = false;
    bool m_failed = false;
};

// A `trak` whose media handler is "vide".
bool is_video_track(BoxReader &reader, const Box &trak) {
    const std::optional<Box> mdia = reader.find(trak.offset, trak.offset + trak.size, "mdia");
    if (!mdia)
        return false;
    const std::optional<Box> hdlr = reader.find(mdia->offset, mdia->offset + mdia->size, "hdlr");
    // version and flags, pre_defined, then the handler type
    if (!hdlr || hdlr->size < 12)
        return false;
    return reader.read_at(hdlr->offset + 8, 4) == "vide";
}

Mp4Facts cannot_tell() {
    Mp4Facts facts;
    facts.unreadable = true;
    return facts;
}

} // namespace

Mp4Facts inspect_mp4(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo(path).isFile() ? cannot_tell() : Mp4Facts{};
    return inspect_mp4(file);
}

Mp4Facts inspect_mp4(QIODevice &file) {
    Mp4Facts facts;
    BoxReader reader(file);
    // Only the boxes up to the first damaged one count; moov must be among them. FFmpeg writes
    // one, so the first one is the one.
    const std::optional<Box> moov = reader.find(0, file.size(), "moov");
    if (reader.failed())
        return cannot_tell();
    if (!moov)
        return facts;
    facts.complete = true;
    const auto video_track = [&reader](const Box &box) {
        return box.type == "trak" && is_video_track(reader, box);
    };
    facts.has_video =
        reader.find_if(moov->offset, moov->offset + moov->size, video_track).has_value();
    // A track missed for a failed read would make a recording look empty, and an empty one is
    // removed: only a moov read to its end without a single failure may say "no video".
    if (reader.failed())
        return cannot_tell();
    // Not judged to the end: not a recording as far as we can tell, and not one to throw away
    // either (a complete file without video would be removed as empty).
    if (reader.exhausted())
        return {};
    return facts;
}

qint64 output_file_size(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

Verdict judge_recording(int exit_code, bool stopping, qint64 file_size, const Mp4Facts &mp4) {
    if (file_size <= 0)
        return exit_code == 0 ? Verdict::NoRecordingLeft : Verdict::Failed;
    if (mp4.unreadable)
        return Verdict::Unreadable;
    if (!mp4.complete)
        return Verdict::Incomplete;
    const bool ended_well = exit_code == 0 || stopping;
    if (!mp4.has_video && ended_well)
        return stopping ? Verdict::NothingRecorded : Verdict::NoRecordingLeft;
    if (mp4.has_video && ended_well)
        return Verdict::Saved;
    return Verdict::Failed;
}

Verdict judge_session_end(qint64 file_size, const Mp4Facts &mp4) {
    if (file_size <= 0)
        return Verdict::Failed;
    if (mp4.unreadable)
        return Verdict::Unreadable;
    if (!mp4.complete)
        return Verdict::Incomplete;
    return mp4.has_video ? Verdict::Saved : Verdict::NothingRecorded;
}

bool wants_gdi_retry(int exit_code, bool stopping, std::optional<qint64> ms_since_launch,
                     bool has_retry_line) {
    return exit_code != 0 && !stopping && ms_since_launch && *ms_since_launch < QUICK_FAILURE_MS &&
           has_retry_line;
}

QString last_lines(const QString &text, int count) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// At most `limit` characters of `text`, its end kept: the end of FFmpeg's line holds the cause.
QString keep_end(QString text, int limit) {
    if (text.size() > limit)
        text = QStringLiteral("…") + text.right(limit - 1);
    return text;
}

} // namespace

QString failure_tail(const QString &log_text, int count) {
    constexpr int RUN = 80; // longest run without a break opportunity
    QStringList lines = last_lines(log_text, count).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = keep_end(std::move(line), FAILURE_LINE_CHARS);
        QString broken;
        int run = 0;
        for (const QChar c : std::as_const(line)) {
            run = c.isSpace() ? 0 : run + 1;
            if (run > RUN) {
                broken += QChar(0x200B); // zero width space: the label may wrap here
                run = 1;
            }
            broken += c;
        }
        line = broken;
    }
    return lines.join(QLatin1Char('\n'));
}

QString bounded_paragraph(QString paragraph) {
    return keep_end(std::move(paragraph), LOG_PARAGRAPH_CHARS);
}

QString create_output_folder(const QString &folder) {
    const std::filesystem::path target = native_path(folder);
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    if (!ec && std::filesystem::is_directory(target, ec))
        return {};
    if (!ec) // something that is not a folder stands there
        ec = std::make_error_code(std::errc::not_a_directory);
    return system_message(ec) + QStringLiteral(": '") + folder + QLatin1Char('\'');
}

} // namespace orvimet
