// Exports with the real ffmpeg on small generated recordings: the file produced and its name,
// playlists generated first, the export folder and its fallback, every refusal and failure, the
// queue, cancelling, destruction, and the activity list fed as the program wires it.

#include "activitymodel.h"
#include "environmentskip.h"
#include "mediafixtures.h"
#include "playlistgenerator.h"
#include "privatemounts.h"
#include "recordingfixture.h"
#include "transcoder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

// Set once in main, before the test object exists. While it is false, exporterStopsUnexpectedly
// skips itself rather than mount over the exporter.
bool g_privateMounts = false;

// Every signal of a Transcoder as one line, with the state it saw at that moment.
class Recorder : public QObject
{
public:
    // Each connection has the recorder as its context, so it ends with the recorder. The tests
    // declare the recorder after the transcoder, so it goes first and no handler writes to a dead
    // list.
    explicit Recorder(Transcoder *t)
    {
        auto add = [this](const QString &line) { events << line; };
        // Just the last part of the folder path is kept, so expected lines don't depend on where
        // the temporary directory lies.
        connect(t, &Transcoder::accepted, this, [add](const QString &dir, const QString &) {
            add("accepted " + QFileInfo(dir).fileName());
        });
        // One signal reports both the start and the end of activity; the state read inside the
        // handler tells which it is.
        connect(t, &Transcoder::activeChanged, this, [add, t] {
            add(t->active() ? "active " + QFileInfo(t->activePath()).fileName()
                            : QStringLiteral("idle"));
        });
        connect(t, &Transcoder::started, this,
                [add](const QString &dir, const QString &name, const QString &dest, bool fellBack) {
                    add(QStringLiteral("started %1 %2 %3%4")
                                .arg(QFileInfo(dir).fileName(), name, dest,
                                     fellBack ? QStringLiteral(" (fell back)") : QString()));
                });
        // The whole queue is written out at each change, so a wrong order shows up as well as a
        // wrong count.
        connect(t, &Transcoder::queueChanged, this, [add, t] {
            QStringList names;
            for (const QString &dir : t->queue())
                names << QFileInfo(dir).fileName();
            add("queue [" + names.join(',') + "]");
        });
        connect(t, &Transcoder::finishedOk, this,
                [add](const QString &name, const QString &out) { add("ok " + name + " " + out); });
        // The expected lines use outcome 0 for a finished export, 1 for a failure and 2 for a
        // cancellation. The suffix appears if the signal arrives while a job is still active, so a
        // line expected without it also checks that the transcoder was idle by then. Detail and
        // suffix go into one arg() call, which keeps a percent sign in the detail from being taken
        // for a placeholder.
        connect(t, &Transcoder::jobEnded, this,
                [add, t](const QString &dir, int outcome, const QString &detail) {
                    add(QStringLiteral("ended %1 %2 %3%4")
                                .arg(QFileInfo(dir).fileName())
                                .arg(outcome)
                                .arg(detail,
                                     t->active() ? QStringLiteral(" (still active)") : QString()));
                });
        connect(t, &Transcoder::error, this, [add](const QString &m) { add("error " + m); });
    }
    // In order of emission. Tests may add lines of their own, as generatesPlaylistsFirst does.
    QStringList events;
};

// Streams of a media file as "codec_type:codec_name:codec_tag_string".
QStringList probeStreams(const QString &file)
{
    // Output that is not JSON parses to an empty document and so gives an empty list, which fails
    // the comparison with the expected streams.
    bool ok = false;
    const QByteArray out = fixtures::run("ffprobe",
                                         {"-v", "error", "-show_entries",
                                          "stream=codec_type,codec_name,codec_tag_string", "-of",
                                          "json", file},
                                         &ok);
    QStringList streams;
    for (const QJsonValue &s : QJsonDocument::fromJson(out).object().value("streams").toArray()) {
        const QJsonObject o = s.toObject();
        streams << o.value("codec_type").toString() + ":" + o.value("codec_name").toString() + ":"
                        + o.value("codec_tag_string").toString();
    }
    return streams;
}

