// The generation queue and every way a generation can fail, on synthetic folders; and the
// playlists of real recordings checked against ffprobe and libvlc.

#include "hlsplaylists.h"
#include "mediafixtures.h"
#include "playlistgenerator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <vlc/vlc.h>

#include <atomic>
#include <cstring>

using namespace fixtures;

namespace {

// A small valid ATSC 1.0-like folder: video1 and audio1..N of TS packets with flow rows.
void makeSyntheticRecording(const QString &folder, int audioTracks = 1)
{
    // Six segments of four 188-byte packets give a 4512-byte file with offsets 0, 752, 1504 and so
    // on up to 3760. The failure rows rely on that size, so changing the loop count or the packet
    // count changes their expected messages.
    QList<FlowRow> rows;
    QList<qint64> offsets;
    QByteArray video;
    for (int i = 0; i < 6; ++i) {
        // The offset is taken before the segment is appended, so it marks where that segment
        // begins.
        offsets << video.size();
        // Each segment starts 180180 ticks after the one before. On the 90 kHz transport-stream
        // clock that is 2.002 s, matching the EXTINF in the video row.
        video += tsSegment(i * 180180, 4);
    }
    writeFile(folder + "/video1", video);
    rows << FlowRow{"video", 1, "#EXTM3U\n#EXTINF:2.002,\n", {}, rangesBlob(offsets)};
    for (int t = 1; t <= audioTracks; ++t) {
        // The audio files repeat the video's bytes, which is why one list of offsets fits every
        // file.
        writeFile(folder + QStringLiteral("/audio%1").arg(t), video);
        rows << FlowRow{"audio", t, {}, {}, rangesBlob(offsets)};
    }
    writeFlowDatabase(folder, rows);
}

QStringList playlistsIn(const QString &folder)
{
    // Sorting by name lets callers compare with a literal list. QDir::Files leaves out
    // directories, so a directory called video.m3u8 is not counted as a playlist.
    return QDir(folder).entryList({"*.m3u8"}, QDir::Files, QDir::Name);
}

void runSql(const QString &folder, const QString &sql)
{
    // A fresh connection name for each call keeps this one apart from the connections the
    // generator opens in the same process.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys the query and the database handle before removeDatabase() runs.
        // Qt warns that the connection is still in use if either is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(folder + "/tn_metadata.db");
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The SQLite driver takes one statement per exec(), so a change needing several statements
        // has to call this function once for each.
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    QSqlDatabase::removeDatabase(name);
}

QJsonObject probe(const QString &master)
{
    bool ok = false;
    // The media files have no extension, which ffmpeg's HLS reader refuses unless told.
    const QByteArray out = run("ffprobe",
                               {"-v", "error", "-allowed_extensions", "ALL",
                                "-allowed_segment_extensions", "ALL", "-extension_picky", "0",
                                "-show_streams", "-show_format", "-of", "json", master},
                               &ok);
    // An empty object stands for a failed ffprobe run, and callers test for that before they look
    // at any stream.
    return ok ? QJsonDocument::fromJson(out).object() : QJsonObject();
}

// The length of one media file as ffprobe reads it, in seconds.
double mediaDuration(const QString &file)
{
    bool ok = false;
    const QByteArray out = run(
            "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file},
            &ok);
    // The csv=p=0 format prints the bare number, so no parsing is needed. A failed run gives -1,
    // which no sum of positive segment lengths can come within 0.1 of, so the caller's comparison
    // fails.
    return ok ? out.trimmed().toDouble() : -1;
}

// What ffmpeg reports at warning level while it reads the whole programme.
QString readWarnings(const QString &master)
{
    QProcess p;
    // The null output makes ffmpeg decode everything and throw the result away, so damage anywhere
    // in the programme can show up on stderr. With -nostdin it does not wait on or read the test's
    // terminal.
    p.start("ffmpeg",
            {"-nostdin", "-hide_banner", "-v", "warning", "-allowed_extensions", "ALL",
             "-allowed_segment_extensions", "ALL", "-extension_picky", "0", "-i", master, "-f",
             "null", "-"});
    // A timeout or a bad exit returns text that is never empty, so a caller expecting no warnings
    // fails and sees the reason.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardError()).trimmed();
}

// Plays a URL in a bare libvlc player with memory callbacks until it shows a frame or timeoutMs
// passes; returns the frames shown by then.
struct FrameCounter
{
    // libvlc calls display() from its own thread while the test thread polls the count, hence the
    // atomic.
    std::atomic<int> frames{0};
    QByteArray buffer;
    // libvlc asks for the picture layout here before it delivers any frame. This callback gets a
    // pointer to the opaque pointer, while lock() and display() get the pointer itself, so the
    // casts differ.
    static unsigned format(void **opaque, char *chroma, unsigned *w, unsigned *h, unsigned *pitches,
                           unsigned *lines)
    {
        auto *self = static_cast<FrameCounter *>(*opaque);
        // The chroma is exactly four characters with no terminating null, so it is copied by
        // length and not as a string.
        std::memcpy(chroma, "RV32", 4);
        // RV32 is one packed plane of 4 bytes per pixel. A 1280x720 picture has a pitch of 5120
        // bytes and needs a buffer of 3686400 bytes.
        pitches[0] = *w * 4;
        lines[0] = *h;
        // Widening the first factor makes the whole product a qsizetype, so it is not computed in
        // unsigned int.
        self->buffer.resize(qsizetype(*w) * *h * 4);
        // The return value is the number of picture buffers provided; 0 would tell libvlc that the
        // setup failed.
        return 1;
    }
    static void *lock(void *opaque, void **planes)
    {
        // Every frame is decoded into the same memory. That is enough because the pixels are never
        // looked at, only counted as shown.
        planes[0] = static_cast<FrameCounter *>(opaque)->buffer.data();
        return nullptr;
    }
    static void display(void *opaque, void *) { ++static_cast<FrameCounter *>(opaque)->frames; }
};

int framesFromLibvlc(const QString &master, int timeoutMs)
{
    // The dummy audio output lets the test run on a machine without a sound device. The count
    // passed to libvlc_new() has to match this array.
    const char *args[] = {"--aout=dummy", "--no-video-title-show"};
    libvlc_instance_t *vlc = libvlc_new(2, args);
    if (!vlc)
        return -1;
    libvlc_media_player_t *mp = libvlc_media_player_new(vlc);
    // The player keeps a raw pointer to this counter through the callbacks below, so the counter
    // has to live until the player has been stopped and released.
    FrameCounter counter;
    // The callbacks are set before playback starts, so frames go to memory and no video window is
    // opened.
    libvlc_video_set_callbacks(mp, &FrameCounter::lock, nullptr, &FrameCounter::display, &counter);
    libvlc_video_set_format_callbacks(mp, &FrameCounter::format, nullptr);
    libvlc_media_t *m = libvlc_media_new_path(vlc, master.toLocal8Bit().constData());
    libvlc_media_player_set_media(mp, m);
    // The player holds its own reference to the media, so the one obtained here can be dropped
    // straight away.
    libvlc_media_release(m);
    libvlc_media_player_play(mp);
    // The count returned says whether a frame came.
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&counter] { return counter.frames > 0; },
                                                        timeoutMs);
    // Stopping comes before the release and before the count is read, so the result includes
    // frames shown after the wait ended.
    libvlc_media_player_stop(mp);
    libvlc_media_player_release(mp);
    libvlc_release(vlc);
    return counter.frames;
}

} // namespace

