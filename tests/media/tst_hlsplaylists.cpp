// The playlist text and the computations behind it, on small synthetic folders.

#include "hlsplaylists.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>
#include <QtTest>

#include <cmath>

using namespace fixtures;

namespace {

// An open connection on folder/tn_metadata.db, removed with the object.
class Db
{
public:
    // The random connection name lets several Db objects exist in one process, since Qt keys its
    // connections by name. Write the database file before making the object, as the tests do with
    // writeFlowDatabase.
    explicit Db(const QString &folder)
        : m_name(QUuid::createUuid().toString())
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(folder + QStringLiteral("/tn_metadata.db"));
        m_db.open();
    }
    ~Db()
    {
        // The order matters: Qt warns and leaves queries unusable when a connection is removed
        // while a QSqlDatabase still refers to it. Assigning an empty handle to m_db drops that
        // reference first.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// The first capture of every match of pattern in the playlist.
QStringList captures(const QString &playlist, const QString &pattern)
{
    // Matches come back in playlist order. The pattern needs one capture group; without it, each
    // match would add an empty string.
    QStringList values;
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(playlist); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

// Durations stay text, so a comparison also checks the three decimals. The pattern takes no minus
// sign: a negative duration is left out, and the list comes up short.
QStringList extinfs(const QString &playlist)
{
    return captures(playlist, QStringLiteral("#EXTINF:([0-9.]+),"));
}

// Each result has the form length@offset, so "3000@6000" is the 3000 bytes that start at byte
// 6000.
QStringList byteranges(const QString &playlist)
{
    return captures(playlist, QStringLiteral("#EXT-X-BYTERANGE:(\\d+@\\d+)"));
}

// n segments of `packets` packets each; pcrs[i] goes on segment i's first packet (-1 = none).
QByteArray segments(const QList<qint64> &pcrs, int packets, QList<qint64> *offsets)
{
    // Each offset is noted before its segment is appended, so it marks the segment's first byte
    // and the first one is 0. The offsets are added to the caller's list, which should start
    // empty.
    QByteArray bytes;
    for (qint64 pcr : pcrs) {
        offsets->append(bytes.size());
        bytes += tsSegment(pcr, packets);
    }
    return bytes;
}

// Fragmented MP4 pieces: a box, an init segment and one fragment.
QByteArray be32(quint32 v)
{
    // MP4 numbers are stored with the most significant byte first, whatever the host's byte order.
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

// The size field counts its own 8 header bytes: a body of 10 bytes gives a box that says 18.
// Exactly four characters of the type are taken.
QByteArray box(const char *type, const QByteArray &body)
{
    return be32(quint32(body.size() + 8)) + QByteArray(type, 4) + body;
}

// The two mdhd versions put the timescale at different places. Version 1 has two 64-bit times
// before it (16 bytes), version 0 two 32-bit ones (8 bytes). The duration behind it grows from 4
// to 8 bytes likewise, hence 12 and 8 trailing bytes.
QByteArray mp4Init(quint32 timescale, quint32 trexDuration, int mdhdVersion = 0)
{
    const QByteArray mdhd = mdhdVersion == 1
            ? box("mdhd", be32(0x01000000) + QByteArray(16, 0) + be32(timescale) + QByteArray(12, 0))
            : box("mdhd", be32(0) + QByteArray(8, 0) + be32(timescale) + QByteArray(8, 0));
    const QByteArray trak = box("trak", box("tkhd", QByteArray(84, 0)) + box("mdia", mdhd));
    // The fourth number is the default sample duration, the last resort for a fragment that states
    // no durations itself. The two ones before it are the track id and the sample description
    // index.
    const QByteArray trex = box(
            "trex", be32(0) + be32(1) + be32(1) + be32(trexDuration) + be32(0) + be32(0));
    return box("ftyp", "iso6\0\0\0\0")
            + box("moov", box("mvhd", QByteArray(100, 0)) + trak + box("mvex", trex));
}

// How a fragment states its sample durations.
enum class Durations { PerSample, TfhdDefault, TrexDefault };

// Builds a moof and its mdat. The form decides where the durations go: into each trun entry, once
// into the tfhd, or nowhere, so that a reader has to take them from the init segment's trex.
QByteArray mp4Fragment(quint64 decodeTime, const QList<quint32> &samples, Durations form,
                       int tfdtVersion = 1)
{
    // Flag 0x000008 announces the default duration that is appended below, so flag and field must
    // change together. Only the first sample's value is written; samples of this form should
    // therefore be equal.
    QByteArray tfhd = be32(form == Durations::TfhdDefault ? 0x020008 : 0x020000) + be32(1);
    if (form == Durations::TfhdDefault)
        tfhd += be32(samples.value(0));
    // Version 1 stores the decode time as two 32-bit halves, high half first. Version 0 keeps just
    // the low half, so a time of 2^32 or more needs version 1.
    QByteArray tfdt = tfdtVersion == 1
            ? be32(0x01000000) + be32(quint32(decodeTime >> 32)) + be32(quint32(decodeTime))
            : be32(0) + be32(quint32(decodeTime));
    const bool perSample = form == Durations::PerSample;
    // Flag 0x000100 says that each entry starts with a duration, which makes entries 8 bytes
    // instead of 4. The zero after the sample count is the data offset that flag 0x000001
    // announces.
    QByteArray trun = be32(perSample ? 0x000301 : 0x000201) + be32(quint32(samples.size())) + be32(0);
    for (quint32 d : samples)
        trun += (perSample ? be32(d) : QByteArray()) + be32(10); // duration?, size
    const QByteArray moof = box(
            "moof",
            box("mfhd", be32(0) + be32(1))
                    + box("traf", box("tfhd", tfhd) + box("tfdt", tfdt) + box("trun", trun)));
    // Ten bytes per sample, as the trun states. The payload consists of 0x47, the transport stream
    // sync byte, so a reader that searches for packets in MP4 data finds plenty of false ones.
    return moof + box("mdat", QByteArray(10 * samples.size(), '\x47'));
}

// A free box of sync bytes at 188-byte spacing, each "packet" with a PCR flag, as a segment may
// start with.
QByteArray syncJunk(qint64 pcr)
{
    // The 8-byte box header moves the sync bytes to offsets 8, 196 and 384. A check at byte 0 sees
    // the box size instead, while a search for packets would find three with clocks pcr, pcr + 1
    // and pcr + 2.
    QByteArray packets;
    for (int i = 0; i < 3; ++i)
        packets += tsPacket(pcr + i, -1);
    return box("free", packets);
}

// What this process has read through the system so far, counted by the kernel; -1 where it
// does not tell.
qint64 processBytesRead()
{
    // The rchar counter grows with the bytes that read calls return, including those served from
    // the page cache. That makes it fit for measuring a file the test has just written.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test. A slot named like another plus "_data" fills a table
// first, and the test then runs once per row, fetching the columns by name with QFETCH. Slot
// names, column names and column types must therefore match between the two.
class TestHlsPlaylists : public QObject
{
    Q_OBJECT

private slots:
    void findVideoFile_data();
    void findVideoFile();
    void findAudioFiles();
    void nominalDuration_data();
    void nominalDuration();
    void entriesWithoutTimestamps_data();
    void entriesWithoutTimestamps();
    void playlistLayout();
    void measuredDurations_data();
    void measuredDurations();
    void unreadableMediaFallsBack();
    void clockWalk_data();
    void clockWalk();
    void tsSync_data();
    void tsSync();
    void mp4Timing_data();
    void mp4Timing();
    void fragmentTiming_data();
    void fragmentTiming();
    void fragmentedMp4Durations_data();
    void fragmentedMp4Durations();
    void denseIndex_data();
    void denseIndex();
    void insaneNominal_data();
    void insaneNominal();
    void badRanges_data();
    void badRanges();
    void missingMediaFile();
    void readRanges();
    void readRangesErrors();
    void initSegments_data();
    void initSegments();
    void masterPlaylist();
    void atomicWrite();
};

void TestHlsPlaylists::findVideoFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare") << QStringList{"video1", "audio1"} << "video1";
    QTest::newRow("extension") << QStringList{"video1.ts"} << "video1.ts";
    QTest::newRow("playlist only") << QStringList{"video1.m3u8", "video.m3u8"} << "";
    QTest::newRow("playlist any case") << QStringList{"video1.M3U8"} << "";
    QTest::newRow("playlist beside media")
            << QStringList{"video1.m3u8", "video1.mp4"} << "video1.mp4";
    // Track 10 begins with the same characters as track 1, so a plain prefix match would wrongly
    // take "video10".
    QTest::newRow("other track") << QStringList{"video2", "video10"} << "";
    // A dot must be followed by an extension of plain characters: a hyphen in it or nothing after
    // the dot rules the name out.
    QTest::newRow("odd extension") << QStringList{"video1.t-s", "video1."} << "";
    QTest::newRow("hidden") << QStringList{".video1"} << "";
}

void TestHlsPlaylists::findVideoFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &f : files)
        writeFile(dir.filePath(f), "x");
    // This folder's name would pass as a media file name, so every row also checks that folders
    // are skipped. The rows that expect an empty result would fail otherwise.
    QDir(dir.path()).mkdir(QStringLiteral("video1.d"));
    // The slot has the same name as the function under test and hides it inside the class; the
    // leading :: reaches the free function.
    QCOMPARE(::findVideoFile(dir.path()), expected);
}

void TestHlsPlaylists::findAudioFiles()
{
    QTemporaryDir dir;
    // Two names are good. The others fail as playlists in either case, for a missing or
    // non-numeric track, for a track number too large for an int, for a leading dot or for a
    // hyphen in the extension.
    for (const char *f : {"audio1", "audio2.ts", "audio3.m3u8", "audio4.M3U8", "audioX", "audio",
                          "audio99999999999", ".audio5", "audio6.a-b"})
        writeFile(dir.filePath(QString::fromLatin1(f)), "x");
    QMap<int, QString> expected{{1, "audio1"}, {2, "audio2.ts"}};
    QCOMPARE(::findAudioFiles(dir.path()), expected);

    // Two names for one track: exactly one of them is taken.
    writeFile(dir.filePath("audio01"), "x");
    // Both "audio1" and "audio01" read as track 1. The map has one place per track, so the size
    // stays 2, and the test leaves open which name wins.
    const QMap<int, QString> files = ::findAudioFiles(dir.path());
    QCOMPARE(files.size(), 2);
    QVERIFY(files.value(1) == "audio1" || files.value(1) == "audio01");
}

void TestHlsPlaylists::nominalDuration_data()
{
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<double>("expected");
    // The first EXTINF counts; the later 1.5 must not replace it. In the rows below, 1.0 is the
    // fallback for a value that is missing, malformed or outside 0.01 to 3600 seconds.
    QTest::newRow("2.002") << "#EXTM3U\n#EXTINF:2.002,\nvideo1\n#EXTINF:1.5,\n" << true << 2.002;
    QTest::newRow("whole") << "#EXTINF:10,\n" << true << 10.0;
    QTest::newRow("zero") << "#EXTINF:0,\n" << true << 1.0;
    QTest::newRow("bad number") << "#EXTINF:1.2.3,\n" << true << 1.0;
    // The comma is part of the tag's form, so a number without it is not taken, even though 4
    // would be a plausible duration.
    QTest::newRow("no comma") << "#EXTINF:4\n" << true << 1.0;
    QTest::newRow("empty") << "" << true << 1.0;
    QTest::newRow("tiny") << "#EXTINF:0.000000002,\n" << true << 1.0;
    QTest::newRow("huge") << "#EXTINF:10000000000,\n" << true << 1.0;
    // Both limits belong to the accepted range: 0.01 and 3600 come back unchanged.
    QTest::newRow("shortest taken") << "#EXTINF:0.01,\n" << true << 0.01;
    QTest::newRow("longest taken") << "#EXTINF:3600,\n" << true << 3600.0;
    QTest::newRow("no video row") << "" << false << 1.0;
}

void TestHlsPlaylists::nominalDuration()
{
    QFETCH(QString, playlist);
    QFETCH(bool, hasRow);
    QFETCH(double, expected);
    QTemporaryDir dir;
    // The audio row is there in each run, with a duration of 7 that no row expects. Reading the
    // wrong type would show up at once, most clearly in the row without video, where 1.0 is due.
    QList<FlowRow> rows{{"audio", 1, "#EXTINF:7,", {}, {}}};
    if (hasRow)
        rows.prepend({"video", 1, playlist, {}, {}});
    writeFlowDatabase(dir.path(), rows);
    Db db(dir.path());
    QCOMPARE(nominalSegmentDuration(db.db()), expected);
}

void TestHlsPlaylists::entriesWithoutTimestamps_data()
{
    QTest::addColumn<double>("nominal");
    QTest::addColumn<int>("ranges");
    QTest::addColumn<QStringList>("durations");
    QTest::addColumn<int>("target");
    // The step is the number of segments joined into one entry for a target of 6 s. Here 3 x 2.002
    // = 6.006, so ten segments give entries of 3, 3, 3 and 1. The target duration is the longest
    // entry rounded up: 6.006 becomes 7.
    QTest::newRow("2.002 s: step 3, short last")
            << 2.002 << 10 << QStringList{"6.006", "6.006", "6.006", "2.002"} << 7;
    QTest::newRow("10 s: step 1") << 10.0 << 3 << QStringList{"10.000", "10.000", "10.000"} << 10;
    QTest::newRow("0.9 s: step 7") << 0.9 << 10 << QStringList{"6.300", "2.700"} << 7;
    QTest::newRow("4 s: step 2") << 4.0 << 5 << QStringList{"8.000", "8.000", "4.000"} << 8;
    QTest::newRow("exact multiple") << 2.0 << 6 << QStringList{"6.000", "6.000"} << 6;
    QTest::newRow("one range") << 2.002 << 1 << QStringList{"2.002"} << 3;
    // Without ranges there are no entries, yet the target duration is still 1 and not 0.
    QTest::newRow("empty ranges") << 2.002 << 0 << QStringList{} << 1;
}

void TestHlsPlaylists::entriesWithoutTimestamps()
{
    QFETCH(double, nominal);
    QFETCH(int, ranges);
    QFETCH(QStringList, durations);
    QFETCH(int, target);
    QTemporaryDir dir;
    // Zero bytes hold no sync byte, so no timestamp is found and every entry is nominal.
    const int segmentBytes = 1000;
    // The file gets at least one segment's bytes even when there are no ranges, because an empty
    // file is an error of its own (see missingMediaFile).
    writeFile(dir.filePath("video1"), QByteArray(qMax(1, ranges) * segmentBytes, 0));
    QList<qint64> offsets;
    for (int i = 0; i < ranges; ++i)
        offsets << i * segmentBytes;

    QString error;
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", offsets, {}, nominal,
                                            6.0, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(extinfs(text), durations);
    // The line break after the number is part of the search; without it an expected 1 would also
    // match 10.
    QVERIFY(text.contains(QStringLiteral("#EXT-X-TARGETDURATION:%1\n").arg(target)));

    // The entries tile the file without gap or overlap.
    qint64 next = 0;
    // Each entry has to start where the one before ended. For ten ranges at step 3 that is 3000@0,
    // 3000@3000, 3000@6000 and 1000@9000.
    for (const QString &br : byteranges(text)) {
        const QStringList parts = br.split('@');
        QCOMPARE(parts[1].toLongLong(), next);
        next += parts[0].toLongLong();
    }
    // The last entry has no following offset to end at, so this sum checks that it runs to the end
    // of the file.
    QCOMPARE(next, ranges ? qint64(ranges) * segmentBytes : 0);
}

void TestHlsPlaylists::playlistLayout()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("video1.mp4"), QByteArray(3000, 0));
    QString error;
    // The first offset is 100, so the bytes before it belong to no entry. Three segments of 2 s
    // join into one of 6 s, with 3000 - 100 = 2900 bytes.
    const QString text = buildMediaPlaylist(dir.filePath("video1.mp4"), "video1.mp4",
                                            {100, 1100, 2100}, "video_1_init.mp4", 2.0, 6.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(text,
             QStringLiteral("#EXTM3U\n"
                            "#EXT-X-VERSION:6\n"
                            "#EXT-X-TARGETDURATION:6\n"
                            "#EXT-X-MEDIA-SEQUENCE:0\n"
                            "#EXT-X-MAP:URI=\"video_1_init.mp4\"\n"
                            "#EXTINF:6.000,\n"
                            "#EXT-X-BYTERANGE:2900@100\n"
                            "video1.mp4\n"
                            "#EXT-X-ENDLIST"));

    // With neither ranges nor an init name the map line and the entries drop out, but header and
    // end tag stay. As above, the text ends without a line break.
    const QString empty = buildMediaPlaylist(dir.filePath("video1.mp4"), "video1.mp4", {}, {}, 2.0,
                                             6.0, &error);
    QCOMPARE(empty,
             QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:1\n"
                            "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-ENDLIST"));
}

