/*
 * Prepares the two things an export to MP4 needs, the ffmpeg command line and the output file
 * name, and reads back what ffmpeg prints. buildFfmpegArgs turns a job into arguments, calling
 * encodeArgs when the streams are not simply copied; the progress option it sets produces the
 * lines that readProgressLines parses, and ffmpegReasonLine picks one line of standard error to
 * explain a failure. Naming runs from exportBaseName through outputBaseName, which reads the
 * recording's metadata database, and then through the cleaning and length steps. The functions
 * keep no state between calls apart from constant tables; the partial progress line lives in the
 * caller's buffer.
 */
#include "exportcommand.h"

#include "metadataconnection.h"
#include "recordingfields.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

namespace {

// Accepts 1900 to 2100 inclusive, so a garbage timestamp does not put an absurd year into a file
// name.
bool yearInRange(int year)
{
    return year >= 1900 && year < 2101;
}

// Returns 0 when the field cannot be read as a whole number. Callers take 0 as "no date", so a
// real timestamp of exactly 0 counts as absent too.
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
    // Built once, on first use, with the strerror wording of that moment; later calls share the
    // same list.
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

// Scans from the end, because ffmpeg often closes with a general line after the specific one. With
// "out: No space left on device" followed by "Conversion failed!", the first is returned, as it
// contains a system text. Without such a match the last non-blank line is the answer, and blank
// output gives an empty string.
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

// Appends the options for re-encoding; they are output options, so they must come after -i. A
// video codec other than "hevc" selects H.264, and an audio codec other than "aac" copies the
// audio untouched.
void encodeArgs(QStringList &args, const QString &videoCodec, const QString &audioCodec)
{
    // Only frames flagged as interlaced are deinterlaced, and send_frame gives one frame out per
    // frame in, so the frame rate stays the same.
    args << QStringLiteral("-vf") << QStringLiteral("bwdif=mode=send_frame:deint=interlaced");
    if (videoCodec == QLatin1String("hevc")) {
        // The hvc1 tag matters for Apple players, which do not accept HEVC in MP4 under ffmpeg's
        // default hev1 tag.
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("medium") << QStringLiteral("-crf") << QStringLiteral("24")
             << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("medium") << QStringLiteral("-crf") << QStringLiteral("20");
    }
    args << QStringLiteral("-a53cc") << QStringLiteral("1") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p");
    if (audioCodec == QLatin1String("aac"))
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("192k");
    else
        args << QStringLiteral("-c:a") << QStringLiteral("copy");
}

// Order carries meaning here: ffmpeg applies options to the next file named, so reader options
// stand before -i, and the output path must come last.
QStringList buildFfmpegArgs(const FfmpegJob &job)
{
    // At least one audio track is mapped even when the job reports zero.
    const int tracks = qMax(1, job.audioTracks);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                     QStringLiteral("-nostats"), QStringLiteral("-y")};
    // The recording's media files have no extension; the HLS reader must be told to open them.
    args << QStringLiteral("-extension_picky") << QStringLiteral("0")
         << QStringLiteral("-allowed_extensions") << QStringLiteral("ALL");
    args << QStringLiteral("-i") << QDir::toNativeSeparators(job.masterPath);
    args << QStringLiteral("-map") << QStringLiteral("0:v:0");
    for (int i = 0; i < tracks; ++i)
        args << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(i);
    // Copying ignores both codec names of the job and always tags the video hvc1.
    if (job.mapFlag)
        args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-tag:v")
             << QStringLiteral("hvc1");
    else
        encodeArgs(args, job.videoCodec, job.audioCodec);
    // Marks the first audio track as default and clears the flags of the others, so that players
    // find a single default track.
    for (int i = 0; i < tracks; ++i)
        args << QStringLiteral("-disposition:a:%1").arg(i)
             << (i == 0 ? QStringLiteral("default") : QStringLiteral("0"));
    // Half the ideal thread count, but at least 1: 8 gives 4, and 1 / 2 = 0 is raised to 1.
    args << QStringLiteral("-threads") << QString::number(qMax(1, job.idealThreads / 2));
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << QStringLiteral("-progress") << QStringLiteral("pipe:1");
    // The container is named explicitly because ffmpeg would otherwise guess it from the
    // extension, which a name ending in ".part" does not reveal.
    args << QStringLiteral("-f") << QStringLiteral("mp4") << QDir::toNativeSeparators(job.partPath);
    return args;
}

// Takes output in arbitrary pieces: complete lines are consumed and an unfinished tail stays in
// buffer for the next call, so the caller must pass the same buffer each time. Returns
// thousandths, or the progress passed in when no usable line arrived.
int readProgressLines(QString &buffer, const QByteArray &piece, int durationSeconds, int progress)
{
    static const QLatin1String prefix("out_time_us=");
    buffer += QString::fromLatin1(piece);
    qsizetype newline;
    while ((newline = buffer.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = buffer.left(newline).trimmed();
        buffer.remove(0, newline + 1);
        // The line has already been removed, so the buffer drains even when the duration is
        // unknown.
        if (durationSeconds <= 0 || !line.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 us = line.mid(prefix.size()).toLongLong(&ok, 10);
        if (!ok || us < 0)
            continue;
        // us * 1000 / (duration * 1000000) in whole thousandths, without the product's overflow.
        progress = int(qMin(us / (qint64(durationSeconds) * 1000), qint64(1000)));
    }
    return progress;
}

// Replaces characters that Windows forbids in file names, path separators among them: "Nova: A/B"
// becomes "Nova - A_B". The final simplified() trims the ends and collapses the double spaces that
// replacing a colon can leave.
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
            // Tabs and newlines turn into underscores here, before simplified() could treat them
            // as spaces.
            out += c.unicode() < 32 ? QChar(QLatin1Char('_')) : c;
        }
    }
    return out.simplified();
}

