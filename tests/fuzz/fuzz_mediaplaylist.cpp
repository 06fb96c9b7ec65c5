// The media playlists written over a recording's own files: the segment offsets and the nominal
// segment duration come from its metadata database, the clocks from its media file (a transport
// stream or fragmented MP4). Input: a count of segments and their offset steps, the video row's
// device playlist text, then the media file's bytes.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "hlsplaylists.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include <cmath>

namespace {

FuzzFolder *folder = nullptr;
QSqlDatabase *db = nullptr;

constexpr qint64 kClockRange = qint64(1) << 33;

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray box(const char *type, const QByteArray &body)
{
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// version 0 or 1, flags, then the body.
QByteArray fullBox(const char *type, quint8 version, quint32 flags, const QByteArray &body)
{
    return box(type, be32((quint32(version) << 24) | (flags & 0xffffff)) + body);
}

// A fragment whose samples last the given durations, decoded from time on.
QByteArray moofOf(quint64 time, const QList<quint16> &durations)
{
    QByteArray samples;
    for (const quint16 d : durations)
        samples += be32(d);
    const QByteArray traf = box(
            "traf",
            fullBox("tfhd", 0, 0x020000, be32(1))
                    + fullBox("tfdt", 1, 0, be32(quint32(time >> 32)) + be32(quint32(time)))
                    + fullBox("trun", 0, 0x000100, be32(quint32(durations.size())) + samples));
    return box("moof", fullBox("mfhd", 0, 0, be32(1)) + traf);
}

QByteArray initOf(quint32 timescale, quint32 defaultDuration)
{
    const QByteArray mdhd = fullBox(
            "mdhd", 0, 0, be32(0) + be32(0) + be32(timescale) + be32(0) + QByteArray(4, '\0'));
    const QByteArray trex = fullBox("trex", 0, 0,
                                    be32(1) + be32(1) + be32(defaultDuration) + be32(0) + be32(0));
    return box("ftyp", QByteArray("iso6\0\0\0\0", 8))
            + box("moov", box("trak", box("mdia", mdhd)) + box("mvex", trex));
}

void checkPlaylist(const QString &text, const QList<qint64> &ranges, qint64 fileSize,
                   const QString &name)
{
    FUZZ_CHECK(text.startsWith(QLatin1String("#EXTM3U\n")));
    FUZZ_CHECK(text.endsWith(QLatin1String("\n#EXT-X-ENDLIST")));

    static const QRegularExpression target(QStringLiteral("#EXT-X-TARGETDURATION:(\\d+)\n"));
    const QRegularExpressionMatch t = target.match(text);
    FUZZ_CHECK(t.hasMatch());
    bool ok = false;
    const qint64 targetDuration = t.captured(1).toLongLong(&ok);
    FUZZ_CHECK(ok && targetDuration >= 1);

    // Entries cover the file from the first segment to its end without gap or overlap, each
    // no longer than the target duration, which players require.
    static const QRegularExpression entry(
            QStringLiteral("\n#EXTINF:([^,\n]*),\n#EXT-X-BYTERANGE:(\\d+)@(\\d+)\n([^\n]*)"));
    qint64 expectedOffset = ranges.first();
    qsizetype entries = 0;
    for (auto it = entry.globalMatch(text); it.hasNext(); ++entries) {
        const QRegularExpressionMatch m = it.next();
        const double seconds = m.captured(1).toDouble(&ok);
        FUZZ_CHECK(ok && std::isfinite(seconds) && seconds > 0);
        FUZZ_CHECK(std::lround(seconds) <= targetDuration);
        const qint64 length = m.captured(2).toLongLong(&ok);
        FUZZ_CHECK(ok && length > 0);
        FUZZ_CHECK(m.captured(3).toLongLong() == expectedOffset);
        FUZZ_CHECK(m.captured(4) == name);
        expectedOffset += length;
    }
    FUZZ_CHECK(entries >= 1 && entries <= ranges.size());
    FUZZ_CHECK(expectedOffset == fileSize);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    folder = new FuzzFolder;
    db = new QSqlDatabase(
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz")));
    db->setDatabaseName(QStringLiteral(":memory:"));
    QSqlQuery q(*db);
    FUZZ_CHECK(db->open()
               && q.exec(QStringLiteral("CREATE TABLE flow(ID INTEGER PRIMARY KEY, Type TEXT, "
                                        "Track INTEGER, Range BLOB, Init BLOB, Playlist TEXT)"))
               && q.exec(QStringLiteral("INSERT INTO flow(ID, Type, Track) VALUES(1, 'video', 1)")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int count = in.take<quint8>();
    QList<quint16> steps;
    for (int i = 0; i < count; ++i)
        steps.append(in.take<quint16>());
    const QByteArray devicePlaylist = in.bytes(in.take<quint8>());
    const QByteArray ts = in.rest();

    // The clocks are 33-bit values of the stream, or -1; fragment times are -1 or positive.
    for (const qint64 clock : {tsFirstClock(ts), tsLastClock(ts)})
        FUZZ_CHECK(clock >= -1 && clock < kClockRange);
    const Mp4FragmentTiming fragment = mp4FragmentTiming(ts, quint32(steps.value(0)));
    FUZZ_CHECK(fragment.decodeTime >= -1 && fragment.duration >= -1);
    tsSyncAt(ts);
    mp4TrackTiming(ts);

    // Fragments and init segments built here read back as written.
    const quint64 time = quint64(devicePlaylist.size()) * 900000000ull + count;
    const Mp4FragmentTiming built = mp4FragmentTiming(moofOf(time, steps), 0);
    qint64 total = 0;
    for (const quint16 d : steps)
        total += d;
    FUZZ_CHECK(built.decodeTime == qint64(time));
    FUZZ_CHECK(built.duration == total);
    const quint32 timescale = 1 + quint32(steps.value(1)) * 7;
    const Mp4TrackTiming track = mp4TrackTiming(initOf(timescale, steps.value(2)));
    FUZZ_CHECK(track.timescale == timescale && track.defaultSampleDuration == steps.value(2));

    const QString name = QStringLiteral("video1");
    FUZZ_CHECK(folder->reset(name, ts));

    // Offsets as the database stores them, the first one past whatever heads the file (an MP4
    // init segment); a zero step after it repeats an offset, which is refused.
    QList<qint64> ranges;
    qint64 offset = 0;
    for (const quint16 step : steps) {
        offset += step;
        ranges.append(offset);
    }
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("UPDATE flow SET Playlist = ? WHERE ID = 1"));
    q.addBindValue(QString::fromUtf8(devicePlaylist));
    FUZZ_CHECK(q.exec());
    const double nominal = nominalSegmentDuration(*db);

    QString error;
    const QString text = buildMediaPlaylist(folder->file(name), name, ranges, QString(), nominal,
                                            6.0, &error);
    // Offsets that repeat, run backwards or lie outside the file are refused with a reason.
    bool rangesValid = true;
    for (qsizetype i = 0; i < ranges.size(); ++i)
        rangesValid = rangesValid && ranges[i] < ts.size() && (i == 0 || ranges[i] > ranges[i - 1]);
    if (ts.isEmpty() || !rangesValid) {
        FUZZ_CHECK(!error.isEmpty() && text.isEmpty());
        return 0;
    }
    if (ranges.isEmpty())
        return 0;
    FUZZ_CHECK(error.isEmpty());
    checkPlaylist(text, ranges, ts.size(), name);
    return 0;
}
