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
const qint64 kClockWrap = qint64(1) << 33;
const qint64 kTsClockRate = 90000;

// A device segment is at least 10 ms and at most an hour long; anything else in its playlist is
// noise, and the nominal duration is unknown then.
const double kMinNominal = 0.01;
const double kMaxNominal = 3600.0;
const double kUnknownNominal = 1.0;

// A measured entry far shorter than its nominal length comes from a misread clock; the last entry
// may hold a short final segment, but never one that rounds to nothing.
const double kMinMeasuredFraction = 1.0 / 3.0;
const double kMinMeasuredLastSeconds = 0.1;

// Bounds of the fragmented-MP4 walk: boxes looked at for a segment's first moof and for the file's
// last fragment, and the largest moof or init segment read into memory.
const int kMaxBoxesToFirstFragment = 64;
const int kMaxBoxesToEnd = 10000;
const qint64 kMaxMp4ReadBytes = 4 << 20;
// Decode times and durations beyond this are nonsense; kept below it, their sums cannot overflow.
const qint64 kMaxMp4Time = qint64(1) << 60;

bool saneNominal(double seconds)
{
    return seconds >= kMinNominal && seconds <= kMaxNominal;
}

constexpr quint32 fourcc(const char (&code)[5])
{
    return (quint32(uchar(code[0])) << 24) | (quint32(uchar(code[1])) << 16)
            | (quint32(uchar(code[2])) << 8) | quint32(uchar(code[3]));
}

// Big-endian integers inside [0, end) of bytes; false when they do not fit.
bool readBe32(const QByteArray &bytes, qint64 at, qint64 end, quint32 *value)
{
    if (at < 0 || at + 4 > end || end > bytes.size())
        return false;
    *value = qFromBigEndian<quint32>(bytes.constData() + at);
    return true;
}

bool readBe64(const QByteArray &bytes, qint64 at, qint64 end, quint64 *value)
{
    if (at < 0 || at + 8 > end || end > bytes.size())
        return false;
    *value = qFromBigEndian<quint64>(bytes.constData() + at);
    return true;
}

// One box header at the start of head, in a container with `left` bytes from there on: its type,
// total size and header length. False when the header is cut or the size does not fit.
bool boxHeader(const QByteArray &head, qint64 left, quint32 *type, qint64 *size, qint64 *header)
{
    quint32 size32 = 0;
    if (left < 8 || !readBe32(head, 0, head.size(), &size32))
        return false;
    readBe32(head, 4, head.size(), type);
    quint64 total = size32;
    *header = 8;
    if (size32 == 1) {
        if (left < 16 || !readBe64(head, 8, head.size(), &total))
            return false;
        *header = 16;
    } else if (size32 == 0) {
        total = quint64(left); // to the end of the container
    }
    if (total < quint64(*header) || total > quint64(left))
        return false;
    *size = qint64(total);
    return true;
}

struct Box
{
    quint32 type = 0;
    qint64 body = 0; // first byte after the header
    qint64 end = 0; // first byte after the box
};

// The box at pos of a container ending at end (both inside bytes).
bool boxAt(const QByteArray &bytes, qint64 pos, qint64 end, Box *box)
{
    if (pos < 0 || pos >= end || end > bytes.size())
        return false;
    const QByteArray head = bytes.mid(pos, 16);
    qint64 size = 0;
    qint64 header = 0;
    if (!boxHeader(head, end - pos, &box->type, &size, &header))
        return false;
    box->body = pos + header;
    box->end = pos + size;
    return true;
}

// The first child of the given type among the boxes in [from, end).
bool findBox(const QByteArray &bytes, qint64 from, qint64 end, quint32 type, Box *found)
{
    Box box;
    for (qint64 pos = from; boxAt(bytes, pos, end, &box); pos = box.end) {
        if (box.type == type) {
            *found = box;
            return true;
        }
    }
    return false;
}

