// Downloads from a simulated device: the files fetched and their order, the folder that lands in
// the library, every failure and refusal with its text, the queue, cancelling, and the activity
// list fed as the program wires it.

#include "activitymodel.h"
#include "boxsource.h"
#include "deviceidentity.h"
#include "environmentskip.h"
#include "mediafixtures.h"
#include "privatemounts.h"
#include "recordingfixture.h"
#include "remotedownload.h"
#include "simprocess.h"
#include "sourcemanager.h"
#include "tnperrors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

const QString kDen = QStringLiteral("127.0.11.20");
// The simulator is started with this ID and the tests that add the device to a SourceManager pass
// the same one, so the two must stay equal.
const QString kDenId = QStringLiteral("b0b1b2b3b420");
const QString kNobody = QStringLiteral("127.0.11.250"); // nothing listens here
// Result codes handed to tnpErrorMessage() to build the expected text, so the rows of
// failures_data() do not repeat its wording.
constexpr quint32 kNotFound = 5;
constexpr quint32 kNotShared = 11;
// A request time-out beyond the test program's own time limit.
constexpr int kLongerThanAnyWait = 600000;

// Adds up the files directly inside the folder; sub-folders and hidden files are not counted, and
// a missing folder gives 0. The tests pass the result as a recording's listed size.
qint64 folderSize(const QString &folder)
{
    qint64 size = 0;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

// Hidden files are included so that leftovers show up, and sorting by name lets the result be
// compared with a plain list. A missing folder gives an empty list too, so an empty result does
// not prove that the folder exists.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every signal of a RemoteDownload as one line, with the state it saw at that moment.
class Recorder : public QObject
{
public:
    // The tests compare the whole list of lines, so an extra signal fails them just as a missing
    // or misplaced one does. The recorder is created after the download object and destroyed
    // before it, which keeps the captured pointer valid.
    explicit Recorder(RemoteDownload *d)
    {
        auto add = [this](const QString &line) { events << line; };
        connect(d, &RemoteDownload::accepted, this,
                [add](const QString &, const QString &b, const QString &) { add("accepted " + b); });
        // The slot runs while the signal is being sent, so the line shows what active() and
        // activeBasename() answer at that moment.
        connect(d, &RemoteDownload::activeChanged, this, [add, d] {
            add(d->active() ? "active " + d->activeBasename() : QStringLiteral("idle"));
        });
        connect(d, &RemoteDownload::jobStarted, this,
                [add](const QString &b) { add("started " + b); });
        connect(d, &RemoteDownload::queueChanged, this,
                [add, d] { add("queue [" + d->queue().join(',') + "]"); });
        connect(d, &RemoteDownload::downloaded, this,
                [add](const QString &p) { add("downloaded " + p); });
        connect(d, &RemoteDownload::downloadedFrom, this,
                [add](const QString &h, const QString &b) { add("from " + h + " " + b); });
        connect(d, &RemoteDownload::jobEnded, this,
                [add, d](const QString &b, int outcome, const QString &detail) {
                    // The mark "(still active)" is in none of the expected lists, so a job that
                    // reports its end before it stops being the active one fails the comparison.
                    // Detail and mark are filled in by one arg() call, so a percent sign with a
                    // digit inside the detail is not taken for a placeholder.
                    add(QStringLiteral("ended %1 %2 %3%4")
                                .arg(b)
                                .arg(outcome)
                                .arg(detail,
                                     d->active() && d->activeBasename() == b
                                             ? QStringLiteral(" (still active)")
                                             : QString()));
                });
        connect(d, &RemoteDownload::error, this, [add](const QString &m) { add("error " + m); });
    }
    // Open to the tests, which clear it between steps to look at the signals of one step alone.
    QStringList events;
};

// Set in main() before the tests run and read by fullDisk(), which needs to mount a disk.
bool g_privateMounts = false;

} // namespace

// One simulator and one drive of recordings serve all the tests; init() resets the simulator and
// gives each test an empty library. Most tests hold a download on the device side to look at a
// state in the middle, and then release it.
class TestRemoteDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadsWholeFolder_data();
    void downloadsWholeFolder();
    void chunksAndRequests();
    void repeatedTrackRowsFetchedOnce();
    void replacesStagingLeftovers();
    void unknownSizeKeepsProgressAtZero();
    void failures_data();
    void failures();
    void fullDisk_data();
    void fullDisk();
    void stagingFolderNotCreatable();
    void folderAppearingDuringDownload();
    void refusals_data();
    void refusals();
    void refusesActiveRecording();
    void queueOrderAndDuplicates();
    void waitingJobCheckedAgainAtItsTurn();
    void cancelRunningJob();
    void cancelAfterTheWorkerFinished();
    void activityFollowsAndCancels();
    void destructionCancelsAndCleansUp();

private:
    // Without a manager the download gets no way to ask whether a recording is still active, and
    // so refuses none for that reason.
    std::unique_ptr<RemoteDownload> downloader(SourceManager *manager = nullptr);
    // Returns false if a job is still active when the time is up.
    bool waitIdle(RemoteDownload &d, int timeoutMs = 20000);
    QString libraryPath(const QString &name = QString()) const;
    // Takes an earlier requestCount(), so that a test sees the requests made after that point.
    QList<QJsonObject> downloadRequests(int since);

    // Filled once in initTestCase() and shared, so a test that changes it has to put it back, as
    // chunksAndRequests() and repeatedTrackRowsFetchedOnce() do.
    QTemporaryDir m_drive;
    QTemporaryDir m_work;
    QString m_library;
    SimProcess m_sim;
    DeviceIdentity m_identity;
    QString m_libraryRoot; // the chosen library folder, "" when none
};