// sameFolderTwice, queueOrder and failures go through generate() and its signals, which need a
// running event loop. The others call the static generatePlaylists() and read its Result directly.
// Every test builds its own temporary folder, so none depends on files left by another.
class TestPlaylistGenerator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data is not a
    // test itself; it fills the table of rows for the slot it is named after.
    void sameFolderTwice();
    void queueOrder();
    void failures_data();
    void failures();
    void missingAudioFileAfterOthers();
    void oneRenditionPerTrack_data();
    void oneRenditionPerTrack();
    void rewriteKeepsOldUntilCommit();
    void generatedRecordingPlays_data();
    void generatedRecordingPlays();
};

void TestPlaylistGenerator::sameFolderTwice()
{
    QTemporaryDir dir;
    makeSyntheticRecording(dir.path());
    PlaylistGenerator gen;
    // The spies are attached before generate(), so a signal emitted during the call itself would
    // be recorded too.
    QSignalSpy started(&gen, &PlaylistGenerator::started);
    QSignalSpy finished(&gen, &PlaylistGenerator::finished);
    gen.generate(dir.path());
    // The generator has to report busy as soon as generate() returns, before any event is
    // processed.
    QVERIFY(gen.busy());
    // Asking for the folder that is already being worked on must be ignored, not queued.
    gen.generate(dir.path());
    QVERIFY(finished.wait(10000));
    // A queued second run would have started as the first finished, in the same turn.
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    // The arguments of finished are the success flag, the folder and the error text, which is
    // empty on success.
    QCOMPARE(finished[0][0].toBool(), true);
    QCOMPARE(finished[0][1].toString(), dir.path());
    QCOMPARE(finished[0][2].toString(), QString());
    QVERIFY(!gen.busy());
    QCOMPARE(playlistsIn(dir.path()), (QStringList{"audio1.m3u8", "master.m3u8", "video.m3u8"}));
}

