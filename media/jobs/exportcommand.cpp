/*
 * Turns a recording into ffmpeg's argument list and an output name, and judges what goes into and
 * comes out of the run. A name travels from the metadata through sanitizeFileName,
 * trimTrailingDots and fitExportBaseName, with exportBaseName choosing the first usable candidate.
 * The playlist check walks master.m3u8 and the media playlists it names against the files on disk,
 * and its longest duration is the kind of figure shortMp4Track compares with the tracks read from
 * an MP4. ffmpeg's two output streams are read as text: progress piece by piece into a buffer the
 * caller keeps, standard error as a whole from its end backwards. Nothing is kept between calls
 * except constant tables built on first use.
 */
#include "exportcommand.h"

#include "localrecordingreader.h"
#include "metadataconnection.h"
#include "recordingfields.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Both ends count: 1900 and 2100 pass, 2101 does not. Dates and the year in a film's name go
// through this test, so a nonsense timestamp leaves the date out instead of putting it into a file
// name.
bool yearInRange(int year)
{
    return year >= 1900 && year < 2101;
}

// A value that jsonWholePart refuses reads as 0, and callers take 0 to mean "no date". The epoch
// second itself therefore counts as absent too.
qint64 secondsField(const QJsonObject &program, const char *key)
{
    qint64 seconds = 0;
    if (!jsonWholePart(program.value(QLatin1String(key)), &seconds))
        return 0;
    return seconds;
}

// The system's texts for the errors that end an export for a reason outside ffmpeg.
const QStringList &systemErrorTexts()
{
    // Built once, on the first call; C++ guards the initialisation of a local static, so threads
    // may race to it. The texts come from strerror rather than from literals because their wording
    // depends on the platform and the locale.
    static const QStringList texts = [] {
        QStringList out;
        for (int code : {ENOSPC, EACCES, EPERM, EROFS, EIO, EFBIG, ENAMETOOLONG, ENOENT,
#ifdef EDQUOT
                         EDQUOT,
#endif
                         EMFILE}) {
            out << QString::fromLocal8Bit(std::strerror(code));
        }
        return out;
    }();
    return texts;
}

} // namespace

// The scan runs from the end, so the first system text it meets is the last one in the output,
// while `last` is set once and kept as the fallback. With "No space left on device" followed by
// "Conversion failed!", the earlier line is returned because it holds a system text.
QString ffmpegReasonLine(const QString &standardError)
{
    const QStringList lines = standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString last;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.isEmpty())
            continue;
        if (last.isEmpty())
            last = line;
        for (const QString &text : systemErrorTexts()) {
            if (line.contains(text))
                return line;
        }
    }
    return last;
}

// Scans backwards as ffmpegReasonLine does, but has no fallback to an arbitrary last line. Finding
// a worded line does not end the loop: a system text further up still wins over it, since it names
// the cause more exactly.
QString ffmpegCauseLine(const QString &standardError)
{
    static const QRegularExpression ownWords(
            QStringLiteral("\\b(error|errors|invalid|failed|failure|unable|cannot|could not|"
                           "not found|unsupported|unknown|no such|denied|matches no|corrupt)\\b"),
            QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString worded;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.isEmpty())
            continue;
        for (const QString &text : systemErrorTexts()) {
            if (line.contains(text))
                return line;
        }
        // Only the first match of the backward scan is kept, which is the last such line in the
        // output. The word boundaries in the pattern keep a longer word that merely contains
        // "error" from counting.
        if (worded.isEmpty() && ownWords.match(line).hasMatch())
            worded = line;
    }
    return worded;
}