// Copies the plain files at the top level; subfolders and hidden files are left out. QFile::copy
// doesn't overwrite, so a name already present in the target makes this return false, with the
// files copied before it left in place.
bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, init before
// each test function and again before each data row, and a slot ending in _data to supply the rows
// of its namesake. Source recordings are prepared once and copied per test, so a test may damage
// its copy freely.
class TestTranscoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exportsEncoded();
    void exportsFragmentedByCopy();
    void generatesPlaylistsFirst();
    void cancelDuringGeneration();
    void exportFolder_data();
    void exportFolder();
    void refusals_data();
    void refusals();
    void jobFailures_data();
    void jobFailures();
    void ffmpegFailure();
    void exporterStopsUnexpectedly_data();
    void exporterStopsUnexpectedly();
    void queueOrderDuplicatesAndGoneFolder();
    void cancelRunningExport();
    void outputAppearingDuringExport();
    void unknownDurationKeepsProgressAtZero();
    void activityFollowsAndCancels();
    void destructionStopsFfmpeg();

private:
    QString recording(const QString &name); // a fresh copy of a prepared recording
    bool waitIdle(Transcoder &t, int timeoutMs = 60000);
    QStringList exportFiles() const;

    // Sources, work copies, export folders and the fake exporter all lie under this directory,
    // which is deleted with the test object.
    QTemporaryDir m_dir;
    QString m_sources;
    QString m_work;
    QString m_exports;
    Transcoder::Preferences m_prefs; // what the program's preferences would answer
    // One generator serves all the tests and outlives each test's transcoder. A test that abandons
    // a generation has to wait for it to finish, or it would run on into the next test.
    PlaylistGenerator m_generator;
    // A transcoder that reads m_prefs as the program's would read the preferences.
    std::unique_ptr<Transcoder> transcoder()
    {
        auto t = std::make_unique<Transcoder>(&m_generator);
        // The lambda reads the member when it is called, so a test can change m_prefs without
        // setting it on the transcoder again.
        t->setPreferences([this] { return m_prefs; });
        return t;
    }
};

// Makes four source recordings. A failed check here stops the whole run, as Qt Test skips the test
// functions when initTestCase fails.
void TestTranscoder::initTestCase()
{
    // Qt derives the default places of QSettings and QStandardPaths from these two names, so they
    // are set before anything else runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    QVERIFY2(!Transcoder::ffmpegPath().isEmpty(), "the build links ffmpeg/ffmpeg beside the tests");
    m_sources = m_dir.filePath("sources");
    const QString series = m_sources + "/Series";
    // These options decide the file name that exportsEncoded expects: "News: Late", season 3,
    // episode 12 and "Part 2" become "News - Late - s03e12 - Part 2.mp4", the colon being
    // replaced. The two audio tracks become two audio streams in the export.
    QVERIFY(!fixtures::makeRecording(series,
                                     {"--length", "3", "--audio-tracks", "2", "--name",
                                      "News: Late", "--title", "Part 2", "--series-id", "7",
                                      "--season", "3", "--episode", "12"})
                     .isEmpty());
    QVERIFY(PlaylistGenerator::generatePlaylists(series).ok);
    const QString atsc3 = m_sources + "/Atsc3";
    // Read as seconds since 1970, the air date falls in June 1999, which gives the name "Film
    // (1999).mp4". It is far enough from New Year that no time zone changes the year.
    QVERIFY(!fixtures::makeRecording(atsc3,
                                     {"--atsc", "3", "--length", "2", "--name", "Film",
                                      "--series-id", "0", "--air-date", "930000000"})
                     .isEmpty());
    QVERIFY(PlaylistGenerator::generatePlaylists(atsc3).ok);
    // Long enough that ffmpeg is still at work when the test stops it.
    const QString longer = m_sources + "/Long";
    QVERIFY(!fixtures::makeRecording(longer,
                                     {"--length", "30", "--name", "Long", "--series-id", "0",
                                      "--air-date-form", "missing"})
                     .isEmpty());
    QVERIFY(PlaylistGenerator::generatePlaylists(longer).ok);
    // No playlists are generated for this one: generatesPlaylistsFirst and cancelDuringGeneration
    // need a recording that still lacks them. Without an air date its export is plainly
    // "Bare.mp4".
    QVERIFY(!fixtures::makeRecording(m_sources + "/Bare",
                                     {"--length", "2", "--name", "Bare", "--series-id", "0",
                                      "--air-date-form", "missing"})
                     .isEmpty());
}