// The summed sample durations of one trun box, -1 when it cannot tell.
qint64 trunDuration(const QByteArray &bytes, const Box &trun, quint32 defaultDuration)
{
    quint32 flags = 0;
    quint32 count = 0;
    if (!readBe32(bytes, trun.body, trun.end, &flags)
        || !readBe32(bytes, trun.body + 4, trun.end, &count))
        return -1;
    flags &= 0xFFFFFF;
    qint64 pos = trun.body + 8;
    if (flags & 0x1)
        pos += 4; // data offset
    if (flags & 0x4)
        pos += 4; // first sample flags
    const int fields = bool(flags & 0x100) + bool(flags & 0x200) + bool(flags & 0x400)
            + bool(flags & 0x800);
    if (!(flags & 0x100)) {
        if (defaultDuration == 0)
            return -1;
        const quint64 total = quint64(count) * quint64(defaultDuration); // both below 2^32
        return total <= quint64(kMaxMp4Time) ? qint64(total) : -1;
    }
    // Every sample record must lie inside the box.
    if (pos + qint64(count) * fields * 4 > trun.end)
        return -1;
    qint64 total = 0;
    for (quint32 i = 0; i < count; ++i, pos += fields * 4) {
        quint32 d = 0;
        readBe32(bytes, pos, trun.end, &d);
        total += d;
    }
    return total;
}

// The kind of clock a media file's segments carry.
enum class ClockKind { None, TransportStream, FragmentedMp4 };

// The moof boxes of a file from offset on, up to maxBoxes boxes: visit(timing) for each, until it
// returns false.
QByteArray readBlock(QFile &file, qint64 offset, qint64 length, MediaReadBudget *budget);

// The moof boxes of the bytes [offset, end) of a file, up to maxBoxes boxes: visit(timing) for
// each, until it returns false. Nothing at or past end is read.
template <typename Visit>
void walkFragments(QFile &file, qint64 offset, qint64 end, int maxBoxes, quint32 defaultDuration,
                   MediaReadBudget *budget, Visit visit)
{
    end = std::min(end, file.size());
    qint64 pos = offset;
    for (int n = 0; n < maxBoxes && pos + 8 <= end; ++n) {
        const QByteArray head = readBlock(file, pos, std::min<qint64>(16, end - pos), budget);
        quint32 type = 0;
        qint64 boxSize = 0;
        qint64 header = 0;
        if (!boxHeader(head, end - pos, &type, &boxSize, &header))
            return;
        if (type == fourcc("moof")) {
            if (boxSize > kMaxMp4ReadBytes)
                return;
            const QByteArray moof = readBlock(file, pos, boxSize, budget);
            if (moof.size() != boxSize)
                return;
            if (!visit(mp4FragmentTiming(moof, defaultDuration)))
                return;
        }
        pos += boxSize;
    }
}

// The timing of a fragmented MP4 stream: its init segment beside the media file, else the moov at
// the head of the media file itself.
Mp4TrackTiming fileTrackTiming(QFile &media, const QString &path, const QString &initName,
                               qint64 firstOffset, MediaReadBudget *budget)
{
    if (!initName.isEmpty()) {
        QFile init(QFileInfo(path).dir().filePath(initName));
        if (init.open(QIODevice::ReadOnly)) {
            const Mp4TrackTiming t = mp4TrackTiming(init.read(kMaxMp4ReadBytes));
            if (t.timescale > 0)
                return t;
        }
    }
    if (firstOffset <= 0)
        return {};
    return mp4TrackTiming(readBlock(media, 0, std::min(firstOffset, kMaxMp4ReadBytes), budget));
}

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
    const int afc = (p[3] >> 4) & 0x3;
    const bool hasAdaptation = afc == 2 || afc == 3;
    const int adaptationLength = hasAdaptation ? p[4] : 0;
    if (hasAdaptation && adaptationLength != 0 && (p[5] & 0x10)) {
        c.pcr = (qint64(p[6]) << 25) | (qint64(p[7]) << 17) | (qint64(p[8]) << 9)
                | (qint64(p[9]) << 1) | (qint64(p[10]) >> 7);
    }
    if (p[1] & 0x40) {
        const int start = hasAdaptation ? 5 + adaptationLength : 4;
        if (start + 14 <= kTsPacket) {
            const uchar *pes = p + start;
            if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[7] & 0x80)) {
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

QByteArray readBlock(QFile &file, qint64 offset, qint64 length, MediaReadBudget *budget)
{
    if (offset < 0 || length <= 0)
        return {};
    length = std::min(length, file.size() - offset);
    if (length <= 0)
        return {};
    if (budget) {
        if (budget->exceeded || length > budget->limit - budget->used) {
            budget->exceeded = true;
            return {};
        }
    }
    if (!file.seek(offset))
        return {};
    QByteArray bytes = file.read(length);
    if (budget)
        budget->used += bytes.size();
    return bytes;
}

// The clock at a segment start, reading at most window bytes from offset.
qint64 tsStartClock(QFile &file, qint64 offset, qint64 window, MediaReadBudget *budget)
{
    // A segment's first packets nearly always carry a PCR: read a little first and the whole
    // window only when that part holds none. The walk is the same from the same offset, so the
    // first PCR of the short read is the first PCR of the window.
    const qint64 probe = std::min<qint64>(window, 4096);
    QByteArray block = readBlock(file, offset, probe, budget);
    if (block.size() < kTsPacket)
        return -1;
    if (block.size() == probe && probe < window) {
        const qint64 pcr = firstClocks(block).pcr;
        if (pcr >= 0)
            return pcr;
        block = readBlock(file, offset, window, budget);
    }
    return tsFirstClock(block);
}

// The clock at the end of the file, scanning the last tail bytes of it but none before from.
qint64 tsEndClock(QFile &file, qint64 tail, qint64 from, MediaReadBudget *budget)
{
    const qint64 size = file.size();
    const qint64 length = std::min(size - std::max<qint64>(0, from), tail);
    const QByteArray block = readBlock(file, size - length, length, budget);
    if (block.size() < kTsPacket)
        return -1;
    return tsLastClock(block);
}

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
        return kUnknownNominal;
    static const QRegularExpression re(QStringLiteral("#EXTINF:([\\d.]+),"));
    const QRegularExpressionMatch m = re.match(q.value(0).toString());
    if (!m.hasMatch())
        return kUnknownNominal;
    bool ok = false;
    const double seconds = m.captured(1).toDouble(&ok);
    return ok && saneNominal(seconds) ? seconds : kUnknownNominal;
}