void TestRemoteDownload::initTestCase()
{
    // QSettings() without arguments takes its place of storage from these two names, and init()
    // clears that storage before each test.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    const QString drive = m_drive.path();
    // The one recording made here with both a title track and a poster, so it shows that the
    // optional files are fetched too.
    QVERIFY(!fixtures::makeRecording(drive + "/Rec-A",
                                     {"--length", "2", "--title-track", "--poster", "--name", "News"})
                     .isEmpty());
    QVERIFY(!fixtures::makeRecording(drive + "/Rec-B",
                                     {"--length", "2", "--audio-tracks", "2", "--name", "Movie"})
                     .isEmpty());
    QVERIFY(!fixtures::makeRecording(drive + "/Rec-C", {"--length", "1", "--name", "Show"}).isEmpty());
    QVERIFY(!fixtures::makeRecording(drive + "/Rec-D", {"--length", "1", "--name", "Late"}).isEmpty());
    // A folder well past 4 MiB, for a listed size that falls short of it by more than that.
    QVERIFY(!fixtures::makeRecording(drive + "/Rec-Big", {"--length", "1", "--name", "Big"}).isEmpty());
    {
        // 12 << 20 is 12582912 bytes, or 12 MiB. Appending them is a cheap way to a large file; a
        // download copies bytes and does not need playable video.
        QFile video(drive + "/Rec-Big/video1");
        QVERIFY(video.open(QIODevice::Append));
        QVERIFY(video.write(QByteArray(12 << 20, '\x47')) == 12 << 20);
    }
    QVERIFY(!fixtures::makeRecording(drive + "/Empty-Poster", {"--length", "1"}).isEmpty());
    // An empty poster has nothing to fetch, and downloadsWholeFolder() expects it to be missing
    // from the library.
    QVERIFY(RecordingFixture::writeFile(drive + "/Empty-Poster/poster.png", QByteArray()));

    // Broken folders: only what a download reaches before it fails.
    for (const char *name : {"No-Audio", "Missing-Audio"})
        QVERIFY(QDir().mkpath(drive + "/" + name));
    // The metadata names a video track but no audio track, so the download has to stop after
    // reading it.
    fixtures::writeFlowDatabase(drive + "/No-Audio", {{"video", 1, "#EXTM3U\n", {}, {}}});
    QVERIFY(RecordingFixture::writeFile(drive + "/No-Audio/video1", "video"));
    // The second audio track is listed but its file is not written below, so the device answers
    // with an error after other files have already been fetched.
    fixtures::writeFlowDatabase(drive + "/Missing-Audio",
                                {{"video", 1, "#EXTM3U\n", {}, {}},
                                 {"audio", 1, "#EXTM3U\n", {}, {}},
                                 {"audio", 2, "#EXTM3U\n", {}, {}}});
    QVERIFY(RecordingFixture::writeFile(drive + "/Missing-Audio/video1", "video"));
    QVERIFY(RecordingFixture::writeFile(drive + "/Missing-Audio/audio1", "audio"));
    // This file can be transferred without trouble; the failure comes when it is opened to look
    // for tracks.
    QVERIFY(RecordingFixture::writeFile(drive + "/Not-A-Database/tn_metadata.db",
                                        "plain text, no database"));

    // The device serves the temporary drive folder directly, so files that tests add there later
    // can be downloaded as well.
    QVERIFY2(m_sim.start(QJsonObject{{"devices",
                                      QJsonArray{QJsonObject{{"address", kDen},
                                                             {"device_id", kDenId},
                                                             {"drive", drive},
                                                             {"name", "Den"}}}}}),
             qPrintable(m_sim.errorString()));
}

void TestRemoteDownload::init()
{
    // Several tests end with faults such as hold_download still set, and the next one must not
    // inherit them.
    QVERIFY(m_sim.reset());
    QSettings().clear();
    // Every data row gets its own folder. A test without rows has no tag, which adds an empty
    // string, as in "cancelRunningJob-".
    m_library = m_work.filePath(QString::fromLatin1(QTest::currentTestFunction()) + "-"
                                + QString::fromLatin1(QTest::currentDataTag()));
    QDir(m_library).removeRecursively();
    QVERIFY(QDir().mkpath(m_library));
    // fullDisk() and refusals() point this elsewhere, so it is set again for each test.
    m_libraryRoot = m_library;
}

void TestRemoteDownload::cleanup()
{
    // Lets go of requests that a test left waiting on the device.
    m_sim.release();
}

// Without a name this is the library folder itself.
QString TestRemoteDownload::libraryPath(const QString &name) const
{
    return name.isEmpty() ? m_library : m_library + QLatin1Char('/') + name;
}

std::unique_ptr<RemoteDownload> TestRemoteDownload::downloader(SourceManager *manager)
{
    // Left empty when no manager is given.
    RemoteDownload::RecordingActive active;
    if (manager)
        active = [manager](const QString &host, const QString &basename) {
            return manager->isRecordingActive(host, basename);
        };
    auto d = std::make_unique<RemoteDownload>(&m_identity, active);
    // The function reads the member each time it is called, so a test can change the library
    // folder after the download object exists; refusals() does this while another job runs.
    d->setLibraryRoot([this] { return m_libraryRoot; });
    // Five seconds, well inside the 20 s of waitIdle(). Tests that must prove a real abort set
    // kLongerThanAnyWait instead.
    d->setRequestTimeout(5000);
    return d;
}

bool TestRemoteDownload::waitIdle(RemoteDownload &d, int timeoutMs)
{
    // Runs the event loop while waiting, which is needed for the end of a job to reach this
    // thread. If nothing is active it returns at once.
    return QTest::qWaitFor([&] { return !d.active(); }, timeoutMs);
}

QList<QJsonObject> TestRemoteDownload::downloadRequests(int since)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : m_sim.requestsSince(since, "tnp-tcp")) {
        // Requests of other kinds are left out. The payload is JSON text, from which the tests
        // read path, offset and length.
        if (r.value("api").toInt() == 18)
            out << QJsonDocument::fromJson(r.value("payload").toString().toUtf8()).object();
    }
    return out;
}

void TestRemoteDownload::downloadsWholeFolder_data()
{
    QTest::addColumn<QString>("basename");
    QTest::addColumn<QJsonObject>("faults");
    // In the order of fileNames(), sorted by name, not in the order of transfer.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("listedPercent"); // the listed size, as a share of the folder's

    QTest::newRow("title track and poster")
            << "Rec-A" << QJsonObject()
            << QStringList{"audio1", "poster.png", "title1", "tn_metadata.db", "video1"} << 100;
    QTest::newRow("two audio tracks, no poster")
            << "Rec-B" << QJsonObject()
            << QStringList{"audio1", "audio2", "tn_metadata.db", "video1"} << 100;
    QTest::newRow("empty poster left out")
            << "Empty-Poster" << QJsonObject() << QStringList{"audio1", "tn_metadata.db", "video1"}
            << 100;
    // The device compresses its replies here, and the files in the library must still equal the
    // originals.
    QTest::newRow("compressed chunks")
            << "Rec-A" << QJsonObject{{"compress", "FILE_DOWNLOAD"}}
            << QStringList{"audio1", "poster.png", "title1", "tn_metadata.db", "video1"} << 100;
    // A device whose listed size counts the media alone, is rounded or is stale.
    QTest::newRow("listed size far smaller than the folder")
            << "Rec-Big" << QJsonObject() << QStringList{"audio1", "tn_metadata.db", "video1"} << 50;
}