void TestHlsPlaylists::measuredDurations_data()
{
    // Four segments of nominal 2 s (step 1) with these PCRs at their starts and this last PCR of
    // the file (on the last segment's final packet).
    QTest::addColumn<QList<qint64>>("pcrs");
    QTest::addColumn<qint64>("lastPcr");
    QTest::addColumn<QStringList>("durations");
    // Clock values count 90000 ticks per second.
    const qint64 s = 90000;
    // An entry lasts from its own clock to the next segment's: 4.5 - 2 = 2.5 and 6 - 4.5 = 1.5.
    // The last has no successor and uses the file's last PCR: 7 - 6 = 1.
    QTest::newRow("measured") << QList<qint64>{0, 2 * s, 4 * s + s / 2, 6 * s} << 7 * s
                              << QStringList{"2.000", "2.500", "1.500", "1.000"};
    // The PCR base has 33 bits and starts again at 0. From wrap - s to s is 2 s once the
    // difference is taken modulo 2^33; a plain subtraction would give a large negative number.
    const qint64 wrap = (qint64(1) << 33);
    QTest::newRow("33-bit wrap") << QList<qint64>{wrap - 3 * s, wrap - s, s, 3 * s} << 5 * s
                                 << QStringList{"2.000", "2.000", "2.000", "2.000"};
    // 6 s or more for a 2 s entry is a broken clock: nominal instead.
    QTest::newRow("3x bound") << QList<qint64>{0, 6 * s, 8 * s - 1, 10 * s} << 12 * s
                              << QStringList{"2.000", "2.000", "2.000", "2.000"};
    // Nine ticks are 0.1 ms, so the first entry measures 5.9999 s. That is below the bound of 3 x
    // 2 s and is kept, though it prints as 6.000.
    QTest::newRow("just under bound") << QList<qint64>{0, 6 * s - 9, 8 * s, 10 * s} << 12 * s
                                      << QStringList{"6.000", "2.000", "2.000", "2.000"};
    // The first difference is -2 s, or about 95442 s when taken modulo 2^33. Neither is a
    // believable length for a 2 s entry, so the nominal one is used.
    QTest::newRow("backwards") << QList<qint64>{4 * s, 2 * s, 4 * s, 6 * s} << 8 * s
                               << QStringList{"2.000", "2.000", "2.000", "2.000"};
    // A segment's clock is read from its own bytes only: one without a clock is no clock for
    // the entry before it either (both nominal), and the lengths still add up.
    QTest::newRow("one clock missing") << QList<qint64>{0, -1, 4 * s, 6 * s} << 8 * s
                                       << QStringList{"2.000", "2.000", "2.000", "2.000"};
}