// Windows drops trailing dots and spaces from names, so they are removed up front. Text made only
// of them becomes empty, which exportBaseName treats as unusable.
QString trimTrailingDots(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && (text.at(n - 1) == QLatin1Char('.') || text.at(n - 1) == QLatin1Char(' ')))
        --n;
    return text.left(n);
}

QString airDateString(const QJsonObject &program)
{
    // The air date is read in UTC, while the start time below is converted to local time. An air
    // date outside the accepted years also falls through to the start time.
    const qint64 airDate = secondsField(program, "air_date");
    if (airDate != 0) {
        const QDate d = QDateTime::fromSecsSinceEpoch(airDate, QTimeZone::utc()).date();
        if (yearInRange(d.year()))
            return d.toString(Qt::ISODate);
    }
    const qint64 start = secondsField(program, "start_time");
    if (start != 0) {
        const QDate d = QDateTime::fromSecsSinceEpoch(start).date();
        if (yearInRange(d.year()))
            return d.toString(Qt::ISODate);
    }
    return {};
}

// Returns an empty string when the database, its row or the program name is missing; malformed
// JSON ends the same way, since it parses to an empty object.
QString outputBaseName(const QString &recordingDir)
{
    const QString dbPath = recordingDir + QStringLiteral("/tn_metadata.db");
    if (!QFileInfo::exists(dbPath))
        return {};
    QByteArray json;
    {
        // The inner scope ends the database work before parsing. The query is declared after the
        // connection and so is destroyed first, as Qt requires of queries on a connection being
        // closed.
        MetadataConnection connection(QStringLiteral("transcode-"), dbPath);
        if (!connection.isOpen())
            return {};
        QSqlQuery query(connection.database());
        if (!query.exec(QStringLiteral("SELECT Json FROM info WHERE ID=1")) || !query.next())
            return {};
        json = query.value(0).toByteArray();
    }
    const QJsonObject program =
        QJsonDocument::fromJson(json).object().value(QLatin1String("program")).toObject();
    const QString name = program.value(QLatin1String("name")).toString();
    if (name.isEmpty())
        return {};

    QString base = sanitizeFileName(name);
    const int seriesId = program.value(QLatin1String("series_id")).toInt(0);
    if (seriesId != 0) {
        const int season = program.value(QLatin1String("season_num")).toInt(0);
        const int episode = program.value(QLatin1String("episode_num")).toInt(0);
        // Season 2, episode 5 gives " - s02e05". Both numbers must be at least 1; otherwise the
        // title alone tells episodes apart, and the date is used only when there is no title
        // either.
        const bool numbered = season >= 1 && episode >= 1;
        if (numbered)
            base += QStringLiteral(" - s%1e%2")
                        .arg(season, 2, 10, QLatin1Char('0'))
                        .arg(episode, 2, 10, QLatin1Char('0'));
        const QString title = program.value(QLatin1String("title")).toString();
        if (!title.isEmpty()) {
            base += QStringLiteral(" - ") + sanitizeFileName(title);
        } else if (!numbered) {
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
    // Trimmed after joining, because a title may itself end in dots.
    return trimTrailingDots(base);
}

QString fitExportBaseName(const QString &base, bool windowsRules)
{
    // The limit counts UTF-8 bytes, not characters, and leaves room for the longest suffix the
    // export adds.
    static const int room = kMaxExportFileNameBytes - int(qstrlen(".mp4.part"));
    QString text = base;
    if (text.toUtf8().size() > room) {
        // The longest run of whole characters (graphemes) that fits.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype cut = 0;
        qsizetype bytes = 0;
        qsizetype from = 0;
        // Adds up bytes one grapheme at a time, so neither a surrogate pair nor a letter with its
        // combining marks is split. If even the first does not fit, cut stays 0 and the text
        // becomes empty.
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
        // Windows reserves device names whatever extension follows, so only the part before the
        // first dot is tested: "con.x" becomes "con_.x".
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? text : text.left(dot);
        if (reserved.match(stem).hasMatch())
            text.insert(stem.size(), QLatin1Char('_'));
    }
    return text;
}

// Tries the metadata name, the job name, the directory name and finally a fixed word, so the
// result is never empty.
QString exportBaseName(const QString &recordingDir, const QString &jobName)
{
#ifdef Q_OS_WIN
    constexpr bool windowsRules = true;
#else
    constexpr bool windowsRules = false;
#endif
    const auto usable = [](const QString &name) {
        // A leading dot would hide the file on Unix-like systems, so such a name moves on to the
        // next candidate.
        return !name.isEmpty() && !name.startsWith(QLatin1Char('.'));
    };
    QString base = fitExportBaseName(outputBaseName(recordingDir), windowsRules);
    if (!usable(base))
        base = fitExportBaseName(trimTrailingDots(sanitizeFileName(jobName)), windowsRules);
    if (!usable(base))
        base = fitExportBaseName(trimTrailingDots(QFileInfo(QDir::cleanPath(recordingDir)).fileName()),
                                 windowsRules);
    if (!usable(base))
        base = QStringLiteral("Recording");
    return base;
}