void encodeArgs(QStringList &args, const QString &videoCodec, const QString &audioCodec)
{
    // send_frame gives one output frame for each input frame, so the frame rate stays as it was,
    // and deint=interlaced leaves frames not marked as interlaced alone.
    args << QStringLiteral("-vf") << QStringLiteral("bwdif=mode=send_frame:deint=interlaced");
    // Any codec name other than "hevc" falls through to H.264. The two CRF values belong to
    // different encoders' scales, so 24 here and 20 below cannot be compared or swapped. The hvc1
    // tag is the one Apple's players expect for HEVC in MP4.
    if (videoCodec == QLatin1String("hevc")) {
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("medium") << QStringLiteral("-crf") << QStringLiteral("24")
             << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("medium") << QStringLiteral("-crf") << QStringLiteral("20");
    }
    // a53cc carries closed captions embedded in the video into the encoded stream. yuv420p fixes
    // the output at 8 bits with 4:2:0 chroma, whatever the source has.
    args << QStringLiteral("-a53cc") << QStringLiteral("1") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p");
    if (audioCodec == QLatin1String("aac"))
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("192k");
    else
        args << QStringLiteral("-c:a") << QStringLiteral("copy");
}

// Order matters to ffmpeg: options before -i apply to the input, those after it to the output file
// that follows them. -nostdin keeps ffmpeg from reading the parent's input, and -y lets it
// overwrite an existing part file without asking.
QStringList buildFfmpegArgs(const FfmpegJob &job)
{
    // A count of 0 or less is raised to 1, so the list asks for at least one audio track. The maps
    // below carry no "?", which makes a stream that does not exist an error for ffmpeg rather than
    // something it skips.
    const int tracks = qMax(1, job.audioTracks);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                     QStringLiteral("-nostats"), QStringLiteral("-y")};
    // The recording's media files have no extension; the HLS reader must be told to open them.
    args << QStringLiteral("-extension_picky") << QStringLiteral("0")
         << QStringLiteral("-allowed_extensions") << QStringLiteral("ALL");
    args << QStringLiteral("-i") << QDir::toNativeSeparators(job.masterPath);
    // Explicit maps switch off ffmpeg's own stream selection, which would take a single audio
    // stream. With two tracks the list becomes 0:v:0, 0:a:0, 0:a:1.
    args << QStringLiteral("-map") << QStringLiteral("0:v:0");
    for (int i = 0; i < tracks; ++i)
        args << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(i);
    // With mapFlag set, video and audio are both copied and the job's codec names are not
    // consulted; no filter may be given here, since ffmpeg cannot filter a stream it copies.
    if (job.mapFlag)
        args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-tag:v")
             << QStringLiteral("hvc1");
    else
        encodeArgs(args, job.videoCodec, job.audioCodec);
    // Sets the flag on every track, not just the first: "0" clears a default flag carried over
    // from the source, so exactly one audio track ends up as the default.
    for (int i = 0; i < tracks; ++i)
        args << QStringLiteral("-disposition:a:%1").arg(i)
             << (i == 0 ? QStringLiteral("default") : QStringLiteral("0"));
    // Half the machine's threads, so 8 gives 4. An ideal count of 1 halves to 0, which ffmpeg
    // would read as "choose automatically"; the lower bound turns it into 1.
    args << QStringLiteral("-threads") << QString::number(qMax(1, job.idealThreads / 2));
    // faststart moves the index to the front of the file in a second pass after the last frame, so
    // ffmpeg can still be busy when the reported time has reached the end.
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << QStringLiteral("-progress") << QStringLiteral("pipe:1");
    // The format is named because ffmpeg otherwise derives it from the extension, and ".part"
    // tells it nothing.
    args << QStringLiteral("-f") << QStringLiteral("mp4") << QDir::toNativeSeparators(job.partPath);
    return args;
}