void TestHlsPlaylists::measuredDurations()
{
    QFETCH(QList<qint64>, pcrs);
    QFETCH(qint64, lastPcr);
    QFETCH(QStringList, durations);
    QTemporaryDir dir;
    QList<qint64> offsets;
    QByteArray bytes = segments(pcrs, 20, &offsets);
    // This extra packet belongs to the last segment, since no offset follows it. It has to come at
    // the very end so that its PCR is the last in the file.
    bytes += tsPacket(lastPcr, -1);
    writeFile(dir.filePath("video1"), bytes);
    QString error;
    // Nominal and target are both 2.0, which gives step 1: each segment becomes an entry, and the
    // measured lengths can be compared one by one.
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", offsets, {}, 2.0, 2.0,
                                            &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(extinfs(text), durations);
}

void TestHlsPlaylists::unreadableMediaFallsBack()
{
    // A media path that has a size but cannot be read (here a folder) still gets a playlist of
    // nominal entries.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("video1"));
    // The offsets below go up to 2 and must lie inside the reported size; otherwise the call would
    // fail on the offsets before reaching the fallback.
    QVERIFY(QFileInfo(dir.filePath("video1")).size() > 2);
    QString error;
    // This has to be set before the call. It also makes the warning a requirement: Qt Test fails
    // the test if the announced message does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("PlaylistGenerator: could not open " + dir.filePath("video1")
                                    + " to measure durations — using nominal; seeking will drift"));
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", {0, 1, 2}, {}, 3.0,
                                            6.0, &error);
    QVERIFY(error.isEmpty());
    // At 3 s nominal the step is 2, so the three segments give an entry of 6 s and a last one of 3
    // s.
    QCOMPARE(extinfs(text), (QStringList{"6.000", "3.000"}));
}