void TestRemoteDownload::downloadsWholeFolder()
{
    QFETCH(QString, basename);
    QFETCH(QJsonObject, faults);
    QFETCH(QStringList, files);
    QFETCH(int, listedPercent);
    QVERIFY(m_sim.setFaults(kDen, faults));
    const QString source = m_drive.filePath(basename);
    const QString target = libraryPath(basename);
    auto d = downloader();
    // Created before the download starts, because the first signals are sent from inside
    // download().
    Recorder rec(d.get());
    QList<int> progress;
    connect(d.get(), &RemoteDownload::progressChanged, this, [&] { progress << d->progress(); });

    // Multiplying before dividing keeps the integer result exact enough. For Rec-Big, a little
    // over 12 MiB, 50 percent lists about 6 MiB, so more than 6 MiB arrive beyond the listed size
    // and must still be accepted.
    d->download(kDen, basename, folderSize(source) * listedPercent / 100, "Title " + basename);
    QVERIFY(waitIdle(*d));
    // The job becomes idle before its result is announced, so a listener can start something new
    // from there. The end carries outcome 0 and the path of the finished folder.
    QCOMPARE(rec.events,
             QStringList({"accepted " + basename, "active " + basename, "started " + basename,
                          "idle", "downloaded " + target, "from " + kDen + " " + basename,
                          "ended " + basename + " 0 " + target}));
    QCOMPARE(fileNames(target), files);
    auto expected = RecordingFixture::folderDigest(source);
    // Rec-A has a real poster, so its entry is put back just below; for Empty-Poster it stays out,
    // and for Rec-B there was none to remove.
    expected.remove("poster.png"); // the empty one stays behind
    if (files.contains("poster.png"))
        expected.insert("poster.png", RecordingFixture::folderDigest(source).value("poster.png"));
    // Contents are compared with the source, not names alone.
    QCOMPARE(RecordingFixture::folderDigest(target), expected);
    // The staging folder has to be gone once the recording has moved into the library.
    QVERIFY(!QFileInfo::exists(libraryPath(".ombrel-dl")));

    QVERIFY(!progress.isEmpty());
    // The last change puts the progress back to 0 for the next job.
    QCOMPARE(progress.last(), 0);
    // That final 0 is left out of the comparison; everything before it may repeat a value but must
    // not fall.
    QVERIFY(std::is_sorted(progress.begin(), progress.end() - 1));
    // The value before the reset is the highest one. Progress is counted in thousandths, so 1000
    // stands for complete.
    QVERIFY(progress.at(progress.size() - 2) > 0 && progress.at(progress.size() - 2) <= 1000);
    QCOMPARE(d->activeBasename(), QString());
}

void TestRemoteDownload::chunksAndRequests()
{
    // Short chunks: every file is asked for chunk after chunk until a reply comes back empty,
    // a file of an exact multiple of the chunk size included.
    constexpr int chunk = 4096;
    const QString video = m_drive.filePath("Rec-C/video1");
    const qint64 videoSize = QFileInfo(video).size();
    // With more than two chunks there is at least one request that is neither the first nor the
    // last.
    QVERIFY(videoSize > 2 * chunk);
    // Each reply carries at most 4096 bytes, although the program asks for far more.
    QVERIFY(m_sim.setFaults(kDen, {{"short_chunks", chunk}}));
    // Exactly 2 x 4096 = 8192 bytes: the second chunk is full, so it gives no hint that the file
    // has ended, and a third request at offset 8192 has to find out.
    RecordingFixture::writeFile(m_drive.filePath("Rec-C/poster.png"), QByteArray(2 * chunk, 'p'));
    // Other tests expect Rec-C without a poster, so it goes away even when a check below fails.
    auto restorePoster = qScopeGuard([&] { QFile::remove(m_drive.filePath("Rec-C/poster.png")); });

    auto d = downloader();
    const int since = m_sim.requestCount();
    d->download(kDen, "Rec-C", 0, "Show");
    QVERIFY(waitIdle(*d));
    QCOMPARE(RecordingFixture::folderDigest(libraryPath("Rec-C")),
             RecordingFixture::folderDigest(m_drive.filePath("Rec-C")));

    const QList<QJsonObject> requests = downloadRequests(since);
    QStringList order;
    QList<qint64> videoOffsets;
    QList<qint64> posterOffsets;
    for (const QJsonObject &r : requests) {
        // The program keeps asking for 4 MiB and does not adapt to the short replies.
        QCOMPARE(r.value("length").toInteger(), 4194304);
        const QString path = r.value("path").toString();
        // Requests in a row for the same file count once, so the list shows the order of the
        // files. A file taken up again after another one would appear twice and fail the
        // comparison.
        if (order.isEmpty() || order.last() != path)
            order << path;
        if (path == "Rec-C/video1")
            videoOffsets << r.value("offset").toInteger();
        if (path == "Rec-C/poster.png")
            posterOffsets << r.value("offset").toInteger();
    }
    // The database comes first because it says which tracks there are to fetch.
    QCOMPARE(order,
             QStringList(
                     {"Rec-C/tn_metadata.db", "Rec-C/video1", "Rec-C/audio1", "Rec-C/poster.png"}));
    // The division rounds up, plus one for the empty reply at the end. A video of 10000 bytes
    // would need three chunks and so four requests, at 0, 4096, 8192 and 10000.
    QCOMPARE(videoOffsets.size(), int((videoSize + chunk - 1) / chunk) + 1);
    // The limit matters for the last request alone: its offset is the file's size and not the next
    // multiple of the chunk.
    for (int i = 0; i < videoOffsets.size(); ++i)
        QCOMPARE(videoOffsets.at(i), qMin<qint64>(qint64(i) * chunk, videoSize));
    QCOMPARE(posterOffsets, QList<qint64>({0, chunk, 2 * chunk}));

    // Every request carries the requester id in the header's device-ID field.
    const QList<QJsonObject> raw = m_sim.requestsSince(since, "tnp-tcp");
    QVERIFY(!raw.isEmpty());
    // The simulator records the bytes as hexadecimal text, so they are turned back before the
    // header is looked at.
    const QByteArray header = QByteArray::fromHex(raw.first().value("raw_hex").toString().toLatin1());
    QCOMPARE(header.size(), 64);
    QVERIFY(header.contains(m_identity.requesterId()));
}