QList<qint64> readSegmentRanges(QSqlDatabase &db, const QString &type, int track, QString *error)
{
    QSqlQuery q(db);
    const bool anyTrack = track < 0;
    bool ok = q.prepare(
            anyTrack ? QStringLiteral("SELECT Range FROM flow WHERE Type = :type")
                     : QStringLiteral("SELECT Range FROM flow WHERE Type = :type AND Track = :track"));
    if (ok) {
        q.bindValue(QStringLiteral(":type"), type);
        if (!anyTrack)
            q.bindValue(QStringLiteral(":track"), track);
        ok = q.exec();
    }
    if (!ok) {
        *error = QStringLiteral("read ranges (type=%1, track=%2): %3")
                         .arg(type)
                         .arg(track)
                         .arg(q.lastError().text());
        return {};
    }
    if (!q.next()) {
        *error = QStringLiteral("no row in flow for type=%1, track=%2").arg(type).arg(track);
        return {};
    }
    const QByteArray blob = q.value(0).toByteArray();
    // An index without a single offset would give a playlist of no segments that plays nothing.
    if (blob.size() < 8) {
        *error = QStringLiteral("the segment index of type=%1, track=%2 is empty (%3 bytes)")
                         .arg(type)
                         .arg(track)
                         .arg(blob.size());
        return {};
    }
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
                         .arg(type)
                         .arg(track)
                         .arg(q.lastError().text());
        return {};
    }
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

bool tsSyncAt(const QByteArray &bytes)
{
    const qint64 packets = std::min<qint64>(4, bytes.size() / kTsPacket);
    if (packets < 1)
        return false;
    for (qint64 k = 0; k < packets; ++k) {
        if (uchar(bytes.at(k * kTsPacket)) != 0x47)
            return false;
    }
    return true;
}

Mp4TrackTiming mp4TrackTiming(const QByteArray &init)
{
    Mp4TrackTiming timing;
    const qint64 size = init.size();
    Box moov, trak, mdia, mdhd;
    if (!findBox(init, 0, size, fourcc("moov"), &moov)
        || !findBox(init, moov.body, moov.end, fourcc("trak"), &trak)
        || !findBox(init, trak.body, trak.end, fourcc("mdia"), &mdia)
        || !findBox(init, mdia.body, mdia.end, fourcc("mdhd"), &mdhd))
        return timing;
    if (mdhd.body >= mdhd.end)
        return timing;
    // Version 1 has 64-bit creation and modification times before the timescale.
    const qint64 at = mdhd.body + (init.at(mdhd.body) == 1 ? 20 : 12);
    quint32 timescale = 0;
    if (!readBe32(init, at, mdhd.end, &timescale))
        return timing;
    timing.timescale = timescale;
    Box mvex, trex;
    if (findBox(init, moov.body, moov.end, fourcc("mvex"), &mvex)
        && findBox(init, mvex.body, mvex.end, fourcc("trex"), &trex))
        readBe32(init, trex.body + 12, trex.end, &timing.defaultSampleDuration);
    return timing;
}