void TestHlsPlaylists::clockWalk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    // The largest value 33 bits can hold; a reader that keeps only 32 bits would lose the top one.
    const qint64 big = (qint64(1) << 33) - 1;
    QTest::newRow("pcr") << tsPacket(1234, -1) << qint64(1234) << qint64(1234);
    QTest::newRow("33 bits") << tsPacket(big, -1) + tsPacket(-1, big) << big << big;
    // A single PCR anywhere makes the PTS values irrelevant in both directions: 500 comes before
    // it and 700 after it, yet first and last are both 900.
    QTest::newRow("pcr wins over earlier pts")
            << tsPacket(-1, 500) + tsPacket(-1, 600) + tsPacket(900, -1) + tsPacket(-1, 700)
            << qint64(900) << qint64(900);
    QTest::newRow("pts only") << tsPacket(-1, 500) + tsPacket(-1, 600) << qint64(500) << qint64(600);
    QTest::newRow("pts beside pcr ignored at end")
            << tsPacket(100, -1) + tsPacket(200, 999) << qint64(100) << qint64(200);
    QTest::newRow("last pcr") << tsPacket(100, -1) + tsPacket(-1, 50) + tsPacket(300, -1)
                              << qint64(100) << qint64(300);
    // The clock functions search for the first sync byte, so three stray bytes do no harm. The
    // check in tsSync is stricter and wants a packet at byte 0.
    QTest::newRow("resync after junk")
            << QByteArray("\x01\x02\x03", 3) + tsPacket(77, -1) << qint64(77) << qint64(77);
    // One byte short of 188: an incomplete packet yields no clock, even if its PCR bytes are
    // present.
    QTest::newRow("truncated packet") << tsPacket(77, -1).left(187) << qint64(-1) << qint64(-1);
    QTest::newRow("nothing") << QByteArray(188 * 3, 0) << qint64(-1) << qint64(-1);
    // The header now announces an adaptation field of length 0, which has no flags byte. The 0x10
    // behind it belongs to the payload but would look like a PCR flag to a reader that ignores the
    // length.
    QByteArray zeroAdaptation = tsPacket(-1, -1);
    zeroAdaptation[3] = 0x30;
    zeroAdaptation[4] = 0;
    zeroAdaptation[5] = 0x10;
    QTest::newRow("empty adaptation field") << zeroAdaptation << qint64(-1) << qint64(-1);
    QByteArray noPtsFlag = tsPacket(-1, 500);
    // Byte 7 of the PES header, after the 4-byte packet header, holds the flags that announce a
    // PTS. The PTS bytes themselves remain, so this checks that the flag is obeyed.
    noPtsFlag[4 + 7] = 0;
    QTest::newRow("pes without pts") << noPtsFlag << qint64(-1) << qint64(-1);
}