void TestPlaylistGenerator::queueOrder()
{
    QTemporaryDir a, b, c;
    for (QTemporaryDir *d : {&a, &b, &c})
        makeSyntheticRecording(d->path());
    PlaylistGenerator gen;
    QStringList events;
    QList<bool> busyAtEvents;
    connect(&gen, &PlaylistGenerator::started, this, [&](const QString &p) {
        events << "started " + p;
        busyAtEvents << gen.busy();
    });
    connect(&gen, &PlaylistGenerator::finished, this, [&](bool ok, const QString &p) {
        // The flag is formatted as a number, so a successful run reads "finished 1 <folder>".
        events << QStringLiteral("finished %1 %2").arg(ok).arg(p);
    });
    QSignalSpy busy(&gen, &PlaylistGenerator::busyChanged);
    gen.generate(a.path());
    gen.generate(b.path());
    gen.generate(c.path());
    gen.generate(b.path()); // already waiting
    // Three folders give three started and three finished events. The repeated request for b must
    // not add to them.
    QTRY_VERIFY_WITH_TIMEOUT(events.size() == 6, 20000);
    // The strict alternation shows that runs do not overlap: each folder finishes before the next
    // one starts, in the order of the requests.
    QCOMPARE(events,
             (QStringList{"started " + a.path(), "finished 1 " + a.path(), "started " + b.path(),
                          "finished 1 " + b.path(), "started " + c.path(), "finished 1 " + c.path()}));
    QVERIFY(!gen.busy());
    QVERIFY(!busy.isEmpty());
}

void TestPlaylistGenerator::failures_data()
{
    // How to spoil a valid folder, and the failure text (%1 = the folder).
    QTest::addColumn<QString>("spoil");
    // A text ending in ": " is only the start of the message; the rest comes from the database or
    // the system and is not fixed here. Other texts must match in full.
    QTest::addColumn<QString>("error");
    // These are the playlists expected in the folder after the failure, including files put there
    // by the spoiling steps.
    QTest::addColumn<QStringList>("playlists");
    QTest::newRow("no video file") << "rm video1"
                                   << "no video1 file in %1" << QStringList{};
    // A file that merely begins with the name video1 must not pass for the video itself. The
    // playlist listed as remaining is the one this row creates.
    QTest::newRow("only a video playlist") << "rm video1;touch video1.m3u8"
                                           << "no video1 file in %1" << QStringList{"video1.m3u8"};
    QTest::newRow("no audio file") << "rm audio1"
                                   << "no audio<N> files in %1" << QStringList{};
    QTest::newRow("no database") << "rm tn_metadata.db"
                                 << "open %1/tn_metadata.db: " << QStringList{};
    QTest::newRow("no flow table") << "sql:DROP TABLE flow"
                                   << "read ranges (type=video, track=-1): " << QStringList{};
    QTest::newRow("no video row") << "sql:DELETE FROM flow WHERE Type = 'video'"
                                  << "no row in flow for type=video, track=-1" << QStringList{};
    // The table is rebuilt from a list of columns that leaves out init but keeps Range. Reading
    // the ranges therefore still works and the run gets as far as extracting the init data.
    QTest::newRow("no init column")
            << "sql:CREATE TABLE f2 AS SELECT ID, Type, Track, Playlist, Range FROM flow;"
               "sql:DROP TABLE flow;sql:ALTER TABLE f2 RENAME TO flow"
            << "extract init (type=video, track=1): " << QStringList{};
    QTest::newRow("empty video file") << "truncate video1"
                                      << "ts file %1/video1 missing or empty" << QStringList{};
    // Both offsets named in the message lie inside the 4512-byte file, so it is their order alone
    // that is rejected.
    QTest::newRow("ranges out of order")
            << "sql:UPDATE flow SET Range = X'00000000000000007801000000000000BC00000000000000' "
               "WHERE Type = 'video'"
            << "segment offsets of %1/video1 out of order: 188 follows 376" << QStringList{};
    // The video row is left intact and its playlist is written before the audio ranges are
    // checked, so video.m3u8 stays behind.
    QTest::newRow("ranges past the end")
            << "sql:UPDATE flow SET Range = X'0000000000000000FFFFFF0000000000' WHERE Type = 'audio'"
            << "segment offset 16777215 of %1/audio1 lies outside the file (4512 bytes)"
            << QStringList{"video.m3u8"};
    QTest::newRow("empty segment index")
            << "sql:UPDATE flow SET Range = X'' WHERE Type = 'video'"
            << "the segment index of type=video, track=-1 is empty (0 bytes)" << QStringList{};
    // Three bytes cannot hold even one offset, so the index counts as empty although the blob is
    // not. The message gives the byte count to tell this from a blob of 0 bytes.
    QTest::newRow("segment index shorter than one offset")
            << "sql:UPDATE flow SET Range = X'000000' WHERE Type = 'audio'"
            << "the segment index of type=audio, track=1 is empty (3 bytes)"
            << QStringList{"video.m3u8"};
    // A directory with the playlist's name blocks the write whatever the user's permissions are.
    // It is no regular file, so the expected list is empty.
    QTest::newRow("playlist not writable") << "mkdir video.m3u8"
                                           << "open %1/video.m3u8 for write: " << QStringList{};
}