int readProgressLines(QString &buffer, const QByteArray &piece, int durationSeconds, int progress)
{
    static const QLatin1String prefix("out_time_us=");
    // Latin-1 turns each byte into one character, so a piece may be cut at any byte without
    // damaging the text on either side of the cut.
    buffer += QString::fromLatin1(piece);
    qsizetype newline;
    while ((newline = buffer.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = buffer.left(newline).trimmed();
        // The line leaves the buffer before it is judged, so skipped lines are consumed too and
        // the loop is sure to end.
        buffer.remove(0, newline + 1);
        if (durationSeconds <= 0 || !line.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 us = line.mid(prefix.size()).toLongLong(&ok, 10);
        // A value that is no number or is negative leaves the earlier progress standing. For a
        // valid one, 30000000 us of a 120 s recording gives 30000000 / 120000 = 250 thousandths.
        if (!ok || us < 0)
            continue;
        // us * 1000 / (duration * 1000000) in whole thousandths, without the product's overflow.
        progress = int(qMin(us / (qint64(durationSeconds) * 1000), qint64(1000)));
    }
    return progress;
}

// A colon becomes " -", so "News: Late" turns into "News - Late"; the other refused characters
// become "_". Replacing both slashes also keeps a title from being taken for a path. A tab or line
// break becomes "_" before simplified() runs, so it is not folded into a space.
QString sanitizeFileName(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case ':':
            out += QLatin1String(" -");
            break;
        case '<':
        case '>':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '?':
        case '*':
            out += QLatin1Char('_');
            break;
        default:
            out += c.unicode() < 32 ? QChar(QLatin1Char('_')) : c;
        }
    }
    return out.simplified();
}

// Dots and spaces are removed in any mixture: "Dr. . ." becomes "Dr", and "..." becomes empty,
// which callers must expect. Windows drops such endings itself, so a name that kept them would not
// match the file on disk.
QString trimTrailingDots(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && (text.at(n - 1) == QLatin1Char('.') || text.at(n - 1) == QLatin1Char(' ')))
        --n;
    return text.left(n);
}

QString airDateString(const QJsonObject &program)
{
    // Read in UTC so that the day does not depend on the machine's zone: a value at midnight UTC
    // would show the previous day anywhere west of Greenwich.
    const qint64 airDate = secondsField(program, "air_date");
    if (airDate != 0) {
        const QDate d = QDateTime::fromSecsSinceEpoch(airDate, QTimeZone::utc()).date();
        if (yearInRange(d.year()))
            return d.toString(Qt::ISODate);
    }
    // Reached when the air date is absent or its year is out of range, so a bad air date does not
    // hide a usable start time.
    const qint64 start = secondsField(program, "start_time");
    if (start != 0) {
        const QDate d = QDateTime::fromSecsSinceEpoch(start).date();
        if (yearInRange(d.year()))
            return d.toString(Qt::ISODate);
    }
    return {};
}

// A series gives "Name - s03e12 - Title", anything else "Name (1999)", with parts left out when
// the metadata lacks them. Every failure, from a missing database to an empty name, returns an
// empty string, on which exportBaseName moves on to its next candidate.
QString outputBaseName(const QString &recordingDir)
{
    const QString dbPath = recordingDir + QStringLiteral("/tn_metadata.db");
    if (!QFileInfo::exists(dbPath))
        return {};
    QByteArray json;
    {
        // The inner block ends the connection's life as soon as the JSON has been copied out,
        // before any of the parsing below.
        MetadataConnection connection(QStringLiteral("transcode-"), dbPath);
        if (!connection.isOpen())
            return {};
        QString error;
        if (!readInfoJson(connection, &json, &error) || json.isNull())
            return {};
    }
    const QJsonObject program =
            QJsonDocument::fromJson(json).object().value(QLatin1String("program")).toObject();
    const QString name = program.value(QLatin1String("name")).toString();
    if (name.isEmpty())
        return {};

    QString base = sanitizeFileName(name);
    // A series_id other than 0 selects the episode form; a missing one reads as 0 and selects the
    // form with a year.
    const int seriesId = program.value(QLatin1String("series_id")).toInt(0);
    if (seriesId != 0) {
        const int season = program.value(QLatin1String("season_num")).toInt(0);
        const int episode = program.value(QLatin1String("episode_num")).toInt(0);
        // Both numbers must be at least 1, so a special with season 0 gets no number. The width of
        // 2 in the format is a minimum: season 3 episode 12 gives s03e12, and episode 123 keeps
        // its three digits.
        const bool numbered = season >= 1 && episode >= 1;
        if (numbered)
            base += QStringLiteral(" - s%1e%2")
                            .arg(season, 2, 10, QLatin1Char('0'))
                            .arg(episode, 2, 10, QLatin1Char('0'));
        const QString title = program.value(QLatin1String("title")).toString();
        if (!title.isEmpty()) {
            base += QStringLiteral(" - ") + sanitizeFileName(title);
        } else if (!numbered) {
            // The date stands in when an episode has neither number nor title; without it, all
            // such episodes of a series would share one name.
            const QString date = airDateString(program);
            if (!date.isEmpty())
                base += QStringLiteral(" - ") + date;
        }
    } else {
        const qint64 airDate = secondsField(program, "air_date");
        if (airDate != 0) {
            const int year = QDateTime::fromSecsSinceEpoch(airDate, QTimeZone::utc()).date().year();
            if (yearInRange(year))
                base += QStringLiteral(" (%1)").arg(year);
        }
    }
    // Trimmed last, because an appended title may itself end in dots.
    return trimTrailingDots(base);
}