void TestHlsPlaylists::clockWalk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QCOMPARE(tsFirstClock(bytes), first);
    QCOMPARE(tsLastClock(bytes), last);
}

void TestHlsPlaylists::tsSync_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ts");
    const QByteArray packets = tsPacket(1, -1) + tsPacket(-1, 2) + tsPacket(3, -1) + tsPacket(4, -1);
    QTest::newRow("four packets") << packets << true;
    // Data of a single packet is enough; the check asks for further sync bytes only where the data
    // reaches that far.
    QTest::newRow("one packet") << tsPacket(1, -1) << true;
    QTest::newRow("shorter than a packet") << tsPacket(1, -1).left(187) << false;
    QByteArray broken = packets;
    // Byte 564 is where the fourth packet starts. Three good sync bytes in a row must not be
    // enough when a fourth position is available.
    broken[3 * 188] = 0;
    QTest::newRow("fourth sync byte missing") << broken << false;
    QTest::newRow("junk before the packets") << QByteArray(1, 0) + packets << false;
    QTest::newRow("mp4 fragment") << mp4Fragment(0, {1000}, Durations::PerSample) << false;
    QTest::newRow("sync bytes inside a free box") << syncJunk(5) << false;
}

void TestHlsPlaylists::tsSync()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ts);
    QCOMPARE(tsSyncAt(bytes), ts);
}

void TestHlsPlaylists::mp4Timing_data()
{
    QTest::addColumn<QByteArray>("init");
    QTest::addColumn<quint32>("timescale");
    QTest::addColumn<quint32>("trex");
    QTest::newRow("version 0") << mp4Init(30000, 1001) << 30000u << 1001u;
    QTest::newRow("version 1") << mp4Init(48000, 0, 1) << 48000u << 0u;
    QTest::newRow("no init") << QByteArray() << 0u << 0u;
    // After 60 bytes the moov box claims more than is left. Both values stay 0 instead of coming
    // from a partly read box.
    QTest::newRow("cut short") << mp4Init(30000, 1001).left(60) << 0u << 0u;
    QByteArray oversized = mp4Init(30000, 1001);
    oversized.replace(16, 4, be32(0x7fffffff)); // moov claims more than there is
    QTest::newRow("box larger than the data") << oversized << 0u << 0u;
    QTest::newRow("transport stream") << tsSegment(0, 4) << 0u << 0u;
}

void TestHlsPlaylists::mp4Timing()
{
    QFETCH(QByteArray, init);
    QFETCH(quint32, timescale);
    QFETCH(quint32, trex);
    const Mp4TrackTiming t = mp4TrackTiming(init);
    QCOMPARE(t.timescale, timescale);
    QCOMPARE(t.defaultSampleDuration, trex);
}

void TestHlsPlaylists::fragmentTiming_data()
{
    QTest::addColumn<QByteArray>("moof");
    QTest::addColumn<quint32>("trexDefault");
    QTest::addColumn<qint64>("decodeTime");
    QTest::addColumn<qint64>("duration");
    const qint64 big = qint64(1) << 40;
    // The sum is 1000 + 1001 + 999 = 3000. The trex default of 7 must be ignored; with it the
    // result would be 21. The decode time of 2^40 needs the upper half of the 64-bit field.
    QTest::newRow("per-sample durations")
            << mp4Fragment(big, {1000, 1001, 999}, Durations::PerSample) << 7u << big
            << qint64(3000);
    // The tfhd default goes before the trex one: 2 x 1001 = 2002, not 2 x 7 = 14.
    QTest::newRow("tfhd default") << mp4Fragment(90, {1001, 1001}, Durations::TfhdDefault) << 7u
                                  << qint64(90) << qint64(2002);
    // With no duration in trun or tfhd, the trex value applies to each sample: 3 x 512 = 1536.
    QTest::newRow("trex default") << mp4Fragment(90, {0, 0, 0}, Durations::TrexDefault) << 512u
                                  << qint64(90) << qint64(1536);
    // A duration of 0 from trex counts as unknown, reported as -1. The decode time is still given,
    // because the two results are independent.
    QTest::newRow("no default anywhere")
            << mp4Fragment(90, {0}, Durations::TrexDefault) << 0u << qint64(90) << qint64(-1);
    // 4000000000 fits into 32 unsigned bits but would turn negative if read as signed.
    QTest::newRow("32-bit decode time") << mp4Fragment(4000000000u, {10}, Durations::PerSample, 0)
                                        << 0u << qint64(4000000000u) << qint64(10);
    QByteArray cut = mp4Fragment(5, {1000, 1000}, Durations::PerSample);
    // The trun claims more samples than its box holds.
    const qsizetype trun = cut.indexOf("trun");
    // From the type name, 4 bytes of name and 4 of version and flags lead to the sample count. A
    // million samples cannot fit into the box, so the duration is -1 rather than a partial sum.
    cut.replace(trun + 8, 4, be32(1000000));
    QTest::newRow("sample count past the box") << cut << 0u << qint64(5) << qint64(-1);
    QTest::newRow("not a moof") << box("mdat", QByteArray(40, 0)) << 0u << qint64(-1) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << 0u << qint64(-1) << qint64(-1);
}