void TestPlaylistGenerator::failures()
{
    QFETCH(QString, spoil);
    QFETCH(QString, error);
    QFETCH(QStringList, playlists);
    QTemporaryDir dir;
    makeSyntheticRecording(dir.path());
    // Steps are separated by semicolons, so an SQL step cannot contain one, and each further
    // statement needs its own "sql:" prefix.
    for (const QString &step : spoil.split(';')) {
        // The path is everything after the first space. It means something only for the file
        // steps; an SQL step ignores it.
        const QString path = dir.filePath(step.section(' ', 1));
        if (step.startsWith("sql:"))
            runSql(dir.path(), step.mid(4));
        else if (step.startsWith("rm "))
            QVERIFY(QFile::remove(path));
        else if (step.startsWith("touch "))
            writeFile(path, "x");
        else if (step.startsWith("truncate "))
            QVERIFY(QFile::resize(path, 0));
        else if (step.startsWith("mkdir "))
            QVERIFY(QDir().mkdir(path));
    }
    PlaylistGenerator gen;
    QSignalSpy finished(&gen, &PlaylistGenerator::finished);
    gen.generate(dir.path());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), dir.path());
    const QString text = finished[0][2].toString();
    const QString expected = error.arg(dir.path());
    // For an open-ended text the message must be longer than the prefix, so an error with no
    // detail after the colon fails.
    QVERIFY2(expected.endsWith(": ") ? text.startsWith(expected) && text.size() > expected.size()
                                     : text == expected,
             qPrintable(text));
    QCOMPARE(playlistsIn(dir.path()), playlists);
    // The master must be missing after every failure, even where the video playlist was already
    // written, so a player never finds a master for an incomplete set.
    QVERIFY(!QFile::exists(dir.filePath("master.m3u8")));
    // No connection is left behind by a failed run.
    QVERIFY(QSqlDatabase::connectionNames().filter("playlistgen-").isEmpty());
}

void TestPlaylistGenerator::missingAudioFileAfterOthers()
{
    QTemporaryDir dir;
    makeSyntheticRecording(dir.path(), 2);
    QVERIFY(QFile::remove(dir.filePath("audio2")));
    // The static call runs to the end before it returns, so no signal has to be awaited.
    PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(dir.path());
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("audio track 2: no audio2 file on disk"));
    // Track 1 was finished before track 2 failed, and its playlist is kept.
    QCOMPARE(playlistsIn(dir.path()), (QStringList{"audio1.m3u8", "video.m3u8"}));
}

