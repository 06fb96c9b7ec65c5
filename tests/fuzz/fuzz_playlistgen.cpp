// Playlist generation end to end over a recording folder that this target builds from the input:
// a transport stream or fragmented MP4 video file with audio files beside it, and a metadata
// database whose flow rows give the segment index (true, dense or taken raw from the input), the
// nominal segment duration and the init segments.
//
// Input: a flags byte (bit 0 fragmented MP4; bits 1-2 the audio tracks, 1 to 3; bit 3 each audio row
// repeated; bits 4-5 the index: 0 true offsets, 1 an entry every few bytes, 2 raw offsets),
// the nominal duration's index, the segment count, then per segment its length in tenths of the
// nominal, then the index step or the raw offsets.
//
// Oracles, apart from the code under test: the kernel's count of bytes this process read stays
// within the generation's budget (a few times the media), and with true offsets the entries of
// each media playlist add up to the stream's true length, which this target knows because it
// wrote the clocks.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "hlsplaylists.h"
#include "playlistgenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include <cmath>

namespace {

FuzzFolder *folder = nullptr;

const double kNominals[] = {0.2, 0.5, 1.0, 2.002, 3.0, 6.0};
constexpr qint64 kTsRate = 90000;
constexpr quint32 kMp4Scale = 1000;

qint64 processBytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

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

QByteArray fullBox(const char *type, quint8 version, quint32 flags, const QByteArray &body)
{
    return box(type, be32((quint32(version) << 24) | (flags & 0xffffff)) + body);
}

// A transport stream packet, with a PCR when pcr >= 0.
QByteArray tsPacket(qint64 pcr)
{
    QByteArray p(188, '\xff');
    p[0] = 0x47;
    p[1] = 0x01;
    p[2] = 0x00;
    if (pcr >= 0) {
        p[3] = 0x30;
        p[4] = 7;
        p[5] = 0x10;
        const qint64 base = pcr;
        p[6] = char((base >> 25) & 0xff);
        p[7] = char((base >> 17) & 0xff);
        p[8] = char((base >> 9) & 0xff);
        p[9] = char((base >> 1) & 0xff);
        p[10] = char(((base & 1) << 7) | 0x7e);
        p[11] = 0;
    } else {
        p[3] = 0x10;
    }
    return p;
}

QByteArray mp4Init()
{
    const QByteArray mdhd = fullBox(
            "mdhd", 0, 0, be32(0) + be32(0) + be32(kMp4Scale) + be32(0) + QByteArray(4, '\0'));
    const QByteArray trex = fullBox("trex", 0, 0, be32(1) + be32(1) + be32(0) + be32(0) + be32(0));
    return box("ftyp", QByteArray("iso6\0\0\0\0", 8))
            + box("moov", box("trak", box("mdia", mdhd)) + box("mvex", trex));
}

// One fragment of one sample lasting duration, decoded from time on.
QByteArray mp4Fragment(quint32 time, quint32 duration)
{
    const QByteArray traf = box("traf",
                                fullBox("tfhd", 0, 0x020000, be32(1))
                                        + fullBox("tfdt", 0, 0, be32(time))
                                        + fullBox("trun", 0, 0x000100, be32(1) + be32(duration)));
    return box("moof", fullBox("mfhd", 0, 0, be32(1)) + traf) + box("mdat", QByteArray(64, '\0'));
}

struct Stream
{
    QByteArray media;
    QByteArray init;
    QList<qint64> offsets; // where each segment starts
    double seconds = 0; // the true length
};

Stream makeStream(bool fragmented, double nominal, const QList<quint8> &tenths)
{
    Stream s;
    const double rate = fragmented ? kMp4Scale : kTsRate;
    qint64 clock = 0;
    if (fragmented)
        s.init = mp4Init();
    for (const quint8 t : tenths) {
        // Each segment lasts 0.5 to 1.5 times the nominal, as a device's do.
        const qint64 length = std::llround(nominal * (0.5 + (t % 11) / 10.0) * rate);
        s.offsets << s.media.size();
        if (fragmented) {
            s.media += mp4Fragment(quint32(clock), quint32(length));
        } else {
            s.media += tsPacket(clock);
            for (int i = 0; i < 1 + t % 4; ++i)
                s.media += tsPacket(-1);
        }
        clock += length;
    }
    if (!fragmented && !tenths.isEmpty())
        s.media += tsPacket(clock); // the end of the stream
    s.seconds = double(clock) / rate;
    return s;
}

QByteArray rangesBlob(const QList<qint64> &offsets)
{
    QByteArray blob(offsets.size() * 8, '\0');
    for (qsizetype i = 0; i < offsets.size(); ++i)
        qToLittleEndian<qint64>(offsets[i], blob.data() + i * 8);
    return blob;
}

bool writeDatabase(const QString &path, double nominal, const QByteArray &ranges,
                   const QByteArray &init, const QList<int> &audioRows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("fuzz-gen"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("PRAGMA journal_mode=OFF"))
                    && q.exec(QStringLiteral("CREATE TABLE flow(ID INTEGER PRIMARY KEY, Type TEXT, "
                                             "Track INTEGER, Playlist TEXT, Init BLOB, Range BLOB)"));
            auto insert = [&](const QString &type, int track, const QString &playlist) {
                QSqlQuery w(db);
                w.prepare(QStringLiteral("INSERT INTO flow(Type, Track, Playlist, Init, Range) "
                                         "VALUES(?, ?, ?, ?, ?)"));
                w.addBindValue(type);
                w.addBindValue(track);
                w.addBindValue(playlist);
                w.addBindValue(init.isEmpty() ? QVariant() : QVariant(init));
                w.addBindValue(ranges);
                return w.exec();
            };
            ok = ok
                    && insert(QStringLiteral("video"), 1,
                              QStringLiteral("#EXTM3U\n#EXTINF:%1,\n").arg(nominal, 0, 'f', 3));
            for (const int track : audioRows)
                ok = ok && insert(QStringLiteral("audio"), track, QString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz-gen"));
    return ok;
}

// The summed #EXTINF of a media playlist, and its entry count.
double playlistSeconds(const QString &path, int *entries)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression re(QStringLiteral("#EXTINF:([0-9.]+),"));
    double total = 0;
    *entries = 0;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = re.globalMatch(text); it.hasNext(); ++*entries)
        total += it.next().captured(1).toDouble();
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    folder = new FuzzFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const quint8 flags = in.take<quint8>();
    const bool fragmented = flags & 1;
    const int audioTracks = 1 + ((flags >> 1) & 3) % 3;
    const bool repeatedRows = flags & 8;
    const int indexMode = (flags >> 4) & 3;
    const double nominal = kNominals[in.take<quint8>() % std::size(kNominals)];
    const int count = 1 + in.take<quint8>() % 64;
    QList<quint8> tenths;
    for (int i = 0; i < count; ++i)
        tenths << in.take<quint8>();
    const Stream stream = makeStream(fragmented, nominal, tenths);