void TestHlsPlaylists::fragmentTiming()
{
    QFETCH(QByteArray, moof);
    QFETCH(quint32, trexDefault);
    QFETCH(qint64, decodeTime);
    QFETCH(qint64, duration);
    // Only the moof box is handed over, as the file walk does.
    const QByteArray only = moof.left(qFromBigEndian<quint32>(moof.constData()));
    const Mp4FragmentTiming t = mp4FragmentTiming(moof.isEmpty() ? moof : only, trexDefault);
    QCOMPARE(t.decodeTime, decodeTime);
    QCOMPARE(t.duration, duration);
}

void TestHlsPlaylists::fragmentedMp4Durations_data()
{
    // Segments of 2 s nominal (step 1) at timescale 1000 with these sample durations each; every
    // segment starts with a box of sync bytes that a transport-stream reading would take for
    // clocks 1 ms apart.
    QTest::addColumn<bool>("initFile"); // the init segment beside the media file, else only
                                        // at the media file's head
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("durations");
    const QStringList measured{"2.000", "2.500", "1.500", "1.000"};
    QTest::newRow("init file, per-sample") << true << int(Durations::PerSample) << measured;
    QTest::newRow("media head, per-sample") << false << int(Durations::PerSample) << measured;
    QTest::newRow("tfhd default") << true << int(Durations::TfhdDefault) << measured;
    QTest::newRow("trex default") << true << int(Durations::TrexDefault) << measured;
}

void TestHlsPlaylists::fragmentedMp4Durations()
{
    QFETCH(bool, initFile);
    QFETCH(int, form);
    QFETCH(QStringList, durations);
    QTemporaryDir dir;
    // Trex default 500 stands for every sample of the trex form: 4, 5, 3, 2 samples.
    const QByteArray init = mp4Init(1000, 500);
    // At timescale 1000, samples of 500 make 2000, 2500, 1500 and 1000 ticks, which are the
    // expected 2.0, 2.5, 1.5 and 1.0 s. Equal samples let the same lists serve all three forms.
    const QList<QList<quint32>> fragments{
            {500, 500, 500, 500}, {500, 500, 500, 500, 500}, {500, 500, 500}, {500, 500}};
    // The init segment also opens the media file, so the timescale can be found there when no init
    // file is named. The first offset lies behind it.
    QByteArray media = init;
    QList<qint64> offsets;
    quint64 time = 0;
    for (const QList<quint32> &samples : fragments) {
        offsets << media.size();
        // The offset is already stored, so the junk counts as the start of the segment and the
        // moof has to be found behind it. The decode times run 0, 2000, 4500 and 6000.
        media += syncJunk(offsets.size()) + mp4Fragment(time, samples, Durations(form));
        for (quint32 d : samples)
            time += d;
    }
    writeFile(dir.filePath("video1"), media);
    if (initFile)
        writeFile(dir.filePath("video_1_init"), init);
    QString error;
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", offsets,
                                            initFile ? "video_1_init" : "", 2.0, 2.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(extinfs(text), durations);
}

void TestHlsPlaylists::denseIndex_data()
{
    // Offsets need only increase: an index with an entry every few bytes must not make each
    // entry read a window of its own far past its bytes.
    QTest::addColumn<QByteArray>("media");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<bool>("fragmented");

    QByteArray ts;
    QList<qint64> tsOffsets;
    for (int i = 0; i < 2000; ++i) {
        tsOffsets << ts.size();
        // Each entry is a single packet of 188 bytes, 376000 bytes for the 2000 entries together.
        ts += tsPacket(-1, -1); // no clock anywhere: every entry looks for one
    }
    QTest::newRow("transport stream without clocks") << ts << tsOffsets << false;

    // Each first fragment lies behind 63 empty boxes, each box an entry of its own.
    QByteArray mp4;
    QList<qint64> mp4Offsets;
    quint64 time = 0;
    for (int group = 0; group < 8; ++group) {
        // An empty box is 8 bytes, so 63 entries cover just 504 bytes before the next moof. If
        // each looked ahead on its own, the same large moof would be read again and again.
        for (int i = 0; i < 63; ++i) {
            mp4Offsets << mp4.size();
            mp4 += box("free", {});
        }
        mp4Offsets << mp4.size();
        // The 20000 samples take 8 bytes each in the trun, which makes the moof larger than 160000
        // bytes.
        mp4 += mp4Fragment(time, QList<quint32>(20000, 1), Durations::PerSample);
        time += 20000;
    }
    QTest::newRow("fragments behind small boxes") << mp4 << mp4Offsets << true;
}

