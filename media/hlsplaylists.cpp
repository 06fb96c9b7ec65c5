/*
 * Locates a folder's media files, reads segment offsets and init data from the flow table, and
 * renders HLS text that addresses the media by byte range. buildMediaPlaylist() is the centre: it
 * checks the offsets, groups segments into longer entries and times each one from the stream
 * clocks at its two ends. For that, readBlock() fetches bytes, walkPackets() finds the packets and
 * packetClocks() decodes them. Unreadable clocks fall back to nominal durations, whereas bad
 * offsets and failed writes are reported through *error.
 */
#include "hlsplaylists.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

const qint64 kTsPacket = 188;
// The clocks are 33-bit counts of 90 kHz ticks, so they return to 0 after about 26.5 hours.
const qint64 kClockWrap = qint64(1) << 33;

// Keeps a playlist such as audio1.m3u8, left beside the media by an earlier run, from being taken
// for media. An empty ext is not a playlist.
bool isPlaylistExtension(const QString &ext)
{
    return ext.compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0;
}

QStringList visibleFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Unsorted);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, bool textMode,
                         const QString &openFormat, const QString &writeFormat, QString *error)
{
    QSaveFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (textMode)
        mode |= QIODevice::Text;
    if (!file.open(mode)) {
        *error = openFormat.arg(path, file.errorString());
        return false;
    }
    // commit() puts the finished file in place and is reached only after a complete write; a
    // failed write leaves an existing file at path as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = writeFormat.arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

struct PacketClocks
{
    qint64 pcr = -1;
    qint64 pts = -1;
};

// The clocks carried by the packet at p (p + 188 <= size).
PacketClocks packetClocks(const uchar *p)
{
    PacketClocks c;
    // Value 2 means an adaptation field alone, 3 one followed by payload. With a length of 0 there
    // is no flags byte, so p[5] is tested only when the length is not 0.
    const int afc = (p[3] >> 4) & 0x3;
    const bool hasAdaptation = afc == 2 || afc == 3;
    const int adaptationLength = hasAdaptation ? p[4] : 0;
    if (hasAdaptation && adaptationLength != 0 && (p[5] & 0x10)) {
        // The 33-bit base is spread over five bytes, its lowest bit at the top of p[10]; the finer
        // extension is dropped. Bytes 00 00 AF C8 00 give 175 * 512 + 200 * 2 = 90000, one second.
        c.pcr = (qint64(p[6]) << 25) | (qint64(p[7]) << 17) | (qint64(p[8]) << 9)
                | (qint64(p[9]) << 1) | (qint64(p[10]) >> 7);
    }
    if (p[1] & 0x40) {
        // Payload follows the 4-byte header, or the length byte and the adaptation field. That
        // length can reach 255, so the bound below keeps the reads up to pes[13] inside the
        // packet.
        const int start = hasAdaptation ? 5 + adaptationLength : 4;
        if (start + 14 <= kTsPacket) {
            const uchar *pes = p + start;
            if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[7] & 0x80)) {
                // The PTS comes in pieces of 3, 8, 7, 8 and 7 bits, separated by marker bits that
                // the shifts drop. Bytes 21 00 05 BF 21 give 2 * 32768 + 191 * 128 + 16 = 90000.
                c.pts = (qint64((pes[9] >> 1) & 0x7) << 30) | (qint64(pes[10]) << 22)
                        | (qint64(pes[11] >> 1) << 15) | (qint64(pes[12]) << 7)
                        | (qint64(pes[13]) >> 1);
            }
        }
    }
    return c;
}

// Walks the packets of a block, resynchronising on the sync byte; calls visit for each packet and
// stops when it returns false.
template <typename Visit>
void walkPackets(const QByteArray &bytes, Visit visit)
{
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    qint64 pos = 0;
    // Only whole packets are visited, as packetClocks() requires: 400 bytes holding packets at 0
    // and 188 leave the last 24 unread.
    while (pos + kTsPacket <= size) {
        if (data[pos] != 0x47) {
            ++pos;
            continue;
        }
        if (!visit(packetClocks(data + pos)))
            return;
        pos += kTsPacket;
    }
}