void TestTranscoder::init()
{
    // Gives each data row folders of its own. A test without rows has a null data tag, so its
    // folder ends in the dash, as in "exportsEncoded-".
    const QString tag = QString::fromLatin1(QTest::currentTestFunction()) + "-"
            + QString::fromLatin1(QTest::currentDataTag());
    m_work = m_dir.filePath("work/" + tag);
    m_exports = m_dir.filePath("exports/" + tag);
    QVERIFY(QDir().mkpath(m_work));
    QVERIFY(QDir().mkpath(m_exports));
    // Puts back what the previous test changed. The default export folder is only named here, not
    // created, and its path is the same for all tests, so those that use it remove it again.
    m_prefs = {m_exports, m_dir.filePath("default exports"), "h264", "aac"};
}

// The first call in a test makes the copy; later calls return the same folder with whatever the
// test has done to it. That is why a test can call it again just to get the path for a comparison.
QString TestTranscoder::recording(const QString &name)
{
    const QString to = m_work + "/" + name;
    if (!QFileInfo::exists(to))
        copyFolder(m_sources + "/" + name, to);
    return to;
}

// Runs the event loop until the transcoder is idle, and returns false on timeout. The transcoder
// also goes idle between two queued jobs, so a test that follows the whole queue has to wait for
// something else.
bool TestTranscoder::waitIdle(Transcoder &t, int timeoutMs)
{
    return QTest::qWaitFor([&] { return !t.active(); }, timeoutMs);
}

// Hidden files are listed too, so a leftover whose name starts with a dot would be noticed.
// Folders are not listed, which ffmpegFailure relies on.
QStringList TestTranscoder::exportFiles() const
{
    return QDir(m_exports).entryList(QDir::Files | QDir::Hidden);
}

void TestTranscoder::exportsEncoded()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    QVERIFY(t.available());
    Recorder rec(&t);
    QList<int> progress;
    // Stores the value at each change, since afterwards only the final 0 could be read.
    connect(&t, &Transcoder::progressChanged, this, [&] { progress << t.progress(); });
    const QString dir = recording("Series");
    const QString out = QDir::toNativeSeparators(m_exports + "/News - Late - s03e12 - Part 2.mp4");

    // The last argument equals the length the recording was generated with. The job becomes active
    // within this call, so activePath can be checked before any event is processed.
    t.transcode(dir, "Job", 3);
    QCOMPARE(t.activePath(), dir);
    QVERIFY(waitIdle(t));
    // Fixes the order in which signals arrive: success is reported first, then the transcoder goes
    // idle, and jobEnded comes last.
    QCOMPARE(rec.events,
             QStringList({"accepted Series", "active Series",
                          "started Series Job " + QDir::toNativeSeparators(m_exports),
                          "ok Job " + out, "idle", "ended Series 0 " + out}));
    QCOMPARE(exportFiles(), QStringList{QFileInfo(out).fileName()});
    QCOMPARE(probeStreams(out), QStringList({"video:h264:avc1", "audio:aac:mp4a", "audio:aac:mp4a"}));
    // Progress must rise above 0 at some point and be back at 0 at the end, which takes at least
    // two changes.
    QVERIFY(progress.size() >= 2);
    QVERIFY(*std::max_element(progress.begin(), progress.end()) > 0);
    QCOMPARE(progress.last(), 0);
}

void TestTranscoder::exportsFragmentedByCopy()
{
    m_prefs.videoCodec = "h264"; // ignored: fragmented MP4 is copied
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    t.transcode(recording("Atsc3"), "Job", 2);
    QVERIFY(waitIdle(t));
    const QString out = QDir::toNativeSeparators(m_exports + "/Film (1999).mp4");
    QCOMPARE(ended.at(0), QVariantList({recording("Atsc3"), 0, out}));
    // The preferences ask for h264 and aac, so finding hevc and eac3 here shows that the streams
    // were copied and not encoded.
    QCOMPARE(probeStreams(out), QStringList({"video:hevc:hvc1", "audio:eac3:ec-3"}));
}

