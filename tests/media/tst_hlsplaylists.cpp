// The playlist text and the computations behind it, on small synthetic folders.

#include "hlsplaylists.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace fixtures;

namespace {

// An open connection on folder/tn_metadata.db, removed with the object.
class Db
{
public:
    explicit Db(const QString &folder)
        : m_name(QUuid::createUuid().toString())
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(folder + QStringLiteral("/tn_metadata.db"));
        m_db.open();
    }
    ~Db()
    {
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
    QStringList values;
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(playlist); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

QStringList extinfs(const QString &playlist)
{
    return captures(playlist, QStringLiteral("#EXTINF:([0-9.]+),"));
}

QStringList byteranges(const QString &playlist)
{
    return captures(playlist, QStringLiteral("#EXT-X-BYTERANGE:(\\d+@\\d+)"));
}

// n segments of `packets` packets each; pcrs[i] goes on segment i's first packet (-1 = none).
QByteArray segments(const QList<qint64> &pcrs, int packets, QList<qint64> *offsets)
{
    QByteArray bytes;
    for (qint64 pcr : pcrs) {
        offsets->append(bytes.size());
        bytes += tsSegment(pcr, packets);
    }
    return bytes;
}

} // namespace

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
    QTest::newRow("playlist beside media") << QStringList{"video1.m3u8", "video1.mp4"} << "video1.mp4";
    QTest::newRow("other track") << QStringList{"video2", "video10"} << "";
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
    QDir(dir.path()).mkdir(QStringLiteral("video1.d"));
    QCOMPARE(::findVideoFile(dir.path()), expected);
}

void TestHlsPlaylists::findAudioFiles()
{
    QTemporaryDir dir;
    for (const char *f : {"audio1", "audio2.ts", "audio3.m3u8", "audio4.M3U8", "audioX", "audio",
                          "audio99999999999", ".audio5", "audio6.a-b"})
        writeFile(dir.filePath(QString::fromLatin1(f)), "x");
    QMap<int, QString> expected{{1, "audio1"}, {2, "audio2.ts"}};
    QCOMPARE(::findAudioFiles(dir.path()), expected);

    // Two names for one track: exactly one of them is taken.
    writeFile(dir.filePath("audio01"), "x");
    const QMap<int, QString> files = ::findAudioFiles(dir.path());
    QCOMPARE(files.size(), 2);
    QVERIFY(files.value(1) == "audio1" || files.value(1) == "audio01");
}

void TestHlsPlaylists::nominalDuration_data()
{
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.002") << "#EXTM3U\n#EXTINF:2.002,\nvideo1\n#EXTINF:1.5,\n" << true << 2.002;
    QTest::newRow("whole") << "#EXTINF:10,\n" << true << 10.0;
    QTest::newRow("zero") << "#EXTINF:0,\n" << true << 1.0;
    QTest::newRow("bad number") << "#EXTINF:1.2.3,\n" << true << 1.0;
    QTest::newRow("no comma") << "#EXTINF:4\n" << true << 1.0;
    QTest::newRow("empty") << "" << true << 1.0;
    QTest::newRow("no video row") << "" << false << 1.0;
}

void TestHlsPlaylists::nominalDuration()
{
    QFETCH(QString, playlist);
    QFETCH(bool, hasRow);
    QFETCH(double, expected);
    QTemporaryDir dir;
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
    QTest::newRow("2.002 s: step 3, short last") << 2.002 << 10
                                               << QStringList{"6.006", "6.006", "6.006", "2.002"} << 7;
    QTest::newRow("10 s: step 1") << 10.0 << 3 << QStringList{"10.000", "10.000", "10.000"} << 10;
    QTest::newRow("0.9 s: step 7") << 0.9 << 10 << QStringList{"6.300", "2.700"} << 7;
    QTest::newRow("4 s: step 2") << 4.0 << 5 << QStringList{"8.000", "8.000", "4.000"} << 8;
    QTest::newRow("exact multiple") << 2.0 << 6 << QStringList{"6.000", "6.000"} << 6;
    QTest::newRow("one range") << 2.002 << 1 << QStringList{"2.002"} << 3;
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
    writeFile(dir.filePath("video1"), QByteArray(qMax(1, ranges) * segmentBytes, 0));
    QList<qint64> offsets;
    for (int i = 0; i < ranges; ++i)
        offsets << i * segmentBytes;

    QString error;
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", offsets, {}, nominal,
                                            6.0, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(extinfs(text), durations);
    QVERIFY(text.contains(QStringLiteral("#EXT-X-TARGETDURATION:%1\n").arg(target)));

    // The entries tile the file without gap or overlap.
    qint64 next = 0;
    for (const QString &br : byteranges(text)) {
        const QStringList parts = br.split('@');
        QCOMPARE(parts[1].toLongLong(), next);
        next += parts[0].toLongLong();
    }
    QCOMPARE(next, ranges ? qint64(ranges) * segmentBytes : 0);
}