// The first PCR of a block (the walk stops there) and the first PTS met before it.
PacketClocks firstClocks(const QByteArray &bytes)
{
    PacketClocks first;
    walkPackets(bytes, [&](const PacketClocks &c) {
        if (c.pcr >= 0) {
            first.pcr = c.pcr;
            return false;
        }
        if (first.pts < 0 && c.pts >= 0)
            first.pts = c.pts;
        return true;
    });
    return first;
}

QByteArray readBlock(QFile &file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        return {};
    return file.read(length);
}

// Offsets must rise strictly, so that each entry built from them has a positive length: 0, 500,
// 500 is rejected at the second 500.
QString rangesError(const QString &path, const QList<qint64> &ranges, qint64 size)
{
    for (int i = 0; i < ranges.size(); ++i) {
        if (ranges[i] < 0 || ranges[i] >= size)
            return QStringLiteral("segment offset %1 of %2 lies outside the file (%3 bytes)")
                    .arg(QString::number(ranges[i]), path, QString::number(size));
        if (i > 0 && ranges[i] <= ranges[i - 1])
            return QStringLiteral("segment offsets of %1 out of order: %2 follows %3")
                    .arg(path, QString::number(ranges[i]), QString::number(ranges[i - 1]));
    }
    return {};
}

} // namespace

QString findVideoFile(const QString &folder)
{
    static const QRegularExpression re(QStringLiteral("^video1(?:\\.([A-Za-z0-9]+))?$"));
    for (const QString &name : visibleFiles(folder)) {
        const QRegularExpressionMatch m = re.match(name);
        if (m.hasMatch() && !isPlaylistExtension(m.captured(1)))
            return name;
    }
    return {};
}

// Keyed by number, so audio1 and audio01 share track 1 and the one listed later stays. A number
// too big for int is skipped.
QMap<int, QString> findAudioFiles(const QString &folder)
{
    static const QRegularExpression re(QStringLiteral("^audio(\\d+)(?:\\.([A-Za-z0-9]+))?$"));
    QMap<int, QString> files;
    for (const QString &name : visibleFiles(folder)) {
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch() || isPlaylistExtension(m.captured(2)))
            continue;
        bool ok = false;
        const int track = m.captured(1).toInt(&ok, 10);
        if (ok)
            files.insert(track, name);
    }
    return files;
}

double nominalSegmentDuration(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT Playlist FROM flow WHERE Type = 'video'")) || !q.next())
        return 1.0;
    static const QRegularExpression re(QStringLiteral("#EXTINF:([\\d.]+),"));
    const QRegularExpressionMatch m = re.match(q.value(0).toString());
    if (!m.hasMatch())
        return 1.0;
    bool ok = false;
    const double seconds = m.captured(1).toDouble(&ok);
    return ok && seconds > 0 ? seconds : 1.0;
}

QList<qint64> readSegmentRanges(QSqlDatabase &db, const QString &type, int track, QString *error)
{
    QSqlQuery q(db);
    const bool anyTrack = track < 0;
    bool ok = q.prepare(anyTrack
                        ? QStringLiteral("SELECT Range FROM flow WHERE Type = :type")
                        : QStringLiteral("SELECT Range FROM flow WHERE Type = :type AND Track = :track"));
    if (ok) {
        q.bindValue(QStringLiteral(":type"), type);
        if (!anyTrack)
            q.bindValue(QStringLiteral(":track"), track);
        ok = q.exec();
    }
    if (!ok) {
        *error = QStringLiteral("read ranges (type=%1, track=%2): %3")
                         .arg(type).arg(track).arg(q.lastError().text());
        return {};
    }
    if (!q.next()) {
        *error = QStringLiteral("no row in flow for type=%1, track=%2").arg(type).arg(track);
        return {};
    }
    // The blob is a run of 8-byte little-endian offsets. Incomplete bytes at the end are ignored,
    // so 20 bytes give two offsets, and an empty blob gives an empty list without an error.
    const QByteArray blob = q.value(0).toByteArray();
    QList<qint64> ranges;
    ranges.reserve(blob.size() / 8);
    for (qsizetype at = 0; at + 8 <= blob.size(); at += 8)
        ranges.append(qFromLittleEndian<qint64>(blob.constData() + at));
    return ranges;
}