QString fitExportBaseName(const QString &base, bool windowsRules)
{
    // ".mp4.part" takes 9 bytes, which leaves 246 for the base name. The limit counts UTF-8 bytes,
    // not characters, because file systems that stop at 255 bytes count that way.
    static const int room = kMaxExportFileNameBytes - int(qstrlen(".mp4.part"));
    QString text = base;
    if (text.toUtf8().size() > room) {
        // The longest run of whole characters (graphemes) that fits.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype cut = 0;
        qsizetype bytes = 0;
        qsizetype from = 0;
        // toNextBoundary returns -1 at the end, which stops the loop. Cutting between graphemes
        // keeps surrogate pairs and combining marks whole. A name of 100 characters of 3 bytes
        // each is cut after 82 of them: 246 bytes fit, 249 do not.
        for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
            bytes += QStringView(text).mid(from, to - from).toUtf8().size();
            if (bytes > room)
                break;
            cut = to;
            from = to;
        }
        text = trimTrailingDots(text.left(cut));
    }
    if (windowsRules) {
        static const QRegularExpression reserved(
                QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *$"),
                QRegularExpression::CaseInsensitiveOption);
        // Windows looks at the part before the first dot, so "con.txt" is as reserved as "CON" and
        // becomes "con_.txt". The pattern allows spaces after the device name because Windows
        // ignores them there.
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? text : text.left(dot);
        if (reserved.match(stem).hasMatch())
            text.insert(stem.size(), QLatin1Char('_'));
    }
    return text;
}

QString exportBaseName(const QString &recordingDir, const QString &jobName)
{
#ifdef Q_OS_WIN
    constexpr bool windowsRules = true;
#else
    constexpr bool windowsRules = false;
#endif
    // A leading dot would make the export a hidden file on Unix, so such a name is passed over
    // like an empty one.
    const auto usable = [](const QString &name) {
        return !name.isEmpty() && !name.startsWith(QLatin1Char('.'));
    };
    QString base = fitExportBaseName(outputBaseName(recordingDir), windowsRules);
    if (!usable(base))
        base = fitExportBaseName(trimTrailingDots(sanitizeFileName(jobName)), windowsRules);
    // cleanPath drops a trailing slash; without that, fileName() of "/a/b/" would be empty instead
    // of "b".
    if (!usable(base))
        base = fitExportBaseName(
                trimTrailingDots(QFileInfo(QDir::cleanPath(recordingDir)).fileName()), windowsRules);
    if (!usable(base))
        base = QStringLiteral("Recording");
    return base;
}