void TestTranscoder::generatesPlaylistsFirst()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    Recorder rec(&t);
    // The recorder is the context object because the generator outlives this test: without it the
    // lambda would stay connected and write to a destroyed recorder.
    connect(&m_generator, &PlaylistGenerator::started, &rec,
            [&](const QString &path) { rec.events << "generating " + QFileInfo(path).fileName(); });
    const QString dir = recording("Bare");
    QVERIFY(!QFileInfo::exists(dir + "/master.m3u8"));
    t.transcode(dir, "Job", 2);
    QVERIFY(waitIdle(t));
    const QString out = QDir::toNativeSeparators(m_exports + "/Bare.mp4");
    // The job is announced as started before its playlists are generated, so preparation counts as
    // part of the running job.
    QCOMPARE(rec.events,
             QStringList({"accepted Bare", "active Bare",
                          "started Bare Job " + QDir::toNativeSeparators(m_exports),
                          "generating Bare", "ok Job " + out, "idle", "ended Bare 0 " + out}));
    QVERIFY(QFileInfo::exists(dir + "/master.m3u8"));
}

// Cancelling during preparation takes effect within the call: no event is processed between
// cancel() and the check, and the job has already ended. A running ffmpeg, by contrast, has to end
// first, as cancelRunningExport shows.
void TestTranscoder::cancelDuringGeneration()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    Recorder rec(&t);
    QSignalSpy generated(&m_generator, &PlaylistGenerator::finished);
    t.transcode(recording("Bare"), "Job", 2);
    t.cancel();
    // The first three lines are accepted, active and started; two more make the total of five
    // checked below.
    QCOMPARE(rec.events.mid(3), QStringList({"idle", "ended Bare 2 "}));
    // The generator goes on after the cancel. Waiting for it shows that its answer is ignored and
    // leaves it free for the next test.
    QVERIFY(generated.wait(20000));
    QCOMPARE(rec.events.size(), 5); // the generator's late answer changes nothing
    QCOMPARE(exportFiles(), QStringList());
}

void TestTranscoder::exportFolder_data()
{
    QTest::addColumn<QString>("stored"); // "-": no stored folder; "missing": a folder that is gone
    QTest::addColumn<bool>("fellBack");

    // An empty preference means the default was the choice, so it isn't reported as a fallback; a
    // stored folder that can't be found is.
    QTest::newRow("no stored folder: the default") << "-" << false;
    QTest::newRow("stored folder missing: the default") << "missing" << true;
}

void TestTranscoder::exportFolder()
{
    QFETCH(QString, stored);
    QFETCH(bool, fellBack);
    const QString defaultDir = m_prefs.defaultExportDir;
    // Removed first, so the export has to create the default folder itself.
    QDir(defaultDir).removeRecursively();
    if (stored == "-")
        m_prefs.exportDir.clear();
    else
        m_prefs.exportDir = m_dir.filePath("gone/folder");
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy started(&t, &Transcoder::started);
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    t.transcode(recording("Atsc3"), "Job", 2);
    QVERIFY(waitIdle(t));
    QCOMPARE(started.at(0).at(2).toString(), QDir::toNativeSeparators(defaultDir));
    QCOMPARE(started.at(0).at(3).toBool(), fellBack);
    QCOMPARE(ended.at(0).at(1).toInt(), 0);
    QVERIFY(QFileInfo::exists(defaultDir + "/Film (1999).mp4"));
    // The missing stored folder must not be created on the way to the fallback. Checking its
    // parent covers both levels.
    QVERIFY(!QFileInfo::exists(m_dir.filePath("gone")));
    QDir(defaultDir).removeRecursively();
}

void TestTranscoder::refusals_data()
{
    QTest::addColumn<QString>("dir");
    QTest::newRow("empty path") << "";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a file, not a folder") << "file";
}

// A refused recording gives one error line and nothing else: no acceptance, no activity, no ended
// job. The check follows the call directly, so the refusal must come at once.
void TestTranscoder::refusals()
{
    QFETCH(QString, dir);
    if (!dir.isEmpty()) {
        dir = m_work + "/" + dir;
        if (dir.endsWith("file"))
            QVERIFY(RecordingFixture::writeFile(dir, "x"));
    }
    auto tp = transcoder();
    Transcoder &t = *tp;
    Recorder rec(&t);
    t.transcode(dir, "Job", 2);
    QCOMPARE(rec.events, QStringList{"error This recording can't be exported (no source folder)."});
    QCOMPARE(t.active(), false);
}