QString extractInitSegment(QSqlDatabase &db, const QString &folder, const QString &type, int track,
                           bool hasExtension, QString *error)
{
    QSqlQuery q(db);
    bool ok = q.prepare(QStringLiteral("SELECT Init FROM flow WHERE Type = :type AND Track = :track"));
    if (ok) {
        q.bindValue(QStringLiteral(":type"), type);
        q.bindValue(QStringLiteral(":track"), track);
        ok = q.exec();
    }
    if (!ok) {
        *error = QStringLiteral("extract init (type=%1, track=%2): %3")
                         .arg(type).arg(track).arg(q.lastError().text());
        return {};
    }
    // A missing row and an empty blob both mean that there is no init file to write. *error stays
    // untouched, and the caller has to test it to tell this from a failure.
    if (!q.next())
        return {};
    const QByteArray init = q.value(0).toByteArray();
    if (init.isEmpty())
        return {};
    QString name = QStringLiteral("%1_%2_init").arg(type).arg(track);
    if (hasExtension)
        name += QLatin1String(".mp4");
    if (!writeFileAtomically(folder + QLatin1Char('/') + name, init, false,
                             QStringLiteral("open init file %1 for write: %2"),
                             QStringLiteral("write init file %1: %2"), error))
        return {};
    return name;
}

qint64 tsFirstClock(const QByteArray &bytes)
{
    const PacketClocks c = firstClocks(bytes);
    return c.pcr >= 0 ? c.pcr : c.pts;
}

// A PCR wins even over a later PTS, which keeps the end on the same clock as the segment starts,
// since those prefer the PCR too.
qint64 tsLastClock(const QByteArray &bytes)
{
    qint64 lastPcr = -1;
    qint64 lastPts = -1;
    walkPackets(bytes, [&](const PacketClocks &c) {
        if (c.pcr >= 0)
            lastPcr = c.pcr;
        else if (c.pts >= 0)
            lastPts = c.pts;
        return true;
    });
    return lastPcr >= 0 ? lastPcr : lastPts;
}

qint64 tsStartTimestamp(QFile &file, qint64 offset, qint64 window)
{
    // A segment's first packets nearly always carry a PCR: read a little first and the whole
    // window only when that part holds none. The walk is the same from the same offset, so the
    // first PCR of the short read is the first PCR of the window.
    const qint64 probe = std::min<qint64>(window, 4096);
    QByteArray block = readBlock(file, offset, probe);
    if (block.size() < kTsPacket)
        return -1;
    // A probe that holds just a PTS does not settle it, since a PCR further into the window takes
    // precedence. If the file ended inside the probe, a second read would bring nothing new.
    if (block.size() == probe && probe < window) {
        const qint64 pcr = firstClocks(block).pcr;
        if (pcr >= 0)
            return pcr;
        block = readBlock(file, offset, window);
    }
    return tsFirstClock(block);
}

qint64 tsEndTimestamp(QFile &file, qint64 tail)
{
    // A file shorter than tail is read whole. Otherwise the block may begin inside a packet, and
    // walkPackets() looks for the next sync byte; with the default tail, a file of 10000000 bytes
    // is read from 5805696.
    const qint64 size = file.size();
    const qint64 length = std::min(size, tail);
    const QByteArray block = readBlock(file, size - length, length);
    if (block.size() < kTsPacket)
        return -1;
    return tsLastClock(block);
}