void TestRemoteDownload::repeatedTrackRowsFetchedOnce()
{
    // The device's metadata may list a track many times: its file is still fetched once.
    const QString folder = m_drive.filePath("Repeated-Rows");
    QVERIFY(QDir().mkpath(folder));
    // Three rows name the same audio track, but there is one file for it.
    fixtures::writeFlowDatabase(folder,
                                {{"video", 1, "#EXTM3U\n", {}, {}},
                                 {"audio", 1, "#EXTM3U\n", {}, {}},
                                 {"audio", 1, "#EXTM3U\n", {}, {}},
                                 {"audio", 1, "#EXTM3U\n", {}, {}}});
    QVERIFY(RecordingFixture::writeFile(folder + "/video1", "video"));
    QVERIFY(RecordingFixture::writeFile(folder + "/audio1", "audio"));
    // The drive is shared by all tests, so the extra folder is removed again however this one
    // ends.
    auto remove = qScopeGuard([&] { QDir(folder).removeRecursively(); });

    auto d = downloader();
    const int since = m_sim.requestCount();
    d->download(kDen, "Repeated-Rows", 0, "Repeated");
    QVERIFY(waitIdle(*d));
    QCOMPARE(RecordingFixture::folderDigest(libraryPath("Repeated-Rows")),
             RecordingFixture::folderDigest(folder));
    // Requests at offset 0 are counted because a file takes several requests anyway; a second
    // fetch would show as a second start. The condition adds 1 when both parts hold and 0
    // otherwise.
    int audioStarts = 0;
    for (const QJsonObject &r : downloadRequests(since))
        audioStarts += r.value("path").toString() == "Repeated-Rows/audio1"
                && r.value("offset").toInteger() == 0;
    QCOMPARE(audioStarts, 1);
}

void TestRemoteDownload::replacesStagingLeftovers()
{
    // Bytes kept from this file, by resuming or appending, would change the digest compared below.
    RecordingFixture::writeFile(libraryPath(".ombrel-dl/Rec-C/video1"),
                                "stale bytes of an earlier try");
    // A file that the device does not have must not travel into the library with the rest, where
    // it would show as an extra entry.
    RecordingFixture::writeFile(libraryPath(".ombrel-dl/Rec-C/junk"), "junk");
    auto d = downloader();
    d->download(kDen, "Rec-C", 0, "Show");
    QVERIFY(waitIdle(*d));
    QCOMPARE(RecordingFixture::folderDigest(libraryPath("Rec-C")),
             RecordingFixture::folderDigest(m_drive.filePath("Rec-C")));
    QVERIFY(!QFileInfo::exists(libraryPath(".ombrel-dl")));
}

void TestRemoteDownload::unknownSizeKeepsProgressAtZero()
{
    auto d = downloader();
    QList<int> progress;
    connect(d.get(), &RemoteDownload::progressChanged, this, [&] { progress << d->progress(); });
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    // A listed size of 0 means unknown, so there is no total against which a share could be worked
    // out.
    d->download(kDen, "Rec-C", 0, "Show");
    QVERIFY(waitIdle(*d));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(1).toInt(), 0);
    // Nothing is measured on the way; complete once the folder is in place, then back to 0.
    QVERIFY(progress == QList<int>() || progress == QList<int>({1000, 0}));
}

void TestRemoteDownload::failures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("basename");
    QTest::addColumn<QJsonObject>("faults");
    // Where a text depends on the system or on SQLite, the row gives its fixed beginning followed
    // by a star.
    QTest::addColumn<QString>("detail"); // a prefix when it ends in "*"

    // Data functions run after initTestCase(), so the recording exists by the time its size is
    // read.
    const qint64 dbSize = QFileInfo(m_drive.filePath("Rec-C/tn_metadata.db")).size();
    // The database is the first file asked for, so a refusal that affects all downloads names it.
    QTest::newRow("not shared") << kDen << "Rec-C" << QJsonObject{{"not_shared", true}}
                                << "Cannot download tn_metadata.db: " + tnpErrorMessage(kNotShared);
    // The failure comes at the last file, with several already in the staging folder, so this row
    // also covers their removal.
    QTest::newRow("result code on a media file")
            << kDen << "Missing-Audio" << QJsonObject()
            << "Cannot download audio2: " + tnpErrorMessage(kNotFound);
    // The device reports one byte more than the file has. The download gets all the bytes and
    // still has to fail, because the two sizes disagree.
    QTest::newRow("size at end of file differs")
            << kDen << "Rec-C" << QJsonObject{{"wrong_size", true}}
            << QStringLiteral("Incomplete download of tn_metadata.db: got %1 bytes, server reported %2")
                       .arg(dbSize)
                       .arg(dbSize + 1);
    // Transport failures in words (the box's host names it when it is no remembered box).
    QTest::newRow("truncated reply") << kDen << "Rec-C" << QJsonObject{{"truncate", "FILE_DOWNLOAD"}}
                                     << "The connection to " + kDen
                    + " was cut off in the middle of a reply. Try again "
                      "in a moment.";
    QTest::newRow("nobody listening") << kNobody << "Rec-C" << QJsonObject()
                                      << kNobody
                    + " turned the connection down. Check that it is switched on and has "
                      "finished starting, then try again.";
    // The transfer works; the job fails on what the metadata says.
    QTest::newRow("no audio track")
            << kDen << "No-Audio" << QJsonObject() << "Recording metadata lists no audio tracks.";
    QTest::newRow("metadata not a database")
            << kDen << "Not-A-Database" << QJsonObject() << "Read audio tracks: *";
    QTest::newRow("corrupt compressed chunk")
            << kDen << "Rec-C" << QJsonObject{{"corrupt_zlib", "FILE_DOWNLOAD"}}
            << "The device sent corrupt data for tn_metadata.db.";
    // The 1000 bytes in the text are the listed size that failures() passes to download(), so the
    // two have to be changed together.
    QTest::newRow("device sending past the listed size")
            << kDen << "Rec-C" << QJsonObject{{"endless_download", true}}
            << "The device sent far more than the recording's listed size (1000 bytes); the "
               "download was stopped.";
}