// A detail ending in "*" is compared as a prefix. The last column says whether the started signal
// is expected: a blocked export folder or an existing output ends the job before it. A setup whose
// name ends in " video" works on the long recording.
void TestTranscoder::jobFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("started");

    QTest::newRow("output exists") << "output exists"
                                   << "“Film (1999).mp4” is already in the export folder." << false;
    // The detail is left empty because it contains a path known only at run time; jobFailures
    // fills it in.
    QTest::newRow("export folder not creatable") << "folder blocked"
                                                 << "" << false;
    QTest::newRow("no audio track") << "no audio"
                                    << "This recording has no audio tracks to export." << true;
    QTest::newRow("playlists cannot be made") << "broken metadata"
                                              << "Could not prepare Atsc3 for export: *" << true;
    QTest::newRow("video cut short under its playlists")
            << "truncated video"
            << "Could not prepare Long for export: *" << true;
    // ffmpeg skips what it cannot read and succeeds all the same.
    QTest::newRow("video unreadable after its start")
            << "garbled video"
            << "Export of “Job” is incomplete: its video lasts *" << true;
}

void TestTranscoder::jobFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, detail);
    QFETCH(bool, started);
    const QString dir = recording(setup.endsWith(" video") ? "Long" : "Atsc3");
    const QString existing = m_exports + "/Film (1999).mp4";
    if (setup == "output exists") {
        QVERIFY(RecordingFixture::writeFile(existing, "someone else's"));
    } else if (setup == "folder blocked") {
        // With no stored folder the default is used, and an ordinary file standing at that path
        // keeps the folder from being created.
        m_prefs.exportDir.clear();
        QVERIFY(RecordingFixture::writeFile(m_prefs.defaultExportDir, "a file"));
        detail = "Could not create the export folder "
                + QDir::toNativeSeparators(m_prefs.defaultExportDir) + ".";
    } else if (setup == "no audio") {
        // This master playlist names a video stream and no audio rendition.
        QVERIFY(RecordingFixture::writeFile(dir + "/master.m3u8",
                                            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nvideo.m3u8\n"));
    } else if (setup == "truncated video") {
        QFile video(dir + "/video1");
        // Integer division keeps about an eighth of the file, rounded down to a multiple of 188:
        // 1,000,000 bytes become 125,000, then 664 * 188 = 124,832. The playlists still describe
        // the full length.
        QVERIFY(video.resize(video.size() / 8 / 188 * 188));
    } else if (setup == "garbled video") {
        QFile video(dir + "/video1");
        // ReadWrite leaves the existing content in place; opening for writing alone would empty
        // the file. The size stays the same and only the bytes after the first eighth are
        // overwritten.
        QVERIFY(video.open(QIODevice::ReadWrite));
        const qint64 keep = video.size() / 8;
        QVERIFY(video.seek(keep));
        QCOMPARE(video.write(QByteArray(video.size() - keep, '\xff')), video.size() - keep);
    } else if (setup == "broken metadata") {
        // The master playlist has to go as well: without it the transcoder must generate
        // playlists, and that fails on the broken database.
        QFile::remove(dir + "/master.m3u8");
        QVERIFY(RecordingFixture::writeFile(dir + "/tn_metadata.db", "not a database"));
    }
    // Runs even when a check returns early. It clears the file that blocks the default folder,
    // which would otherwise spoil later tests; where no such file exists it does nothing.
    auto cleanDefault = qScopeGuard([this] { QFile::remove(m_prefs.defaultExportDir); });

    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy startedSpy(&t, &Transcoder::started);
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    t.transcode(dir, "Job", 2);
    QVERIFY(waitIdle(t));
    // The count is tested first because wait() answers only to a new emission and would time out
    // if the signal had already come.
    QVERIFY(ended.size() == 1 || ended.wait(20000));
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    const QString got = ended.at(0).at(2).toString();
    // The prefix is the detail without its star. Requiring at least the length of the detail, star
    // included, means at least one character must follow the prefix, so an empty reason fails.
    if (detail.endsWith('*'))
        QVERIFY2(got.startsWith(detail.chopped(1)) && got.size() >= detail.size(), qPrintable(got));
    else
        QCOMPARE(got, detail);
    QCOMPARE(startedSpy.size(), started ? 1 : 0);
    // No partial file may stay behind after a failure; the only file allowed is the one that was
    // there before, with its content unchanged.
    QCOMPARE(exportFiles(),
             setup == "output exists" ? QStringList{"Film (1999).mp4"} : QStringList());
    if (setup == "output exists")
        QCOMPARE(fixtures::readFile(existing), QByteArray("someone else's"));
}

void TestTranscoder::ffmpegFailure()
{
    // A folder stands where ffmpeg is to write: it gives up.
    const QString dir = recording("Series");
    QVERIFY(QDir().mkpath(m_exports + "/News - Late - s03e12 - Part 2.mp4.part"));
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    QSignalSpy ok(&t, &Transcoder::finishedOk);
    t.transcode(dir, "The Job", 3);
    QVERIFY(waitIdle(t));
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    const QString detail = ended.at(0).at(2).toString();
    // The prefix is 28 characters long, so a length above 30 asks for at least three characters of
    // cause after it.
    QVERIFY2(detail.startsWith("Export of “The Job” failed: ") && detail.size() > 30,
             qPrintable(detail));
    QVERIFY(!detail.contains('\n'));
    QCOMPARE(ok.size(), 0);
    // The obstructing folder is still there, but the list contains files only.
    QCOMPARE(exportFiles(), QStringList());
    QVERIFY(QDir(m_exports).removeRecursively());
}

// An exporter killed or crashed mid-export: its last line is only what it was doing, so the
// message says how it ended; a line that names a cause is kept.
void TestTranscoder::exporterStopsUnexpectedly_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("detail");

    // The shell expands $PWD when the script runs. The line goes to standard error, like the
    // messages ffmpeg itself prints.
    const QByteArray opening = "echo \"[hls @ 0x55d1] Opening '$PWD/audio1' for reading\" >&2\n";
    // $$ is the script's own process id, so the very process that the transcoder started dies from
    // the signal.
    QTest::newRow("killed after an unrelated line")
            << opening + "kill -9 $$\n"
            << "Export of “The Job” failed. The exporter stopped unexpectedly (signal 9). Try the "
               "export again.";
    // Here the process exits by itself, so the message gives an exit status instead of a signal.
    QTest::newRow("abnormal exit status after an unrelated line")
            << opening + "exit 137\n"
            << "Export of “The Job” failed. The exporter stopped unexpectedly (exit status 137). "
               "Try the export again.";
    // The line with the cause comes before the unrelated one, so the message can't simply take the
    // last line.
    QTest::newRow("killed after a line that names a cause")
            << "echo \"av_interleaved_write_frame(): No space left on device\" >&2\n" + opening
                    + "kill -9 $$\n"
            << "Export of “The Job” failed: av_interleaved_write_frame(): No space left on device";
    QTest::newRow("ffmpeg's own failure: its last line")
            << opening + "echo \"Conversion failed!\" >&2\nexit 1\n"
            << "Export of “The Job” failed: Conversion failed!";
}