namespace {

// A URI of a playlist that an export may follow: one plain file name inside the folder.
bool isPlainMediaName(const QString &uri)
{
    // The colon rules out URL schemes and Windows drive letters, and the backslash is refused on
    // every platform because it separates folders on Windows. Names starting with a dot are
    // refused as well.
    return !uri.isEmpty() && uri != QLatin1String(".") && uri != QLatin1String("..")
            && !uri.contains(QLatin1Char('/')) && !uri.contains(QLatin1Char('\\'))
            && !uri.contains(QLatin1Char(':')) && !uri.contains(QChar(0))
            && !uri.startsWith(QLatin1Char('.'));
}

// The value of attribute `name` in an attribute list (quoted values may hold commas).
QString attributeValue(const QString &list, const QString &name)
{
    qsizetype i = 0;
    while (i < list.size()) {
        // The text between the previous attribute and '=' is the key. For
        // METHOD=NONE,BYTERANGE="720@0" the first round ends at the comma, and the second finds
        // BYTERANGE with the value 720@0. The comparison is exact in case and the first match
        // wins, unlike in tagUris.
        const qsizetype eq = list.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return {};
        const QString key = list.mid(i, eq - i).trimmed();
        qsizetype end = eq + 1;
        QString value;
        if (end < list.size() && list.at(end) == QLatin1Char('"')) {
            const qsizetype close = list.indexOf(QLatin1Char('"'), end + 1);
            if (close < 0)
                return {};
            value = list.mid(end + 1, close - end - 1);
            end = close + 1;
        } else {
            const qsizetype comma = list.indexOf(QLatin1Char(','), end);
            value = list.mid(end, (comma < 0 ? list.size() : comma) - end);
            end = comma < 0 ? list.size() : comma;
        }
        if (key == name)
            return value;
        i = end + 1;
    }
    return {};
}

// Every value of an attribute whose name ends in URI, in any case and with blanks around '=' or
// not: HLS readers differ in which names they take and in which of two values they keep, so
// each value counts. An unquoted value runs to the next comma.
QStringList tagUris(const QString &line)
{
    QStringList out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(QLatin1String("URI"), from, Qt::CaseInsensitive);
        if (at < 0)
            return out;
        qsizetype i = at + 3;
        // The search resumes right behind the letters "URI", not behind the value, so a second
        // "URI=" inside a quoted value is looked at as well. URI="a.ts",uri=b.ts gives both a.ts
        // and b.ts.
        from = i;
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        if (i >= line.size() || line.at(i) != QLatin1Char('='))
            continue;
        ++i;
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        QString value;
        if (i < line.size() && line.at(i) == QLatin1Char('"')) {
            // An unclosed quote takes the rest of the line as its value, so the name still reaches
            // the check instead of dropping out of it.
            qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                close = line.size();
            value = line.mid(i + 1, close - i - 1);
        } else {
            const qsizetype comma = line.indexOf(QLatin1Char(','), i);
            value = line.mid(i, (comma < 0 ? line.size() : comma) - i);
        }
        if (!value.isEmpty())
            out << value;
    }
}

// The lines of a playlist as ffmpeg reads them: a carriage return or a NUL ends a line as a line
// feed does, so a URI behind one is a line of its own.
QStringList playlistLines(const QString &text)
{
    // A CR LF pair yields an extra empty line, which the callers skip.
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QChar(0), QLatin1Char('\n'));
    return lines.split(QLatin1Char('\n'));
}

// "length[@offset]"; a missing offset continues after the previous range of the same file.
bool parseByteRange(const QString &text, qint64 *length, qint64 *offset, bool *hasOffset)
{
    // "720@1000" gives length 720 and offset 1000; plain "720" leaves *offset untouched and
    // *hasOffset false. Negative numbers are refused, since they would break the bounds arithmetic
    // in the caller.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    bool ok = false;
    *length = text.left(at < 0 ? text.size() : at).trimmed().toLongLong(&ok);
    if (!ok || *length < 0)
        return false;
    *hasOffset = at >= 0;
    if (at >= 0) {
        *offset = text.mid(at + 1).trimmed().toLongLong(&ok);
        if (!ok || *offset < 0)
            return false;
    }
    return true;
}