void TestRemoteDownload::failures()
{
    QFETCH(QString, host);
    QFETCH(QString, basename);
    QFETCH(QJsonObject, faults);
    QFETCH(QString, detail);
    // The faults go to the simulated device even in the row that contacts the address where nobody
    // listens; its fault set is empty.
    QVERIFY(m_sim.setFaults(kDen, faults));
    auto d = downloader();
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    QSignalSpy downloaded(d.get(), &RemoteDownload::downloaded);
    d->download(host, basename, 1000, basename);
    QVERIFY(waitIdle(*d));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).toString(), basename);
    // Outcome 1 is a failure, as opposed to 0 for a finished and 2 for a cancelled download.
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    const QString got = ended.at(0).at(2).toString();
    if (detail.endsWith('*')) {
        // With the star taken off, the text must start with the prefix and also go on after it, so
        // a message that leaves out the cause fails.
        QVERIFY2(got.startsWith(detail.chopped(1)) && got.size() > detail.size() - 1
                         && got != "Download failed.",
                 qPrintable(got));
    } else {
        QCOMPARE(got, detail);
    }
    QCOMPARE(downloaded.size(), 0);
    QCOMPARE(fileNames(m_library), QStringList());
    // Looks for folders and hidden entries too, which the line above does not: a staging folder
    // left behind would be found here.
    QCOMPARE(QDir(m_library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestRemoteDownload::fullDisk_data()
{
    QTest::addColumn<QString>("fills"); // where the disk runs out of room

    QTest::newRow("full before the first byte") << "at once";
    QTest::newRow("fills during the video") << "video";
    QTest::newRow("fills at the video's last byte") << "video end";
}

void TestRemoteDownload::fullDisk()
{
    QFETCH(QString, fills);
#ifdef Q_OS_LINUX
    // The disk is mounted in the test's own namespace, so nothing appears on the machine's other
    // mounts. Without one the test is skipped.
    if (!g_privateMounts)
        SKIP_FOR_ENVIRONMENT("a mount namespace of its own (root inside scripts/netns)");
    const QString source = m_drive.filePath("Rec-C");
    const qint64 dbSize = QFileInfo(source + "/tn_metadata.db").size();
    const qint64 videoSize = QFileInfo(source + "/video1").size();
    const QString disk = m_work.filePath("small-disk");
    QVERIFY(QDir().mkpath(disk));
    // Four times the recording plus 1 MiB leaves ample space, so the filler below alone decides
    // where the room ends.
    const QByteArray options = "size=" + QByteArray::number(4 * folderSize(source) + (1 << 20));
    if (mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, options.constData()) != 0)
        SKIP_FOR_ENVIRONMENT("a small tmpfs disk to mount");
    // Declared before the download object, so the disk is taken away after that has been
    // destroyed. MNT_DETACH works even if a file on it is still open.
    auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });

    // Fill the disk up to the room that is to be left.
    constexpr qint64 page = 4096;
    // The room is counted in the order of transfer: the database goes first and the video second,
    // so the database plus half the video runs out in the middle of the video.
    const qint64 room = fills == "at once" ? 0
            : fills == "video"             ? dbSize + videoSize / 2
                                           : dbSize + videoSize;
    // A tmpfs gives out its space in whole pages, so the room is rounded down: 10000 bytes would
    // leave 8192.
    const qint64 leave = (room / page) * page;
    QFile filler(disk + "/filler");
    // Without a buffer each block reaches the disk at once, so the free space read in the loop is
    // up to date.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QStorageInfo storage(disk);
    const QByteArray block(page, 'f');
    // QStorageInfo keeps its figures until refresh() is called; the comma runs that first and then
    // compares the new value.
    while (storage.refresh(), storage.bytesAvailable() > leave) {
        // A short write means that the disk is full already; stopping here keeps the loop from
        // running on without making progress.
        if (filler.write(block) != block.size())
            break;
    }
    filler.close();

    // The download object made below asks for the library folder through this member, so it works
    // on the small disk.
    m_libraryRoot = disk;
    auto d = downloader();
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    QSignalSpy downloaded(d.get(), &RemoteDownload::downloaded);
    // Listed without a size: a listed size is checked against the free room before the start.
    d->download(kDen, "Rec-C", 0, "Show");
    QVERIFY(waitIdle(*d));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    const QString detail = ended.at(0).at(2).toString();
    // The path is checked up to the recording's staging folder. Which file hits the limit differs
    // from row to row.
    QVERIFY2(detail.startsWith("Write failed for " + disk + "/.ombrel-dl/Rec-C/")
                     && detail.endsWith(": No space left on device"),
             qPrintable(detail));
    QCOMPARE(downloaded.size(), 0);
    // The filler is all that may remain: the partial files and the staging folder are removed even
    // though the disk was full.
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"filler"});
#else
    SKIP_FOR_ENVIRONMENT("Linux mounts (a small tmpfs disk)");
#endif
}

void TestRemoteDownload::stagingFolderNotCreatable()
{
    // A plain file with the name of the staging folder makes it impossible to create that folder.
    QVERIFY(RecordingFixture::writeFile(libraryPath(".ombrel-dl"), "a file in the way"));
    auto d = downloader();
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    const int since = m_sim.requestCount();
    d->download(kDen, "Rec-C", 0, "Show");
    QVERIFY(waitIdle(*d));
    QCOMPARE(ended.at(0),
             QVariantList({"Rec-C", 1, "Could not create a staging folder in " + m_library + "."}));
    // The staging folder is tried first, so the device is not asked for anything in this case.
    QCOMPARE(downloadRequests(since).size(), 0);
    // The file in the way belongs to somebody else and must be neither replaced nor deleted.
    QCOMPARE(fixtures::readFile(libraryPath(".ombrel-dl")), QByteArray("a file in the way"));
}