void TestTranscoder::exporterStopsUnexpectedly()
{
#ifdef Q_OS_LINUX
    QFETCH(QByteArray, script);
    QFETCH(QString, detail);
    // Outside a private mount namespace, the mount below would replace the exporter for other
    // processes too.
    if (!g_privateMounts)
        SKIP_FOR_ENVIRONMENT("a private mount namespace");
    const QString fake = m_dir.filePath("fake-ffmpeg");
    QVERIFY(RecordingFixture::writeFile(fake, "#!/bin/sh\n" + script));
    // The file needs execute permission, or the script could not be started in place of ffmpeg.
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Resolves symbolic links, so the mount covers the real file and whatever path leads to it
    // runs the script.
    const QByteArray target = QFile::encodeName(
            QFileInfo(Transcoder::ffmpegPath()).canonicalFilePath());
    if (mount(QFile::encodeName(fake).constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        SKIP_FOR_ENVIRONMENT("a bind mount over the exporter");
    // Unmounts on an early return as well, so the next row and later tests find the real ffmpeg
    // again. It is declared before the transcoder and therefore runs after the transcoder is
    // destroyed. MNT_DETACH takes the mount away even if something still uses it.
    auto unmount = qScopeGuard([&] { umount2(target.constData(), MNT_DETACH); });

    const QString dir = recording("Series");
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    t.transcode(dir, "The Job", 3);
    QVERIFY(waitIdle(t));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    QCOMPARE(ended.at(0).at(2).toString(), detail);
    QCOMPARE(exportFiles(), QStringList());
#else
    SKIP_FOR_ENVIRONMENT("Linux mounts (a fake exporter)");
#endif
}

void TestTranscoder::queueOrderDuplicatesAndGoneFolder()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    Recorder rec(&t);
    const QString a = recording("Atsc3");
    const QString b = recording("Series");
    const QString c = recording("Bare");
    t.transcode(a, "A", 2);
    t.transcode(b, "B", 3);
    t.transcode(c, "C", 2);
    // The running job is not part of the queue.
    QCOMPARE(t.queue(), QStringList({b, c}));
    t.transcode(a, "A", 2); // running: nothing
    t.transcode(c, "C", 2); // waiting: nothing
    t.cancelQueued(a); // not waiting: nothing
    // Three lines for the first job, then an accepted and a queue line for each of the other two:
    // 3 + 2 + 2 = 7. The three calls above added none.
    QCOMPARE(rec.events.size(), 7);
    // No event has been processed since the jobs were added, so the folder is certainly gone
    // before its turn comes.
    QVERIFY(QDir(b).removeRecursively()); // gone before its turn
    // waitIdle could return in the gap after the first job, so this waits for the last job's final
    // line.
    QVERIFY(QTest::qWaitFor([&] { return rec.events.last().startsWith("ended Bare"); }, 60000));
    const QString dest = QDir::toNativeSeparators(m_exports);
    const QString outA = QDir::toNativeSeparators(m_exports + "/Film (1999).mp4");
    const QString outC = QDir::toNativeSeparators(m_exports + "/Bare.mp4");
    // The job whose folder is gone fails without ever becoming active or started, and the one
    // behind it still runs.
    QCOMPARE(rec.events,
             QStringList({"accepted Atsc3", "active Atsc3", "started Atsc3 A " + dest,
                          "accepted Series", "queue [Series]", "accepted Bare",
                          "queue [Series,Bare]", "ok A " + outA, "idle", "ended Atsc3 0 " + outA,
                          "queue [Bare]", "ended Series 1 The recording's folder is gone.",
                          "queue []", "active Bare", "started Bare C " + dest, "ok C " + outC,
                          "idle", "ended Bare 0 " + outC}));
}

void TestTranscoder::cancelRunningExport()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    const QString a = recording("Long");
    const QString b = recording("Atsc3");
    t.transcode(a, "A", 30);
    t.transcode(b, "B", 2);
    // Progress above 0 shows that ffmpeg is at work, so cancel() meets a running export and not
    // its preparation.
    QVERIFY(QTest::qWaitFor([&] { return t.progress() > 0; }, 20000));
    t.cancelQueued(b);
    // A waiting job has no process to stop, so its end is reported within the call.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0), QVariantList({b, 2, ""}));
    t.cancel();
    QVERIFY(t.active()); // until ffmpeg has ended
    QVERIFY(waitIdle(t, 10000));
    QCOMPARE(ended.size(), 2);
    QCOMPARE(ended.at(1), QVariantList({a, 2, ""}));
    // The partial output is gone too.
    QCOMPARE(exportFiles(), QStringList());
    t.cancel(); // idle: nothing
    QCOMPARE(ended.size(), 2);
}