void TestHlsPlaylists::playlistLayout()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("video1.mp4"), QByteArray(3000, 0));
    QString error;
    const QString text = buildMediaPlaylist(dir.filePath("video1.mp4"), "video1.mp4",
                                            {100, 1100, 2100}, "video_1_init.mp4", 2.0, 6.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(text, QStringLiteral("#EXTM3U\n"
                                  "#EXT-X-VERSION:6\n"
                                  "#EXT-X-TARGETDURATION:6\n"
                                  "#EXT-X-MEDIA-SEQUENCE:0\n"
                                  "#EXT-X-MAP:URI=\"video_1_init.mp4\"\n"
                                  "#EXTINF:6.000,\n"
                                  "#EXT-X-BYTERANGE:2900@100\n"
                                  "video1.mp4\n"
                                  "#EXT-X-ENDLIST"));

    const QString empty = buildMediaPlaylist(dir.filePath("video1.mp4"), "video1.mp4", {}, {}, 2.0,
                                             6.0, &error);
    QCOMPARE(empty, QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:1\n"
                                   "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-ENDLIST"));
}

void TestHlsPlaylists::measuredDurations_data()
{
    // Four segments of nominal 2 s (step 1) with these PCRs at their starts and this last PCR of
    // the file (on the last segment's final packet).
    QTest::addColumn<QList<qint64>>("pcrs");
    QTest::addColumn<qint64>("lastPcr");
    QTest::addColumn<QStringList>("durations");
    const qint64 s = 90000;
    QTest::newRow("measured") << QList<qint64>{0, 2 * s, 4 * s + s / 2, 6 * s} << 7 * s
                              << QStringList{"2.000", "2.500", "1.500", "1.000"};
    const qint64 wrap = (qint64(1) << 33);
    QTest::newRow("33-bit wrap") << QList<qint64>{wrap - 3 * s, wrap - s, s, 3 * s} << 5 * s
                                 << QStringList{"2.000", "2.000", "2.000", "2.000"};
    // 6 s or more for a 2 s entry is a broken clock: nominal instead.
    QTest::newRow("3x bound") << QList<qint64>{0, 6 * s, 8 * s - 1, 10 * s} << 12 * s
                              << QStringList{"2.000", "2.000", "2.000", "2.000"};
    QTest::newRow("just under bound") << QList<qint64>{0, 6 * s - 9, 8 * s, 10 * s} << 12 * s
                                      << QStringList{"6.000", "2.000", "2.000", "2.000"};
    QTest::newRow("backwards") << QList<qint64>{4 * s, 2 * s, 4 * s, 6 * s} << 8 * s
                               << QStringList{"2.000", "2.000", "2.000", "2.000"};
    // The 200000-byte window of a segment without a clock reaches into the next segment's.
    QTest::newRow("one clock missing") << QList<qint64>{0, -1, 4 * s, 6 * s} << 8 * s
                                       << QStringList{"4.000", "2.000", "2.000", "2.000"};
}

void TestHlsPlaylists::measuredDurations()
{
    QFETCH(QList<qint64>, pcrs);
    QFETCH(qint64, lastPcr);
    QFETCH(QStringList, durations);
    QTemporaryDir dir;
    QList<qint64> offsets;
    QByteArray bytes = segments(pcrs, 20, &offsets);
    bytes += tsPacket(lastPcr, -1);
    writeFile(dir.filePath("video1"), bytes);
    QString error;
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
    QVERIFY(QFileInfo(dir.filePath("video1")).size() > 2);
    QString error;
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("PlaylistGenerator: could not open " + dir.filePath("video1")
                                    + " to measure durations — using nominal; seeking will drift"));
    const QString text = buildMediaPlaylist(dir.filePath("video1"), "video1", {0, 1, 2}, {}, 3.0,
                                            6.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(extinfs(text), (QStringList{"6.000", "3.000"}));
}