void TestPlaylistGenerator::oneRenditionPerTrack_data()
{
    QTest::addColumn<QString>("extraRows"); // added to a folder of audio tracks 1 and 2
    // The track is pasted into the statement as it stands, so a text value has to bring its own
    // SQL quotes, as 'abc' does below.
    const QString copyAudio = "INSERT INTO flow(Type, Track, Range) SELECT Type, %1, Range "
                              "FROM flow WHERE Type = 'audio' AND Track = 1";
    // Both audio rows are copied on every run of the statement, so three runs take them from 2 to
    // 4, 8 and 16.
    QTest::newRow("a track's rows repeated")
            << "INSERT INTO flow(Type, Track, Range) "
               "SELECT Type, Track, Range FROM flow WHERE Type = 'audio'";
    // Read as an int, 2^32 + 1 would be track 1 again: its playlist written twice, listed twice.
    QTest::newRow("a track past an int") << copyAudio.arg("4294967297");
    QTest::newRow("a track that is no number") << copyAudio.arg("'abc'");
    // SQLite keeps a fraction even in an integer column. Cut to a whole number, 1.5 would turn
    // into track 1 again.
    QTest::newRow("a track that is a fraction") << copyAudio.arg("1.5");
}

void TestPlaylistGenerator::oneRenditionPerTrack()
{
    // Only whole tracks within an int name an audio file: each gives its playlist once and one
    // rendition in the master.
    QFETCH(QString, extraRows);
    QTemporaryDir dir;
    makeSyntheticRecording(dir.path(), 2);
    // Running the statement three times puts each odd track in the table several times too, so a
    // value that is wrongly accepted would also be repeated.
    for (int i = 0; i < 3; ++i)
        runSql(dir.path(), extraRows);
    const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(dir.path());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString master = QString::fromUtf8(readFile(dir.filePath("master.m3u8")));
    QCOMPARE(master.count("#EXT-X-MEDIA:"), 2);
    QCOMPARE(master.count("URI=\"audio1.m3u8\""), 1);
    QCOMPARE(master.count("URI=\"audio2.m3u8\""), 1);
}

void TestPlaylistGenerator::rewriteKeepsOldUntilCommit()
{
    // A second run over a folder replaces each playlist whole and leaves no temporary files.
    QTemporaryDir dir;
    makeSyntheticRecording(dir.path());
    QVERIFY(PlaylistGenerator::generatePlaylists(dir.path()).ok);
    const QByteArray first = readFile(dir.filePath("video.m3u8"));
    QVERIFY(PlaylistGenerator::generatePlaylists(dir.path()).ok);
    // The input has not changed, so the second run must give the same bytes; appending to the old
    // playlist would show here.
    QCOMPARE(readFile(dir.filePath("video.m3u8")), first);
    // The six files are video1, audio1, tn_metadata.db and the three playlists. A temporary file
    // left by either run would make it seven.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 6);
}

void TestPlaylistGenerator::generatedRecordingPlays_data()
{
    QTest::addColumn<QStringList>("options");
    // The init file expected in the video playlist; empty for the recordings that have none.
    QTest::addColumn<QString>("initName");
    QTest::addColumn<QString>("videoCodec");
    // Whether libvlc is expected to show a frame.
    QTest::addColumn<bool>("decodable");
    QTest::addColumn<bool>("clean"); // ffmpeg reads it without a warning
    QTest::newRow("atsc1 two tracks") << QStringList{"--audio-tracks", "2"} << ""
                                      << "h264" << true << true;
    QTest::newRow("atsc1 with extension") << QStringList{"--extension", "ts"} << ""
                                          << "h264" << true << true;
    QTest::newRow("atsc1 clock wrap") << QStringList{"--clock-wrap", "--length", "20"} << ""
                                      << "h264" << true << false;
    QTest::newRow("atsc1 broken clock") << QStringList{"--broken-timestamps", "jump"} << ""
                                        << "h264" << true << false;
    // Without any timestamp the stream itself cannot be decoded in time; only the playlist counts.
    QTest::newRow("atsc1 no clock") << QStringList{"--broken-timestamps", "missing"} << ""
                                    << "h264" << false << false;
    QTest::newRow("atsc3") << QStringList{"--atsc", "3"} << "video_1_init"
                           << "hevc" << true << true;
    // The init file takes the same extension as the media files.
    QTest::newRow("atsc3 with extension")
            << QStringList{"--atsc", "3", "--extension", "mp4"} << "video_1_init.mp4"
            << "hevc" << true << true;
    // Bytes that look like transport-stream packets inside the fragments are no clock to read.
    QTest::newRow("atsc3 sync bytes in the media")
            << QStringList{"--atsc", "3", "--sync-bytes", "--length", "20", "--audio-tracks", "2"}
            << "video_1_init"
            << "hevc" << true << true;
}