constexpr qint64 kMaxPlaylistBytes = 64 << 20;

bool readText(const QString &path, QString *text)
{
    QFile file(path);
    // The size is tested before readAll so that a huge file is not loaded into memory. On failure
    // *text keeps its old value.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaylistBytes)
        return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}

// Checks one media playlist; returns its total duration, or -1 with *problem set.
double checkMediaPlaylist(const QString &folder, const QString &name, QString *problem)
{
    QString text;
    if (!readText(folder + QLatin1Char('/') + name, &text)) {
        *problem = QStringLiteral("%1 cannot be read").arg(name);
        return -1;
    }
    // A playlist may name the same file for thousands of ranges, so each name is looked up on disk
    // once per playlist. -1 records a name that is not a regular file.
    QHash<QString, qint64> sizes;
    const auto sizeOf = [&](const QString &uri) -> qint64 {
        auto it = sizes.find(uri);
        if (it == sizes.end()) {
            const QFileInfo info(folder + QLatin1Char('/') + uri);
            it = sizes.insert(uri, info.isFile() ? info.size() : -1);
        }
        return *it;
    };
    // For each file, the end of its last checked range. After "500@0", a plain "300" on the same
    // file covers bytes 500 to 799.
    QHash<QString, qint64> nextOffset;
    // Checks one reference; a range of -1 length means the whole file.
    const auto inside = [&](const QString &uri, const QString &range) {
        if (!isPlainMediaName(uri)) {
            *problem = QStringLiteral("%1 names a file outside the recording").arg(name);
            return false;
        }
        const qint64 size = sizeOf(uri);
        if (size < 0) {
            *problem = QStringLiteral("%1 is missing").arg(uri);
            return false;
        }
        // A null range asks only that the file exists, and leaves nextOffset as it was.
        if (range.isNull())
            return true;
        qint64 length = 0;
        qint64 offset = nextOffset.value(uri, 0);
        bool hasOffset = false;
        if (!parseByteRange(range, &length, &offset, &hasOffset)) {
            *problem = QStringLiteral("%1 holds an unreadable byte range").arg(name);
            return false;
        }
        if (!hasOffset)
            offset = nextOffset.value(uri, 0);
        // Written as a subtraction because offset + length could overflow with numbers from a
        // playlist; the first test ensures size - offset is not negative. In a file of 1000 bytes,
        // "400@700" fails, as only 300 bytes remain.
        if (offset > size || length > size - offset) {
            *problem = QStringLiteral("%1 is shorter than its playlist says").arg(uri);
            return false;
        }
        nextOffset.insert(uri, offset + length);
        return true;
    };

    double seconds = 0;
    QString range;
    for (const QString &raw : playlistLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // ffmpeg opens what a tag names (a key, an init segment, a part): each must be a file of
        // the recording, as a segment must.
        if (line.startsWith(QLatin1Char('#'))) {
            for (const QString &uri : tagUris(line)) {
                if (!inside(uri, QString()))
                    return -1;
            }
        }
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            const QString value = line.mid(8).section(QLatin1Char(','), 0, 0);
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok && d > 0 && d < 86400)
                seconds += d;
        } else if (line.startsWith(QLatin1String("#EXT-X-BYTERANGE:"))) {
            // Kept until the next URI line, which may come after other tags.
            range = line.mid(17);
        } else if (line.startsWith(QLatin1String("#EXT-X-MAP:"))) {
            // The URI of this tag has already passed the existence test above; here it is checked
            // again with its byte range. A map without a URI attribute gives an empty name, which
            // inside() refuses.
            const QString attrs = line.mid(11);
            const QString mapRange = attributeValue(attrs, QStringLiteral("BYTERANGE"));
            if (!inside(attributeValue(attrs, QStringLiteral("URI")),
                        mapRange.isEmpty() ? QString() : mapRange))
                return -1;
        } else if (!line.startsWith(QLatin1Char('#'))) {
            if (!inside(line, range))
                return -1;
            // A byte range belongs to one segment only; left in place, it would be applied to a
            // following segment that stands for a whole file.
            range = QString();
        }
    }
    // A playlist without segments gives 0, which is not a failure; the caller tests for a negative
    // value.
    return seconds;
}

} // namespace