void TestHlsPlaylists::denseIndex()
{
    QFETCH(QByteArray, media);
    QFETCH(QList<qint64>, offsets);
    QFETCH(bool, fragmented);
    QTemporaryDir dir;
    writeFile(dir.filePath("video1"), media);
    const QString init = fragmented ? QStringLiteral("video_1_init") : QString();
    if (fragmented)
        writeFile(dir.filePath(init), mp4Init(1000, 500));

    // Measured by the kernel, apart from the budget's own count.
    MediaReadBudget budget;
    budget.limit = mediaReadLimit(media.size());
    QString error;
    // Taken after the media and init files are written and directly before the call, so that the
    // difference covers little else than the generation itself.
    const qint64 before = processBytesRead();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nominal duration for"));
    // Nominal and target are equal, so the step is 1 and each offset gets its own entry, which the
    // size check below relies on.
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", offsets, init, 6.0,
                                            6.0, &error, &budget);
    const qint64 read = processBytesRead() - before;
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(extinfs(text).size(), offsets.size());
    // Where the kernel gives no count, before is -1 and this check passes; the budget's own count
    // is then the only one tested.
    QVERIFY2(before < 0 || read <= mediaReadLimit(media.size()),
             qPrintable(QStringLiteral("%1 bytes read for %2").arg(read).arg(media.size())));
    QVERIFY(budget.used <= budget.limit && !budget.exceeded);

    // Past its budget a generation fails in words, and reads no further.
    MediaReadBudget tight;
    tight.limit = 1000;
    // The playlist is not looked at here: the error text is what tells the caller that the
    // generation failed.
    buildMediaPlaylist(dir.filePath("video1"), "video1", offsets, init, 6.0, 6.0, &error, &tight);
    QCOMPARE(error,
             QStringLiteral("reading the clocks of %1 took more than 1000 bytes for %2 "
                            "bytes of media: its segment index does not describe the file")
                     .arg(dir.filePath("video1"))
                     .arg(media.size()));
    // The count may not pass the limit even on failure, so a read that would exceed it has to be
    // refused beforehand.
    QVERIFY(tight.used <= 1000);
}

void TestHlsPlaylists::insaneNominal_data()
{
    // A nominal outside 10 ms to an hour is unknown: entries of 6 one-second segments.
    QTest::addColumn<double>("nominal");
    QTest::addColumn<QStringList>("durations");
    // Ten segments taken as 1 s each, six to an entry, leave four for the second: 6.000 and 4.000.
    const QStringList unknown{"6.000", "4.000"};
    QTest::newRow("2e-9 s") << 2e-9 << unknown;
    QTest::newRow("1e10 s") << 1e10 << unknown;
    QTest::newRow("negative") << -2.0 << unknown;
    // Comparisons with NaN are false, so a test for "too small or too large" would let it through.
    // This row keeps the range check honest about it.
    QTest::newRow("not a number") << std::nan("") << unknown;
    QTest::newRow("infinite") << HUGE_VAL << unknown;
    // Reaching 6 s at 10 ms would take 600 segments. There are ten, so one entry holds them all:
    // 10 x 0.01 = 0.100.
    QTest::newRow("10 ms: one entry of all ten") << 0.01 << QStringList{"0.100"};
    QTest::newRow("an hour") << 3600.0 << QStringList(10, "3600.000");
}

void TestHlsPlaylists::insaneNominal()
{
    QFETCH(double, nominal);
    QFETCH(QStringList, durations);
    QTemporaryDir dir;
    writeFile(dir.filePath("video1"), QByteArray(10000, 0));
    QList<qint64> offsets;
    for (int i = 0; i < 10; ++i)
        offsets << i * 1000;
    QString error;
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", offsets, {}, nominal,
                                            6.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(extinfs(text), durations);
    // A huge or negative nominal must not reach the header as a negative target duration.
    QVERIFY(!text.contains("#EXT-X-TARGETDURATION:-"));
}

void TestHlsPlaylists::badRanges_data()
{
    QTest::addColumn<QList<qint64>>("ranges");
    QTest::addColumn<QString>("error");
    QTest::newRow("out of order") << QList<qint64>{0, 2000, 1000}
                                  << "segment offsets of %1 out of order: 1000 follows 2000";
    // Offsets have to grow strictly; two equal ones would make an entry of zero bytes.
    QTest::newRow("repeated") << QList<qint64>{0, 1000, 1000}
                              << "segment offsets of %1 out of order: 1000 follows 1000";
    // The file has 3000 bytes, so its last byte is at 2999. An offset equal to the size is already
    // outside.
    QTest::newRow("past the end") << QList<qint64>{0, 1000, 3000}
                                  << "segment offset 3000 of %1 lies outside the file (3000 bytes)";
    QTest::newRow("negative") << QList<qint64>{-188, 1000}
                              << "segment offset -188 of %1 lies outside the file (3000 bytes)";
}

void TestHlsPlaylists::badRanges()
{
    QFETCH(QList<qint64>, ranges);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("video1");
    writeFile(path, QByteArray(3000, 0));
    QString actual;
    buildMediaPlaylist(path, "video1", ranges, {}, 2.0, 2.0, &actual);
    // The table cannot know the temporary folder, so the %1 in the expected text is filled with
    // the path here.
    QCOMPARE(actual, error.arg(path));
}

void TestHlsPlaylists::missingMediaFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("empty"), {});
    // An empty file and an absent one give the same message, as neither has bytes to describe.
    for (const QString &name : {QStringLiteral("empty"), QStringLiteral("absent")}) {
        QString error;
        buildMediaPlaylist(dir.filePath(name), name, {0}, {}, 2.0, 6.0, &error);
        QCOMPARE(error, QStringLiteral("ts file %1 missing or empty").arg(dir.filePath(name)));
    }
}

void TestHlsPlaylists::readRanges()
{
    QTemporaryDir dir;
    // The blob is a row of 8-byte numbers. 2^40 checks that the full width is read, and -1 that
    // values pass unjudged: whether an offset makes sense is decided later, in buildMediaPlaylist.
    QByteArray video = rangesBlob({0, 188, -1, qint64(1) << 40});
    video += QByteArray("\x01\x02\x03", 3); // trailing bytes that do not fill 8
    writeFlowDatabase(dir.path(),
                      {{"video", 2, {}, {}, video},
                       {"audio", 1, {}, {}, rangesBlob({5})},
                       {"audio", 2, {}, {}, rangesBlob({7, 9})},
                       {"video", 1, {}, {}, rangesBlob({11})}});
    Db db(dir.path());
    QString error;
    // Track -1 asks for the type alone. The result is that of the video row written first,
    // although its track is 2 and a row for track 1 exists. The three trailing bytes are dropped
    // without an error.
    QCOMPARE(readSegmentRanges(db.db(), "video", -1, &error),
             (QList<qint64>{0, 188, -1, qint64(1) << 40}));
    QCOMPARE(readSegmentRanges(db.db(), "audio", 2, &error), (QList<qint64>{7, 9}));
    QVERIFY(error.isEmpty());
    QCOMPARE(readSegmentRanges(db.db(), "audio", 3, &error), QList<qint64>());
    QCOMPARE(error, QStringLiteral("no row in flow for type=audio, track=3"));
}