void TestPlaylistGenerator::generatedRecordingPlays()
{
    QFETCH(QStringList, options);
    QFETCH(QString, initName);
    QFETCH(QString, videoCodec);
    QFETCH(bool, decodable);
    QFETCH(bool, clean);
    QTemporaryDir dir;
    const QJsonObject summary = makeRecording(dir.path(), options);
    QVERIFY(!summary.isEmpty());
    const double duration = summary.value("duration").toDouble();
    int audioTracks = 0;
    // The comparison adds 1 for an audio stream and 0 for any other.
    for (const QJsonValue &s : summary.value("streams").toArray())
        audioTracks += s.toObject().value("type").toString() == "audio";

    const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(dir.path());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString video = QString::fromUtf8(readFile(dir.filePath("video.m3u8")));
    QCOMPARE(video.contains("#EXT-X-MAP:URI=\"" + initName + "\""), !initName.isEmpty());
    // A player loads the init file before the first fragment, so naming it in the playlist is not
    // enough; it has to be on disk.
    if (!initName.isEmpty())
        QVERIFY(QFile::exists(dir.filePath(initName)));

    const QString master = dir.filePath("master.m3u8");
    const QJsonObject info = probe(master);
    QVERIFY(!info.isEmpty());
    QStringList codecs;
    for (const QJsonValue &s : info.value("streams").toArray())
        codecs << s.toObject().value("codec_name").toString();
    QCOMPARE(codecs.count(videoCodec), 1);
    // One video stream plus one for each audio track: a recording with two tracks must show three.
    // A track listed twice in the master would raise the count.
    QCOMPARE(codecs.size(), 1 + audioTracks);

    // Each playlist's own timing: its entries add up to its media file's length as ffprobe reads
    // it (the recording's length where damaged clocks leave ffprobe guessing, video only), and
    // none is a sliver read off a stray clock.
    static const QRegularExpression re("#EXTINF:([0-9.]+),");
    // The loop replaces this with the length used for the video, so the last duration check
    // compares against the same figure as the playlist check.
    double videoLength = duration;
    for (const QJsonValue &v : summary.value("streams").toArray()) {
        const QJsonObject stream = v.toObject();
        const bool isVideo = stream.value("type").toString() == "video";
        // With damaged clocks there is no reliable length to hold an audio playlist against, so
        // only the video is checked.
        if (!clean && !isVideo)
            continue;
        const QString playlist = isVideo
                ? QStringLiteral("video.m3u8")
                : QStringLiteral("audio%1.m3u8").arg(stream.value("track").toInt());
        const double truth = clean ? mediaDuration(dir.filePath(stream.value("file").toString()))
                                   : duration;
        if (isVideo)
            videoLength = truth;
        double total = 0;
        const QString text = QString::fromUtf8(readFile(dir.filePath(playlist)));
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const double seconds = it.next().captured(1).toDouble();
            // A single bad entry can hide in a sum that still comes out right, so each one is
            // checked by itself before it is added.
            QVERIFY2(seconds >= 0.5, qPrintable(playlist + ": " + text));
            total += seconds;
        }
        QVERIFY2(qAbs(total - truth) < 0.1,
                 qPrintable(
                         QStringLiteral("%1: %2 s, media %3 s").arg(playlist).arg(total).arg(truth)));
    }
    const double probed = info.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(qAbs(probed - videoLength) < 0.1,
             qPrintable(QStringLiteral("ffprobe %1 s, video %2 s").arg(probed).arg(videoLength)));

    if (clean)
        QCOMPARE(readWarnings(master), QString());
    // Ten seconds is the limit for the first frame; the wait ends as soon as one is shown. The -1
    // for a libvlc that cannot start fails this check as well.
    if (decodable)
        QVERIFY(framesFromLibvlc(master, 10000) > 0);
}

// No GUI is needed because the frames go to memory, but the application object is, since the
// signal tests wait in its event loop.
QTEST_GUILESS_MAIN(TestPlaylistGenerator)
#include "tst_playlistgenerator.moc"