void TestRemoteDownload::folderAppearingDuringDownload()
{
    // Holds the first reply, so the job is certain to be running while the test creates the
    // folder.
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    auto d = downloader();
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    d->download(kDen, "Rec-C", 0, "Show");
    QVERIFY(d->active());
    // The folder did not exist when download() checked, so the clash can be noticed only when the
    // finished recording is to be put in place.
    RecordingFixture::writeFile(libraryPath("Rec-C/mine"), "the user's own file");
    QVERIFY(m_sim.release(kDen));
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", QJsonValue()}}));
    QVERIFY(waitIdle(*d));
    QCOMPARE(ended.at(0).at(1).toInt(), 1);
    QCOMPARE(ended.at(0).at(2).toString(), "A folder named Rec-C already exists in the library.");
    // The user's file is alone in the folder: nothing was merged into it and nothing was
    // overwritten.
    QCOMPARE(fileNames(libraryPath("Rec-C")), QStringList{"mine"});
    QVERIFY(!QFileInfo::exists(libraryPath(".ombrel-dl")));
}

void TestRemoteDownload::refusals_data()
{
    QTest::addColumn<QString>("basename");
    QTest::addColumn<QString>("libraryRoot"); // "-": none chosen; "missing": a folder that is gone
    QTest::addColumn<bool>("busy"); // another download runs meanwhile
    QTest::addColumn<QString>("message"); // a prefix when it ends in "*"
    // The size passed to download(); 100 bytes fit on any drive, so the other reasons for refusing
    // are what these rows test.
    QTest::addColumn<qint64>("listed");

    const QString noSource = "This recording can't be downloaded (no source path).";
    const QString unusable =
            "This recording can't be downloaded: the device gave it an unusable folder name.";
    QTest::newRow("empty basename") << ""
                                    << "" << false << noSource << qint64(100);
    // A refusal has to come at once even when the request would have to wait behind a running job.
    QTest::newRow("empty basename while busy") << ""
                                               << "" << true << noSource << qint64(100);
    QTest::newRow("basename climbing out of the library") << ".."
                                                          << "" << false << unusable << qint64(100);
    QTest::newRow("basename of the library itself") << "."
                                                    << "" << false << unusable << qint64(100);
    QTest::newRow("basename with a path") << "../../escape"
                                          << "" << false << unusable << qint64(100);
    QTest::newRow("basename with a sub-folder") << "a/b"
                                                << "" << false << unusable << qint64(100);
    QTest::newRow("basename with a backslash") << "..\\escape"
                                               << "" << false << unusable << qint64(100);
    QTest::newRow("no library folder")
            << "Rec-C"
            << "-" << false << "Choose a recordings folder first (This Computer tab)."
            << qint64(100);
    // The placeholder is filled in by refusals(), which knows the path.
    QTest::newRow("library folder missing")
            << "Rec-C"
            << "missing" << false
            << "Your recordings folder %1 can't be found. Reconnect its drive or choose another "
               "folder (This Computer tab)."
            << qint64(100);
    QTest::newRow("already in the library")
            << "Rec-D"
            << "" << false << "“The Name” is already in your local library." << qint64(100);
    QTest::newRow("already in the library while busy")
            << "Rec-D"
            << "" << true << "“The Name” is already in your local library." << qint64(100);
    // 1 << 60 bytes are exactly 1 EiB. The shift is done on a qint64, since an int is too small
    // for it. The free space differs between machines, so the text is checked up to that figure.
    QTest::newRow("listed size beyond the drive's free space")
            << "Rec-C"
            << "" << false
            << "“The Name” needs 1.00 EiB, but the drive of your recordings folder has only *"
            << (qint64(1) << 60);
}

void TestRemoteDownload::refusals()
{
    QFETCH(QString, basename);
    QFETCH(QString, libraryRoot);
    QFETCH(bool, busy);
    QFETCH(QString, message);
    QFETCH(qint64, listed);
    // Present in every row, but it matters for those that ask for Rec-D.
    QVERIFY(QDir().mkpath(libraryPath("Rec-D")));
    // Keeps Rec-A running for the rows marked busy, until cleanup() releases it.
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    auto d = downloader();
    if (busy)
        d->download(kDen, "Rec-A", 0, "News");
    // Just a path: the folder is never created, as if its drive had been unplugged.
    const QString missing = m_work.filePath("unplugged/Recordings");
    if (libraryRoot == "-")
        m_libraryRoot.clear();
    else if (libraryRoot == "missing")
        m_libraryRoot = missing;
    // Created after the busy job was started, so the events of that job are not in the list.
    Recorder rec(d.get());
    d->download(kDen, basename, listed, "The Name");
    if (libraryRoot == "missing")
        message = message.arg(QDir::toNativeSeparators(missing));
    if (message.endsWith('*')) {
        QCOMPARE(rec.events.size(), 1);
        QVERIFY2(rec.events.first().startsWith("error " + message.chopped(1)),
                 qPrintable(rec.events.first()));
    } else {
        // The error must be the sole event: a refused recording is neither accepted nor queued.
        QCOMPARE(rec.events, QStringList{"error " + message});
    }
    QCOMPARE(d->queue(), QStringList());
    QCOMPARE(d->active(), busy);
    // From the staging folder inside the library, "../../escape" would lead to this place, two
    // levels up.
    QVERIFY(!QFileInfo::exists(m_work.filePath("escape")));
    // A missing library folder must not be created: the recordings would land beside the drive
    // that belongs there.
    QVERIFY(!QFileInfo::exists(m_work.filePath("unplugged")));
}