void TestHlsPlaylists::readRangesErrors()
{
    QTemporaryDir dir;
    // SQLite takes a file of zero bytes as an empty database, so opening works and the queries
    // fail on the missing flow table.
    writeFile(dir.filePath("tn_metadata.db"), {});
    Db db(dir.path());
    QString error;
    readSegmentRanges(db.db(), "video", -1, &error);
    QVERIFY2(error.startsWith("read ranges (type=video, track=-1): ") && error.contains("flow"),
             qPrintable(error));
    // Cleared so that the second check cannot pass or fail on the message of the first call.
    error.clear();
    extractInitSegment(db.db(), dir.path(), "audio", 2, false, &error);
    QVERIFY2(error.startsWith("extract init (type=audio, track=2): ") && error.contains("flow"),
             qPrintable(error));
}

void TestHlsPlaylists::initSegments_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("track");
    QTest::addColumn<bool>("extension");
    QTest::addColumn<QString>("name");
    QTest::newRow("video with extension") << "video" << 1 << true << "video_1_init.mp4";
    QTest::newRow("video bare") << "video" << 1 << false << "video_1_init";
    QTest::newRow("audio 2") << "audio" << 2 << true << "audio_2_init.mp4";
    // An empty blob and a missing row are both normal: the result is an empty name, no file and no
    // error.
    QTest::newRow("empty blob") << "audio" << 1 << true << "";
    QTest::newRow("no row") << "audio" << 3 << true << "";
}

void TestHlsPlaylists::initSegments()
{
    QFETCH(QString, type);
    QFETCH(int, track);
    QFETCH(bool, extension);
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The explicit length is needed because the data starts with zero bytes, where a plain string
    // would end. The line-end characters would show a write that alters them.
    const QByteArray init("\x00\x00\x00\x18"
                          "ftypiso6\r\n\x1a\n",
                          16);
    // The init of audio track 2 is one byte longer than the video's, so taking the wrong row shows
    // in the file's content.
    writeFlowDatabase(
            dir.path(),
            {{"video", 1, {}, init, {}}, {"audio", 1, {}, {}, {}}, {"audio", 2, {}, init + "2", {}}});
    Db db(dir.path());
    QString error;
    QCOMPARE(extractInitSegment(db.db(), dir.path(), type, track, extension, &error), name);
    QVERIFY(error.isEmpty());
    // The wildcard also finds an init file written under an unexpected name, which a check for the
    // one expected name would miss.
    const QStringList written = QDir(dir.path()).entryList({"*_init*"}, QDir::Files);
    if (name.isEmpty()) {
        QVERIFY(written.isEmpty());
    } else {
        QCOMPARE(written, QStringList{name});
        QCOMPARE(readFile(dir.filePath(name)), track == 2 ? init + "2" : init);
    }

    // A folder that cannot take the file.
    if (!name.isEmpty()) {
        extractInitSegment(db.db(), dir.filePath("gone"), type, track, extension, &error);
        QVERIFY2(error.startsWith(
                         QStringLiteral("open init file %1/gone/%2 for write: ").arg(dir.path(), name)),
                 qPrintable(error));
    }
}

void TestHlsPlaylists::masterPlaylist()
{
    // The flag selects the codec string, and each track number gives both the name and the
    // playlist file of its line.
    QCOMPARE(buildMasterPlaylist(false, {1, 2}),
             QStringLiteral(
                     "#EXTM3U\n#EXT-X-VERSION:6\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"ac-3,avc1.42e01e\",AUDIO=\"audio\"\n"
                     "video.m3u8\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track 1\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio1.m3u8\"\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track 2\",DEFAULT=NO,AUTOSELECT=YES,URI=\"audio2.m3u8\""));
    // The default goes to the first track in the list, not to number 1: a lone track 3 gets
    // DEFAULT=YES.
    QCOMPARE(buildMasterPlaylist(true, {3}),
             QStringLiteral(
                     "#EXTM3U\n#EXT-X-VERSION:6\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"hev1.2.4.L120.B0,ac-4.02.01.01,ac-4.02.01.00\",AUDIO=\"audio\"\n"
                     "video.m3u8\n"
                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track 3\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio3.m3u8\""));
}

void TestHlsPlaylists::atomicWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("video.m3u8");
    writeFile(path, "old");
    QString error;
    // The accented letter takes two bytes in UTF-8, so the comparison below checks the encoding
    // too. The older, shorter content must be replaced completely.
    QVERIFY(writeTextFileAtomically(path, QStringLiteral("#EXTM3U\nnew é"), &error));
    QCOMPARE(readFile(path), QByteArray("#EXTM3U\nnew \xc3\xa9"));
    // A temporary file used on the way must be gone once the write has succeeded.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"video.m3u8"});

    // The folder does not exist, so the write has to return false and name the target path in its
    // message.
    const QString missing = dir.filePath("gone/master.m3u8");
    QVERIFY(!writeTextFileAtomically(missing, "x", &error));
    QVERIFY2(error.startsWith(QStringLiteral("open %1 for write: ").arg(missing)), qPrintable(error));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestHlsPlaylists)
#include "tst_hlsplaylists.moc"