    QList<qint64> offsets = stream.offsets;
    if (indexMode == 1) {
        // An entry every few bytes: offsets need only increase.
        const qint64 every = 1 + in.take<quint8>() % 64;
        offsets.clear();
        for (qint64 at = 0; at < stream.media.size(); at += every)
            offsets << at;
    } else if (indexMode >= 2) {
        offsets.clear();
        while (in.remaining() >= 8)
            offsets << in.take<qint64>();
    }

    folder->clear();
    const QString video = fragmented ? QStringLiteral("video1.mp4") : QStringLiteral("video1");
    QList<int> audioRows;
    QStringList mediaFiles{video};
    for (int t = 1; t <= audioTracks; ++t) {
        mediaFiles << (fragmented ? QStringLiteral("audio%1.mp4") : QStringLiteral("audio%1")).arg(t);
        for (int r = 0; r < (repeatedRows ? 3 : 1); ++r)
            audioRows << t;
    }
    for (const QString &name : mediaFiles) {
        QFile out(folder->file(name));
        FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.write(stream.media) == stream.media.size());
    }
    const QString dbPath = folder->file(QStringLiteral("tn_metadata.db"));
    FUZZ_CHECK(writeDatabase(dbPath, nominal, rangesBlob(offsets), stream.init, audioRows));
    const qint64 dbBytes = QFileInfo(dbPath).size();

    const qint64 before = processBytesRead();
    const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(folder->path());
    const qint64 read = processBytesRead() - before;

    // Whatever the index says, the media is read a few times over at most: the generation's own
    // count within its budget, and the kernel's count within that plus the database (read more
    // than once by its queries), the init segments and the playlists' listing.
    const qint64 mediaBytes = stream.media.size() * mediaFiles.size();
    FUZZ_CHECK(r.mediaBytes == mediaBytes);
    FUZZ_CHECK(r.bytesRead <= mediaReadLimit(mediaBytes));
    if (before >= 0)
        FUZZ_CHECK(read <= mediaReadLimit(mediaBytes) + 16 * dbBytes
                           + mediaFiles.size() * stream.init.size() + (1 << 20));
    FUZZ_CHECK(r.ok || !r.error.isEmpty());

    if (indexMode == 0) {
        // True offsets: the generation succeeds, and each playlist's entries add up to the
        // stream's length (each entry rounded to a millisecond).
        FUZZ_CHECK(r.ok);
        QStringList playlists{QStringLiteral("video.m3u8")};
        for (int t = 1; t <= audioTracks; ++t)
            playlists << QStringLiteral("audio%1.m3u8").arg(t);
        for (const QString &name : playlists) {
            int entries = 0;
            const double seconds = playlistSeconds(folder->file(name), &entries);
            FUZZ_CHECK(entries >= 1);
            FUZZ_CHECK(std::abs(seconds - stream.seconds) <= 0.0005 * entries + 1e-6);
        }
        // One rendition per audio track, however often its row repeats.
        QFile master(folder->file(QStringLiteral("master.m3u8")));
        FUZZ_CHECK(master.open(QIODevice::ReadOnly));
        FUZZ_CHECK(master.readAll().count("#EXT-X-MEDIA:") == audioTracks);
    }
    return 0;
}