ExportPlaylists checkExportPlaylists(const QString &recordingDir)
{
    ExportPlaylists out;
    QString master;
    if (!readText(recordingDir + QStringLiteral("/master.m3u8"), &master)) {
        out.problem = QStringLiteral("master.m3u8 cannot be read");
        return out;
    }
    QStringList playlists;
    QStringList files;
    for (const QString &raw : playlistLines(master)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXT-X-MEDIA:"))
            || line.startsWith(QLatin1String("#EXT-X-I-FRAME-STREAM-INF:"))) {
            // These tags name playlists, which must be opened and checked in turn, while the files
            // in the next branch need only exist. A media tag without a URI adds nothing.
            playlists << tagUris(line);
        } else if (line.startsWith(QLatin1Char('#'))) {
            // A key or any other file a tag of the master names.
            files << tagUris(line);
        } else {
            // A URI line outside any variant is read too: a master without variants is a media
            // playlist to ffmpeg, whose every URI line it opens.
            playlists << line;
        }
    }
    if (playlists.isEmpty()) {
        out.problem = QStringLiteral("master.m3u8 names no media playlist");
        return out;
    }
    for (const QString &name : std::as_const(files)) {
        if (!isPlainMediaName(name)) {
            out.problem = QStringLiteral("master.m3u8 names a file outside the recording");
            return out;
        }
        if (!QFileInfo(recordingDir + QLatin1Char('/') + name).isFile()) {
            out.problem = QStringLiteral("%1 is missing").arg(name);
            return out;
        }
    }
    for (const QString &name : std::as_const(playlists)) {
        if (!isPlainMediaName(name)) {
            out.problem = QStringLiteral("master.m3u8 names a file outside the recording");
            return out;
        }
        const double seconds = checkMediaPlaylist(recordingDir, name, &out.problem);
        if (seconds < 0)
            return out;
        // The renditions play side by side, so the longest counts and not the sum: video of 1800.5
        // s with audio of 1800.2 s gives 1800.5.
        out.seconds = std::max(out.seconds, seconds);
    }
    return out;
}

namespace {

// Offsets count from the beginning of the file. The fields are filled only when readBoxHeader
// succeeds, and then start < payload <= end holds.
struct BoxHeader
{
    QByteArray type;
    qint64 start = 0; // where the box begins
    qint64 payload = 0; // where its contents begin
    qint64 end = 0; // one past its last byte
};

// The box at `at`, which must end by `limit`.
bool readBoxHeader(QIODevice &file, qint64 at, qint64 limit, BoxHeader *box)
{
    // Fewer than 8 bytes left means no further header, which is also how a walk over the whole
    // file ends normally.
    if (at < 0 || limit - at < 8 || !file.seek(at))
        return false;
    const QByteArray head = file.read(8);
    if (head.size() != 8)
        return false;
    quint64 size = qFromBigEndian<quint32>(head.constData());
    qint64 payload = at + 8;
    // The 32-bit size counts the header itself. A size of 1 says that a 64-bit size follows the
    // type, making the header 16 bytes; a size of 0 means that the box runs to the limit.
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() != 8)
            return false;
        size = qFromBigEndian<quint64>(large.constData());
        payload += 8;
    } else if (size == 0) {
        size = quint64(limit - at);
    }
    // A size smaller than its own header would keep a walk from advancing past it, and a larger
    // one than the room left would lead beyond the limit. Comparing with the remaining room avoids
    // adding an unchecked size to `at`, and makes the cast below fit.
    if (size < quint64(payload - at) || size > quint64(limit - at))
        return false;
    box->type = head.mid(4, 4);
    box->start = at;
    box->payload = payload;
    box->end = at + qint64(size);
    return true;
}