void TestTranscoder::outputAppearingDuringExport()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    t.transcode(recording("Atsc3"), "Job", 2);
    const QString out = m_exports + "/Film (1999).mp4";
    // Written after transcode() has returned but before the event loop runs: the check at the
    // start has already found the name free, and the clash shows only later. The message therefore
    // differs from the one for a file that was there from the start.
    QVERIFY(RecordingFixture::writeFile(out, "someone else's"));
    QVERIFY(waitIdle(t));
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    QCOMPARE(ended.at(0).at(2).toString(), "“Film (1999).mp4” already exists in the export folder.");
    QCOMPARE(exportFiles(), QStringList{"Film (1999).mp4"});
    QCOMPARE(fixtures::readFile(out), QByteArray("someone else's"));
}

void TestTranscoder::unknownDurationKeepsProgressAtZero()
{
    auto tp = transcoder();
    Transcoder &t = *tp;
    QSignalSpy progress(&t, &Transcoder::progressChanged);
    QSignalSpy ended(&t, &Transcoder::jobEnded);
    // A duration of 0 leaves nothing to measure progress against. The export must still succeed,
    // without a single progress signal.
    t.transcode(recording("Series"), "Job", 0);
    QVERIFY(waitIdle(t));
    QCOMPARE(ended.at(0).at(1).toInt(), 0);
    QCOMPARE(progress.size(), 0);
}