QString buildMediaPlaylist(const QString &path, const QString &name, const QList<qint64> &ranges,
                           const QString &initName, double nominal, double targetSeconds,
                           QString *error)
{
    const qint64 size = QFileInfo(path).size();
    if (size < 1) {
        *error = QStringLiteral("ts file %1 missing or empty").arg(path);
        return {};
    }
    // Offsets that run backwards or beyond the file would give byte ranges no player can fetch.
    const QString bad = rangesError(path, ranges, size);
    if (!bad.isEmpty()) {
        *error = bad;
        return {};
    }

    // An entry holds at least one segment. With a nominal 1.0 and a target of 6.0, step is 6, and
    // 14 segments make 3 entries starting at 0, 6 and 12, the last covering two segments.
    const int step = std::max(1L, std::lround(targetSeconds / nominal));
    const int n = int(ranges.size());
    const int entries = (n + step - 1) / step;

    struct Entry
    {
        qint64 offset;
        qint64 length;
        double seconds;
    };
    QList<Entry> list;
    list.reserve(entries);

    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // starts[k] is the clock where entry k begins and also where entry k - 1 ends; endClock closes
    // the last entry.
    QList<qint64> starts;
    qint64 endClock = -1;
    if (opened) {
        starts.reserve(entries);
        for (int i = 0; i < n; i += step)
            starts.append(tsStartTimestamp(file, ranges[i]));
        endClock = tsEndTimestamp(file);
    }

    int fallbacks = 0;
    for (int k = 0, i = 0; i < n; ++k, i += step) {
        const qint64 offset = ranges[i];
        const qint64 end = i + step < n ? ranges[i + step] : size;
        const double nominalSeconds = std::min(step, n - i) * nominal;
        double seconds = -1;
        if (opened) {
            const qint64 from = starts[k];
            const qint64 to = k + 1 < starts.size() ? starts[k + 1] : endClock;
            if (from >= 0 && to >= 0) {
                qint64 d = to - from;
                // A negative difference is taken as a wrap of the clock: from 8589889592 to 45000
                // comes to 90000 ticks after the correction, one second.
                if (d < 0)
                    d += kClockWrap;
                seconds = double(d) / 90000.0;
            }
        }
        // A measured time must stay below three full entry lengths, 18 s for six segments of 1.0
        // s. The -1 of an unmeasured entry fails the test too. A short last entry falls back to
        // its own nominal length.
        if (!(seconds > 0 && seconds < step * nominal * 3)) {
            seconds = nominalSeconds;
            ++fallbacks;
        }
        list.append({offset, end - offset, seconds});
    }

    if (!opened) {
        qWarning().noquote() << "PlaylistGenerator: could not open" << path
                             << "to measure durations — using nominal; seeking will drift";
    } else if (fallbacks > 0) {
        qWarning().noquote() << "PlaylistGenerator:" << name << "— nominal duration" << "for"
                             << fallbacks << "of" << entries
                             << "segments (no readable stream timestamp); seeking may"
                             << "drift past those";
    }

    double longest = 0;
    for (const Entry &e : list)
        longest = std::max(longest, e.seconds);

    QString text;
    text.reserve(64 * n + 256);
    text += QLatin1String("#EXTM3U\n#EXT-X-VERSION:6\n");
    // HLS wants a target duration that no entry exceeds, hence the rounding up: 6.006 gives 7. An
    // empty list still gives 1.
    text += QStringLiteral("#EXT-X-TARGETDURATION:%1\n").arg(std::max(1, int(std::ceil(longest))));
    text += QLatin1String("#EXT-X-MEDIA-SEQUENCE:0");
    if (!initName.isEmpty())
        text += QStringLiteral("\n#EXT-X-MAP:URI=\"%1\"").arg(initName);
    for (const Entry &e : list) {
        text += QLatin1String("\n#EXTINF:") + QString::number(e.seconds, 'f', 3)
                + QLatin1String(",\n#EXT-X-BYTERANGE:") + QString::number(e.length)
                + QLatin1Char('@') + QString::number(e.offset) + QLatin1Char('\n') + name;
    }
    text += QLatin1String("\n#EXT-X-ENDLIST");
    return text;
}

// The codecs are chosen by whether the video has init data, not read from the media. The playlist
// names must match those writePlaylists() uses, and GROUP-ID must equal the AUDIO attribute.
QString buildMasterPlaylist(bool videoHasInit, const QList<int> &audioTracks)
{
    const QString codecs = videoHasInit
            ? QStringLiteral("hev1.2.4.L120.B0,ac-4.02.01.01,ac-4.02.01.00")
            : QStringLiteral("ac-3,avc1.42e01e");
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"%1\",AUDIO=\"audio\"\n"
                                  "video.m3u8").arg(codecs);
    bool first = true;
    for (int track : audioTracks) {
        text += QStringLiteral("\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track %1\","
                               "DEFAULT=%2,AUTOSELECT=YES,URI=\"audio%1.m3u8\"")
                        .arg(track).arg(first ? QLatin1String("YES") : QLatin1String("NO"));
        first = false;
    }
    return text;
}

bool writeTextFileAtomically(const QString &path, const QString &text, QString *error)
{
    return writeFileAtomically(path, text.toUtf8(), true, QStringLiteral("open %1 for write: %2"),
                               QStringLiteral("write %1: %2"), error);
}