void TestRemoteDownload::refusesActiveRecording()
{
    // The simulated device now lists Rec-C as still being recorded.
    QVERIFY(m_sim.overrideRecording(kDen, "Rec-C", {{"recording", true}}));
    SourceManager manager(&m_identity);
    manager.setBoxTiming(BoxTiming{600000, 250, 2500});
    BoxSource *box = manager.boxForId(manager.addBox(kDen, "Den", kDenId, 2));
    QVERIFY(box);
    QSignalSpy listed(box, &RecordingSource::refreshFinished);
    box->refresh();
    // The manager has to know the device's listing before it can answer whether a recording is
    // active, so the test waits for it and checks that it succeeded.
    QVERIFY(listed.wait(5000));
    QVERIFY(listed.at(0).at(0).toBool());

    auto d = downloader(&manager);
    QSignalSpy errors(d.get(), &RemoteDownload::error);
    QSignalSpy accepted(d.get(), &RemoteDownload::accepted);
    d->download(kDen, "Rec-C", 0, "Show");
    // The refusal comes during the call to download(), so nothing is waited for.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), "Unable to download an active recording.");
    // The same basename on a device that is no remembered box is no active recording.
    d->download(kNobody, "Rec-C", 0, "Show");
    QCOMPARE(errors.size(), 1);
    // This request is accepted. It then fails because nobody listens at that address, which does
    // not matter here.
    QCOMPARE(accepted.size(), 1);
    QVERIFY(waitIdle(*d));
}

void TestRemoteDownload::queueOrderAndDuplicates()
{
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    auto d = downloader();
    Recorder rec(d.get());
    d->download(kDen, "Rec-A", 0, "A");
    d->download(kDen, "Rec-B", 0, "B");
    d->download(kDen, "Rec-C", 0, "C");
    // The running job is not part of the queue; those waiting are listed in the order they were
    // asked for.
    QCOMPARE(d->queue(), QStringList({"Rec-B", "Rec-C"}));
    QCOMPARE(rec.events,
             QStringList({"accepted Rec-A", "active Rec-A", "started Rec-A", "accepted Rec-B",
                          "queue [Rec-B]", "accepted Rec-C", "queue [Rec-B,Rec-C]"}));
    rec.events.clear();

    // The running job and a waiting one are asked for again: nothing happens.
    d->download(kDen, "Rec-A", 0, "A");
    d->download(kDen, "Rec-C", 0, "C");
    d->cancelQueued("Rec-A"); // runs, does not wait
    d->cancelQueued("Not-Waiting");
    // None of the four calls may send a signal, not even for a queue that stayed the same.
    QCOMPARE(rec.events, QStringList());

    d->cancelQueued("Rec-B");
    // A waiting job ends at once with outcome 2 and no detail, hence the space at the end of the
    // line.
    QCOMPARE(rec.events, QStringList({"queue [Rec-C]", "ended Rec-B 2 "}));
    rec.events.clear();

    // Taken off before the release, so that the requests that follow are not held again.
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", QJsonValue()}}));
    QVERIFY(m_sim.release(kDen));
    // Waits for the end of the last job itself, since active() also turns false between two jobs.
    QVERIFY(QTest::qWaitFor(
            [&] { return rec.events.contains("ended Rec-C 0 " + libraryPath("Rec-C")); }, 20000));
    // Each job reports its end in full before the next leaves the queue and starts. Rec-B,
    // cancelled while waiting, no longer appears.
    QCOMPARE(rec.events,
             QStringList({"idle", "downloaded " + libraryPath("Rec-A"), "from " + kDen + " Rec-A",
                          "ended Rec-A 0 " + libraryPath("Rec-A"), "queue []", "active Rec-C",
                          "started Rec-C", "idle", "downloaded " + libraryPath("Rec-C"),
                          "from " + kDen + " Rec-C", "ended Rec-C 0 " + libraryPath("Rec-C")}));
}

void TestRemoteDownload::waitingJobCheckedAgainAtItsTurn()
{
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    auto d = downloader();
    d->download(kDen, "Rec-A", 0, "A");
    d->download(kDen, "Rec-C", 0, "The Show");
    d->download(kDen, "Rec-D", 0, "D");
    // Created after the three requests, so the list begins with the cancel.
    Recorder rec(d.get());
    QVERIFY(QDir().mkpath(libraryPath("Rec-C"))); // copied by other means meanwhile
    // Ends Rec-A, which gives the next waiting job its turn.
    d->cancel();
    QVERIFY(m_sim.release(kDen));
    QVERIFY(QTest::qWaitFor([&] { return rec.events.contains("started Rec-D"); }, 20000));
    // Rec-C leaves the queue and fails with outcome 1 without ever becoming active or started, and
    // the turn passes straight on to Rec-D.
    QCOMPARE(rec.events,
             QStringList({"idle", "ended Rec-A 2 ", "queue [Rec-D]",
                          "ended Rec-C 1 “The Show” is already in your local library.", "queue []",
                          "active Rec-D", "started Rec-D"}));
    // The hold was still in force when Rec-D started, so it has to be lifted before that job can
    // finish.
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", QJsonValue()}}));
    QVERIFY(m_sim.release(kDen));
    QVERIFY(waitIdle(*d));
    // The folder made by other means is left as it was, empty.
    QCOMPARE(fileNames(libraryPath("Rec-C")), QStringList());
}