void TestTranscoder::activityFollowsAndCancels()
{
    // This folder doesn't exist, so the job falls back. The list first shows the preferred folder
    // from accepted, then the real one once started arrives.
    m_prefs.exportDir = m_dir.filePath("gone/folder");
    const QString defaultDir = QDir::toNativeSeparators(m_prefs.defaultExportDir);
    auto tp = transcoder();
    Transcoder &t = *tp;
    ActivityModel activity(nullptr, &t);
    // As the program wires them.
    connect(&t, &Transcoder::accepted, &activity, [&](const QString &dir, const QString &name) {
        activity.exportAccepted(dir, name, QDir::toNativeSeparators(m_prefs.exportDir));
    });
    connect(&t, &Transcoder::started, &activity,
            [&](const QString &dir, const QString &, const QString &dest, bool) {
                activity.exportStarted(dir, dest);
            });
    connect(&t, &Transcoder::jobEnded, &activity, &ActivityModel::exportEnded);
    auto value = [&](int row, int role) {
        return activity.data(activity.index(row), role).toString();
    };

    t.transcode(recording("Long"), "A", 30);
    t.transcode(recording("Atsc3"), "B", 2);
    // The newest entry comes first: the running job is at row 1 and the waiting one at row 0. Only
    // the running job shows the fallback folder, because the other hasn't started.
    QCOMPARE(value(1, ActivityModel::StateRole), "running");
    QCOMPARE(value(1, ActivityModel::ToRole), defaultDir);
    QCOMPARE(value(0, ActivityModel::StateRole), "waiting");
    QCOMPARE(value(0, ActivityModel::ToRole),
             QDir::toNativeSeparators(m_dir.filePath("gone/folder")));
    QCOMPARE(activity.exportsPending(), 2);

    // The argument is an entry's number in order of acceptance, not its row: 2 is the waiting job
    // at row 0, and 1 is the running one at row 1.
    activity.cancel(2);
    QCOMPARE(value(0, ActivityModel::StateRole), "cancelled");
    activity.cancel(1);
    QVERIFY(waitIdle(t, 10000));
    QCOMPARE(value(1, ActivityModel::StateRole), "cancelled");
    QCOMPARE(activity.pendingCount(), 0);
    QDir(m_prefs.defaultExportDir).removeRecursively();
}

void TestTranscoder::destructionStopsFfmpeg()
{
    auto t = transcoder();
    QSignalSpy ended(t.get(), &Transcoder::jobEnded);
    t->transcode(recording("Long"), "A", 30);
    t->transcode(recording("Atsc3"), "B", 2);
    QVERIFY(QTest::qWaitFor([&] { return t->progress() > 0; }, 20000));
    // Proves that a partial file exists, so that finding the folder empty below means it was
    // removed.
    QVERIFY(QFileInfo::exists(m_exports + "/Long.mp4.part"));
    // The checks follow with no event processed in between, so the destructor itself must stop
    // ffmpeg and remove the partial file. Neither the running nor the waiting job reports an end.
    t.reset();
    QCOMPARE(ended.size(), 0);
    QCOMPARE(exportFiles(), QStringList());
}

int main(int argc, char **argv)
{
    // Threads and processes started later inherit the mount namespace, so it is entered before Qt
    // is set up. The fake exporter's mount is then visible to the processes the transcoder starts.
    g_privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestTranscoder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_transcoder.moc"