Mp4FragmentTiming mp4FragmentTiming(const QByteArray &moof, quint32 defaultSampleDuration)
{
    Mp4FragmentTiming timing;
    Box box, traf;
    if (!boxAt(moof, 0, moof.size(), &box) || box.type != fourcc("moof")
        || !findBox(moof, box.body, box.end, fourcc("traf"), &traf))
        return timing;

    Box tfhd;
    if (findBox(moof, traf.body, traf.end, fourcc("tfhd"), &tfhd)) {
        quint32 flags = 0;
        if (readBe32(moof, tfhd.body, tfhd.end, &flags)) {
            qint64 at = tfhd.body + 8; // after the version, flags and track id
            if (flags & 0x1)
                at += 8; // base data offset
            if (flags & 0x2)
                at += 4; // sample description index
            quint32 duration = 0;
            if ((flags & 0x8) && readBe32(moof, at, tfhd.end, &duration))
                defaultSampleDuration = duration;
        }
    }

    Box tfdt;
    if (findBox(moof, traf.body, traf.end, fourcc("tfdt"), &tfdt) && tfdt.body < tfdt.end) {
        if (moof.at(tfdt.body) == 1) {
            quint64 time = 0;
            if (readBe64(moof, tfdt.body + 4, tfdt.end, &time) && time <= quint64(kMaxMp4Time))
                timing.decodeTime = qint64(time);
        } else {
            quint32 time = 0;
            if (readBe32(moof, tfdt.body + 4, tfdt.end, &time))
                timing.decodeTime = time;
        }
    }

    qint64 total = 0;
    bool any = false;
    Box run;
    for (qint64 pos = traf.body; boxAt(moof, pos, traf.end, &run); pos = run.end) {
        if (run.type != fourcc("trun"))
            continue;
        const qint64 d = trunDuration(moof, run, defaultSampleDuration);
        if (d < 0 || total > kMaxMp4Time - d)
            return {timing.decodeTime, -1};
        total += d;
        any = true;
    }
    if (any)
        timing.duration = total;
    return timing;
}

qint64 tsStartTimestamp(QFile &file, qint64 offset, qint64 window)
{
    return tsStartClock(file, offset, window, nullptr);
}

qint64 tsEndTimestamp(QFile &file, qint64 tail)
{
    return tsEndClock(file, tail, 0, nullptr);
}

qint64 mediaReadLimit(qint64 mediaBytes)
{
    // Each entry reads at most its own bytes about three times over (box headers, its first
    // fragment, its probe and window) and the last entry once more for the end clock; the
    // constant covers the fixed reads of a tiny file.
    return 8 * std::max<qint64>(0, mediaBytes) + (1 << 20);
}