void TestHlsPlaylists::clockWalk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    const qint64 big = (qint64(1) << 33) - 1;
    QTest::newRow("pcr") << tsPacket(1234, -1) << qint64(1234) << qint64(1234);
    QTest::newRow("33 bits") << tsPacket(big, -1) + tsPacket(-1, big) << big << big;
    QTest::newRow("pcr wins over earlier pts")
            << tsPacket(-1, 500) + tsPacket(-1, 600) + tsPacket(900, -1) + tsPacket(-1, 700)
            << qint64(900) << qint64(900);
    QTest::newRow("pts only") << tsPacket(-1, 500) + tsPacket(-1, 600) << qint64(500) << qint64(600);
    QTest::newRow("pts beside pcr ignored at end")
            << tsPacket(100, -1) + tsPacket(200, 999) << qint64(100) << qint64(200);
    QTest::newRow("last pcr") << tsPacket(100, -1) + tsPacket(-1, 50) + tsPacket(300, -1)
                              << qint64(100) << qint64(300);
    QTest::newRow("resync after junk") << QByteArray("\x01\x02\x03", 3) + tsPacket(77, -1)
                                       << qint64(77) << qint64(77);
    QTest::newRow("truncated packet") << tsPacket(77, -1).left(187) << qint64(-1) << qint64(-1);
    QTest::newRow("nothing") << QByteArray(188 * 3, 0) << qint64(-1) << qint64(-1);
    QByteArray zeroAdaptation = tsPacket(-1, -1);
    zeroAdaptation[3] = 0x30;
    zeroAdaptation[4] = 0;
    zeroAdaptation[5] = 0x10;
    QTest::newRow("empty adaptation field") << zeroAdaptation << qint64(-1) << qint64(-1);
    QByteArray noPtsFlag = tsPacket(-1, 500);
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

void TestHlsPlaylists::badRanges_data()
{
    QTest::addColumn<QList<qint64>>("ranges");
    QTest::addColumn<QString>("error");
    QTest::newRow("out of order") << QList<qint64>{0, 2000, 1000}
                                  << "segment offsets of %1 out of order: 1000 follows 2000";
    QTest::newRow("repeated") << QList<qint64>{0, 1000, 1000}
                              << "segment offsets of %1 out of order: 1000 follows 1000";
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
    QCOMPARE(actual, error.arg(path));
}

void TestHlsPlaylists::missingMediaFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("empty"), {});
    for (const QString &name : {QStringLiteral("empty"), QStringLiteral("absent")}) {
        QString error;
        buildMediaPlaylist(dir.filePath(name), name, {0}, {}, 2.0, 6.0, &error);
        QCOMPARE(error, QStringLiteral("ts file %1 missing or empty").arg(dir.filePath(name)));
    }
}

void TestHlsPlaylists::readRanges()
{
    QTemporaryDir dir;
    QByteArray video = rangesBlob({0, 188, -1, qint64(1) << 40});
    video += QByteArray("\x01\x02\x03", 3);  // trailing bytes that do not fill 8
    writeFlowDatabase(dir.path(), {{"video", 2, {}, {}, video},
                                   {"audio", 1, {}, {}, rangesBlob({5})},
                                   {"audio", 2, {}, {}, rangesBlob({7, 9})},
                                   {"video", 1, {}, {}, rangesBlob({11})}});
    Db db(dir.path());
    QString error;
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
    writeFile(dir.filePath("tn_metadata.db"), {});
    Db db(dir.path());
    QString error;
    readSegmentRanges(db.db(), "video", -1, &error);
    QVERIFY2(error.startsWith("read ranges (type=video, track=-1): ") && error.contains("flow"),
             qPrintable(error));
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
    const QByteArray init("\x00\x00\x00\x18" "ftypiso6\r\n\x1a\n", 16);
    writeFlowDatabase(dir.path(), {{"video", 1, {}, init, {}},
                                   {"audio", 1, {}, {}, {}},
                                   {"audio", 2, {}, init + "2", {}}});
    Db db(dir.path());
    QString error;
    QCOMPARE(extractInitSegment(db.db(), dir.path(), type, track, extension, &error), name);
    QVERIFY(error.isEmpty());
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
        QVERIFY2(error.startsWith(QStringLiteral("open init file %1/gone/%2 for write: ")
                                          .arg(dir.path(), name)),
                 qPrintable(error));
    }
}

void TestHlsPlaylists::masterPlaylist()
{
    QCOMPARE(buildMasterPlaylist(false, {1, 2}),
             QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"ac-3,avc1.42e01e\",AUDIO=\"audio\"\n"
                            "video.m3u8\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track 1\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio1.m3u8\"\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"Track 2\",DEFAULT=NO,AUTOSELECT=YES,URI=\"audio2.m3u8\""));
    QCOMPARE(buildMasterPlaylist(true, {3}),
             QStringLiteral("#EXTM3U\n#EXT-X-VERSION:6\n"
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
    QVERIFY(writeTextFileAtomically(path, QStringLiteral("#EXTM3U\nnew é"), &error));
    QCOMPARE(readFile(path), QByteArray("#EXTM3U\nnew \xc3\xa9"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"video.m3u8"});

    const QString missing = dir.filePath("gone/master.m3u8");
    QVERIFY(!writeTextFileAtomically(missing, "x", &error));
    QVERIFY2(error.startsWith(QStringLiteral("open %1 for write: ").arg(missing)), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestHlsPlaylists)
#include "tst_hlsplaylists.moc"