// The child boxes of a container held in memory.
QList<QPair<QByteArray, QByteArray>> childBoxes(const QByteArray &bytes)
{
    QList<QPair<QByteArray, QByteArray>> out;
    qsizetype at = 0;
    while (bytes.size() - at >= 8) {
        quint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        qsizetype header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16)
                break;
            size = qFromBigEndian<quint64>(bytes.constData() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(bytes.size() - at);
        }
        // A damaged size ends the walk, but the children found before it are still returned.
        if (size < quint64(header) || size > quint64(bytes.size() - at))
            break;
        out.append({bytes.mid(at + 4, 4), bytes.mid(at + header, qsizetype(size) - header)});
        at += qsizetype(size);
    }
    return out;
}

// An absent box and one without contents both come back empty. Calls can therefore be nested
// without tests between them: a missing "mdia" gives an empty "mdhd", which the caller skips.
QByteArray firstChild(const QByteArray &bytes, const char *type)
{
    for (const auto &child : childBoxes(bytes)) {
        if (child.first == type)
            return child.second;
    }
    return {};
}

} // namespace

QList<Mp4Track> readMp4Tracks(QIODevice &file)
{
    constexpr qint64 kMaxMovieBox = 64 << 20;
    QList<Mp4Track> tracks;
    const qint64 size = file.size();
    BoxHeader box;
    // Moves from header to header by seeking, so the media data is passed over unread wherever the
    // movie box lies.
    for (qint64 at = 0; readBoxHeader(file, at, size, &box); at = box.end) {
        if (box.type != "moov")
            continue;
        if (box.end - box.payload > kMaxMovieBox || !file.seek(box.payload))
            return {};
        const QByteArray movie = file.read(box.end - box.payload);
        if (movie.size() != box.end - box.payload)
            return {};
        for (const auto &child : childBoxes(movie)) {
            if (child.first != "trak")
                continue;
            const QByteArray media = firstChild(child.second, "mdia");
            const QByteArray header = firstChild(media, "mdhd");
            const QByteArray handler = firstChild(media, "hdlr");
            // The handler's type sits at bytes 8 to 11, behind the version, flags and a reserved
            // field, hence the minimum of 12.
            if (header.isEmpty() || handler.size() < 12)
                continue;
            const int version = quint8(header.at(0));
            quint32 timescale = 0;
            quint64 duration = 0;
            // Version 1 stores its two dates in 8 bytes each, version 0 in 4, which shifts the
            // timescale from byte 12 to 20 and the duration from 16 to 24. A timescale of 90000
            // with a duration of 162000000 gives 1800 s.
            if (version == 1 && header.size() >= 32) {
                timescale = qFromBigEndian<quint32>(header.constData() + 20);
                duration = qFromBigEndian<quint64>(header.constData() + 24);
            } else if (version == 0 && header.size() >= 20) {
                timescale = qFromBigEndian<quint32>(header.constData() + 12);
                duration = qFromBigEndian<quint32>(header.constData() + 16);
            } else {
                continue;
            }
            if (timescale == 0)
                continue;
            tracks.append({handler.mid(8, 4), double(duration) / double(timescale)});
        }
        return tracks;
    }
    return tracks;
}

int shortMp4Track(const QList<Mp4Track> &tracks, double expectedSeconds)
{
    for (int i = 0; i < tracks.size(); ++i) {
        // For 3600 s expected the limit is 3239.5 s. The half second matters for short recordings:
        // 4 s gives 3.1 rather than 3.6. With 0 expected the limit is negative and no track is
        // reported; an empty list also gives -1, so the absence of tracks shows only in the list
        // itself.
        if (tracks.at(i).seconds < expectedSeconds * 0.9 - 0.5)
            return i;
    }
    return -1;
}