QString buildMediaPlaylist(const QString &path, const QString &name, const QList<qint64> &ranges,
                           const QString &initName, double nominal, double targetSeconds,
                           QString *error, MediaReadBudget *budget)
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

    if (!saneNominal(nominal))
        nominal = kUnknownNominal;
    const qint64 n = ranges.size();
    const double wanted = targetSeconds / nominal;
    const qint64 step = std::isfinite(wanted)
            ? std::llround(std::clamp(wanted, 1.0, double(std::max<qint64>(1, n))))
            : 1;
    const qint64 entries = (n + step - 1) / step;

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
    // The clock of every entry start and of the end of the file, in `rate` units per second.
    QList<qint64> starts;
    qint64 endClock = -1;
    double rate = kTsClockRate;
    ClockKind kind = ClockKind::None;
    if (opened && n > 0) {
        Mp4TrackTiming mp4;
        // The end of the entry that starts at ranges[i]: no entry's clock is read past it, so
        // however many entries an index holds, the reads add up to a few times the file.
        auto entryEnd = [&](qint64 i) { return i + step < n ? ranges[i + step] : size; };
        const qint64 lastStart = ranges[((n - 1) / step) * step];
        if (tsSyncAt(readBlock(file, ranges[0], std::min(4 * kTsPacket, entryEnd(0) - ranges[0]),
                               budget))) {
            kind = ClockKind::TransportStream;
        } else {
            mp4 = fileTrackTiming(file, path, initName, ranges[0], budget);
            if (mp4.timescale > 0) {
                kind = ClockKind::FragmentedMp4;
                rate = mp4.timescale;
            }
        }
        starts.reserve(entries);
        if (kind == ClockKind::TransportStream) {
            for (qint64 i = 0; i < n; i += step)
                starts.append(tsStartClock(
                        file, ranges[i], std::min<qint64>(200000, entryEnd(i) - ranges[i]), budget));
            endClock = tsEndClock(file, 4194304, lastStart, budget);
        } else if (kind == ClockKind::FragmentedMp4) {
            for (qint64 i = 0; i < n; i += step) {
                qint64 time = -1;
                walkFragments(file, ranges[i], entryEnd(i), kMaxBoxesToFirstFragment,
                              mp4.defaultSampleDuration, budget, [&](const Mp4FragmentTiming &t) {
                                  time = t.decodeTime;
                                  return false;
                              });
                starts.append(time);
            }
            walkFragments(file, ranges[n - 1], size, kMaxBoxesToEnd, mp4.defaultSampleDuration,
                          budget, [&](const Mp4FragmentTiming &t) {
                              if (t.decodeTime >= 0 && t.duration >= 0)
                                  endClock = std::max(endClock, t.decodeTime + t.duration);
                              return true;
                          });
        }
    }
    if (budget && budget->exceeded) {
        *error = QStringLiteral("reading the clocks of %1 took more than %2 bytes for %3 bytes of "
                                "media: its segment index does not describe the file")
                         .arg(path, QString::number(budget->limit), QString::number(size));
        return {};
    }

    qint64 fallbacks = 0;
    for (qint64 k = 0, i = 0; i < n; ++k, i += step) {
        const qint64 offset = ranges[i];
        const bool last = i + step >= n;
        const qint64 end = last ? size : ranges[i + step];
        const double nominalSeconds = double(std::min(step, n - i)) * nominal;
        double seconds = -1;
        if (kind != ClockKind::None) {
            const qint64 from = starts[k];
            const qint64 to = k + 1 < starts.size() ? starts[k + 1] : endClock;
            if (from >= 0 && to >= 0) {
                qint64 d = to - from;
                if (d < 0 && kind == ClockKind::TransportStream)
                    d += kClockWrap;
                seconds = double(d) / rate;
            }
        }
        const double shortest = last ? kMinMeasuredLastSeconds
                                     : nominalSeconds * kMinMeasuredFraction;
        if (!(seconds >= shortest && seconds < double(step) * nominal * 3)) {
            seconds = nominalSeconds;
            ++fallbacks;
        }
        list.append({offset, end - offset, seconds});
    }

    if (!opened) {
        qWarning().noquote() << "PlaylistGenerator: could not open" << path
                             << "to measure durations — using nominal; seeking will drift";
    } else if (fallbacks > 0) {
        qWarning().noquote() << "PlaylistGenerator:" << name << "— nominal duration"
                             << "for" << fallbacks << "of" << entries
                             << "segments (no readable stream timestamp); seeking may"
                             << "drift past those";
    }

    double longest = 0;
    for (const Entry &e : list)
        longest = std::max(longest, e.seconds);

    QString text;
    text.reserve(qsizetype(64) * entries + 256 + name.size() * entries);
    text += QLatin1String("#EXTM3U\n#EXT-X-VERSION:6\n");
    text += QLatin1String("#EXT-X-TARGETDURATION:")
            + QString::number(std::max<qint64>(1, qint64(std::ceil(longest)))) + QLatin1Char('\n');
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

QString buildMasterPlaylist(bool videoHasInit, const QList<int> &audioTracks)
{
    const QString codecs = videoHasInit
            ? QStringLiteral("hev1.2.4.L120.B0,ac-4.02.01.01,ac-4.02.01.00")
            : QStringLiteral("ac-3,avc1.42e01e");
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"%1\",AUDIO=\"audio\"\n"
                                  "video.m3u8")
                           .arg(codecs);
    bool first = true;
    for (int track : audioTracks) {
        text += QStringLiteral("\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track %1\","
                               "DEFAULT=%2,AUTOSELECT=YES,URI=\"audio%1.m3u8\"")
                        .arg(track)
                        .arg(first ? QLatin1String("YES") : QLatin1String("NO"));
        first = false;
    }
    return text;
}

bool writeTextFileAtomically(const QString &path, const QString &text, QString *error)
{
    return writeFileAtomically(path, text.toUtf8(), true, QStringLiteral("open %1 for write: %2"),
                               QStringLiteral("write %1: %2"), error);
}