void TestRemoteDownload::cancelRunningJob()
{
    // The device holds the request far longer than the wait below: only an abort ends it in time.
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    auto d = downloader();
    // With the usual five seconds the request might end by its own time-out and look like a
    // working cancel.
    d->setRequestTimeout(kLongerThanAnyWait);
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    const int since = m_sim.requestCount();
    d->download(kDen, "Rec-A", 0, "A");
    // The cancel has to meet a request that the device has already received, not one still to be
    // sent.
    QVERIFY(QTest::qWaitFor([&] { return !downloadRequests(since).isEmpty(); }, 5000));
    d->cancel();
    QVERIFY(waitIdle(*d, 5000));
    QCOMPARE(ended.size(), 1);
    // A cancelled job has outcome 2 and an empty detail, with no error text from the aborted
    // connection.
    QCOMPARE(ended.at(0), QVariantList({"Rec-A", 2, ""}));
    QCOMPARE(QDir(m_library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // The count below must not change: without a running job there is nothing to end.
    d->cancel(); // idle: nothing
    QCOMPARE(ended.size(), 1);
}

void TestRemoteDownload::cancelAfterTheWorkerFinished()
{
    // The folder is in the library already when the cancel comes: the download is done.
    auto d = downloader();
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    QSignalSpy downloaded(d.get(), &RemoteDownload::downloaded);
    d->download(kDen, "Rec-C", 0, "Show");
    QDeadlineTimer deadline(20000);
    // Looks at the file system because the signals cannot arrive while this thread does not
    // process events. The deadline keeps a failed download from hanging the test.
    while (!QFileInfo::exists(libraryPath("Rec-C")) && !deadline.hasExpired())
        QThread::msleep(1); // no event processing: the end of the job is not seen yet
    // The worker (on the global pool) has returned; this thread still has not seen it.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    // Proves that the case is the intended one: the work is done, but the job has not been closed
    // in this thread.
    QVERIFY(d->active());
    d->cancel();
    QVERIFY(waitIdle(*d));
    QCOMPARE(ended.size(), 1);
    // The result counts, not the late cancel: outcome 0 with the path, and the folder stays.
    QCOMPARE(ended.at(0), QVariantList({"Rec-C", 0, libraryPath("Rec-C")}));
    QCOMPARE(downloaded.size(), 1);
}

void TestRemoteDownload::activityFollowsAndCancels()
{
    SourceManager manager(&m_identity);
    manager.setBoxTiming(BoxTiming{600000, 250, 2500});
    manager.addBox(kDen, "Den", kDenId, 2);
    auto d = downloader(&manager);
    ActivityModel activity(d.get(), nullptr);
    // As the program wires them.
    connect(d.get(), &RemoteDownload::accepted, &activity,
            [&](const QString &host, const QString &basename, const QString &name) {
                // The name is looked up from the host. A host that is no remembered device gives
                // an empty name, which the row for kNobody shows further down.
                activity.downloadAccepted(basename, name, manager.nameForId(manager.idForHost(host)));
            });
    connect(d.get(), &RemoteDownload::jobStarted, &activity, &ActivityModel::downloadStarted);
    connect(d.get(), &RemoteDownload::jobEnded, &activity, &ActivityModel::downloadEnded);
    // The newest job is row 0, so a job moves down by one row when another is accepted.
    auto state = [&](int row) {
        return activity.data(activity.index(row), ActivityModel::StateRole).toString();
    };

    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    d->download(kDen, "Rec-A", 0, "A");
    d->download(kDen, "Rec-C", 0, "C");
    QCOMPARE(activity.rowCount(), 2);
    QCOMPARE(state(0), "waiting");
    QCOMPARE(state(1), "running");
    QCOMPARE(activity.data(activity.index(0), ActivityModel::FromRole).toString(), "Den");
    // The running and the waiting job both count as pending.
    QCOMPARE(activity.downloadsPending(), 2);

    // Job ids follow the order of the requests, not the rows: Rec-A has 1 and Rec-C has 2.
    activity.cancel(2); // waiting: off the queue at once
    QCOMPARE(state(0), "cancelled");
    QCOMPARE(d->queue(), QStringList());
    activity.cancel(1); // running: ends once the worker stops
    // The row must not claim to be cancelled while the worker is still busy; it changes when the
    // job's end is reported.
    QCOMPARE(state(1), "running");
    QVERIFY(m_sim.release(kDen));
    QVERIFY(waitIdle(*d));
    QCOMPARE(state(1), "cancelled");
    QCOMPARE(activity.pendingCount(), 0);
    // A cancel is the user's own doing, so unlike the failure below it leaves nothing to be
    // pointed out.
    QCOMPARE(activity.unseenOutcome(), QString());

    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", QJsonValue()}}));
    d->download(kNobody, "Rec-C", 0, "C");
    QVERIFY(waitIdle(*d));
    QCOMPARE(activity.data(activity.index(0), ActivityModel::FromRole).toString(), QString());
    QCOMPARE(state(0), "failed");
    QCOMPARE(activity.unseenOutcome(), "failed");

    // A failed download asked for again from its row: the same request, in a new row.
    QVERIFY(m_sim.setFaults(kDen, {{"truncate", "FILE_DOWNLOAD"}}));
    // The real size is given here, so that the retry repeats a request with all its values.
    d->download(kDen, "Rec-D", folderSize(m_drive.filePath("Rec-D")), "D");
    QVERIFY(waitIdle(*d));
    QCOMPARE(state(0), "failed");
    // Read from the row, since the number depends on how many jobs came before.
    const int failedId = activity.data(activity.index(0), ActivityModel::JobIdRole).toInt();
    const int rows = activity.rowCount();
    // With the fault gone the same request can succeed, so the retry can end as "done".
    QVERIFY(m_sim.clearFaults(kDen));
    activity.retry(failedId + 1); // no such job
    // Job 1 is Rec-A, which was cancelled above; a retry is offered for failed jobs and must be
    // ignored here.
    activity.retry(1); // cancelled, not failed
    QCOMPARE(activity.rowCount(), rows);
    activity.retry(failedId);
    // The number of rows stays the same while the id in row 0 is higher: the new job takes the
    // place of the failed one.
    QCOMPARE(activity.rowCount(), rows);
    QVERIFY(activity.data(activity.index(0), ActivityModel::JobIdRole).toInt() > failedId);
    QVERIFY(waitIdle(*d));
    QCOMPARE(state(0), "done");
    QVERIFY(QFileInfo::exists(libraryPath("Rec-D/video1")));
}

void TestRemoteDownload::destructionCancelsAndCleansUp()
{
    // Held past the test's own time limit: destruction must abort the request, not wait it out.
    QVERIFY(m_sim.setFaults(kDen, {{"hold_download", true}}));
    auto d = downloader();
    d->setRequestTimeout(kLongerThanAnyWait);
    QSignalSpy ended(d.get(), &RemoteDownload::jobEnded);
    d->download(kDen, "Rec-A", 0, "A");
    d->download(kDen, "Rec-B", 0, "B");
    // The staging folder shows that the worker has begun, so the destruction has something to
    // abort and to clean up.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(libraryPath(".ombrel-dl/Rec-A")); }, 5000));
    // Destroys the object with Rec-A running and Rec-B waiting. The staging folder must be gone
    // when this returns, since the checks below do not wait.
    d.reset();
    // No end is reported for either job: listeners should not hear from an object that is being
    // destroyed.
    QCOMPARE(ended.size(), 0);
    QCOMPARE(QDir(m_library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

int main(int argc, char **argv)
{
    // Comes before the application object because threads take over the mount namespace of the
    // thread that starts them. The workers that write to the small disk in fullDisk() must see the
    // same mounts as the test.
    g_privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestRemoteDownload test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_remotedownload.moc"
