// Resume state of local recordings, with a real player and generated recording folders.

#include "environmentskip.h"
#include "mediafixtures.h"
#include "playlistgenerator.h"
#include "privatemounts.h"
#include "recordingfixture.h"
#include "recordingstate.h"
#include "vlcplayer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

using namespace fixtures;

namespace {

// Reads row 1 over a connection of its own, so the tests check what is in the file and not what
// RecordingState believes it wrote. A database that does not open, a missing table and a missing
// row all give an empty array. SQLite creates a missing file on opening, which is why
// noDatabaseIsNeverCreated() asks QFile instead of calling this.
QByteArray stateBytes(const QString &folder)
{
    // A new UUID per call keeps the name apart from other connections, including the "recstate-"
    // ones that cleanup() looks for.
    const QString name = QUuid::createUuid().toString();
    QByteArray bytes;
    {
        // The database handle and the query must be gone before removeDatabase() below, or Qt
        // warns that the connection is still in use; the inner block ends their life in time.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(folder + "/tn_metadata.db");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT Json FROM state WHERE ID=1") && q.next())
                bytes = q.value(0).toByteArray();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return bytes;
}

// Text that is no JSON object gives an empty object, so a missing position reads as 0. Where a
// stored 0 must be told from a missing key, pass a default, as endOfPlayback() does with
// toInt(-1).
QJsonObject stateOf(const QString &folder)
{
    return QJsonDocument::fromJson(stateBytes(folder)).object();
}

// RecordingState::play() gets this URL together with the folder, and the tests expect the same URL
// back in resumeRequested and playReady.
QUrl masterOf(const QString &folder)
{
    return QUrl::fromLocalFile(folder + "/master.m3u8");
}

// Set once in main() before any test runs; failedWrite() skips itself when it is false.
bool g_privateMounts = false;

} // namespace

// Each test and each data row gets a new player and a new temporary folder from init(), so folder
// names such as "rec" can be used again. A RecordingState is a local of its test function, so it
// is gone before cleanup() destroys the player it was given.
class TestRecordingState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resumeThreshold_data();
    void resumeThreshold();
    void answers_data();
    void answers();
    void stopWritesPosition();
    void missingStateRowIsInserted();
    void endOfPlayback();
    void switchingRecordings();
    void noDatabaseIsNeverCreated();
    void mediaChanges_data();
    void mediaChanges();
    void failedWrite();
    void hostileState_data();
    void hostileState();

private:
    // Returns the folder's path, or an empty string when the recording or its playlists could not
    // be made.
    QString makeFolder(const QString &name, const QStringList &options);
    // A failed check inside this helper returns from the helper alone; the calling test goes on to
    // its own checks.
    void playToSecond(RecordingState &state, const QString &folder, int seconds);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VlcPlayer> m_player;
};

void TestRecordingState::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The dummy outputs let the player run and its time advance on a machine without a sound
    // device or a display.
    m_player = std::make_unique<VlcPlayer>(QStringList{"--aout=dummy", "--vout=dummy"});
}

void TestRecordingState::cleanup()
{
    // The player may still have media files open, so it is destroyed before the folder that holds
    // them is deleted.
    m_player.reset();
    m_dir.reset();
    // A database connection still registered under such a name means that some read or write did
    // not remove its own.
    QVERIFY(QSqlDatabase::connectionNames().filter("recstate-").isEmpty());
}

// The options of a test follow the defaults, so a later "num_seconds=180" takes the place of 3600.
// The rows of resumeThreshold_data() near the end of a recording depend on that.
QString TestRecordingState::makeFolder(const QString &name, const QStringList &options)
{
    const QString folder = m_dir->filePath(name);
    // Short media standing for an hour-long programme, so that saved positions lie inside it.
    if (makeRecording(folder, QStringList{"--length", "6", "--state", "num_seconds=3600"} + options)
                .isEmpty())
        return {};
    // The playlists are what masterOf() points to, so a folder without them could not be played by
    // these tests.
    if (!PlaylistGenerator::generatePlaylists(folder).ok)
        return {};
    return folder;
}

// Plays the folder from its start (answering a resume question with Start over) until the player
// has passed `seconds`.
void TestRecordingState::playToSecond(RecordingState &state, const QString &folder, int seconds)
{
    // Created before play(), because playReady may come during that call: the count is checked
    // straight after it without running the event loop.
    QSignalSpy ready(&state, &RecordingState::playReady);
    // The connection ends after one question. If this folder raises none, it stays and answers the
    // next question with Start over, which is what happens to the second recording in
    // switchingRecordings().
    connect(&state, &RecordingState::resumeRequested, &state, &RecordingState::startOver,
            Qt::SingleShotConnection);
    state.play(masterOf(folder), folder);
    QCOMPARE(ready.count(), 1);
    m_player->openAt(ready[0][0].toUrl(), ready[0][1].toInt());
    // The player's time is in milliseconds: 2 waits for more than 2000 ms, and 0 just waits until
    // playback has begun.
    QTRY_VERIFY_WITH_TIMEOUT(m_player->time() > seconds * 1000, 15000);
}

void TestRecordingState::resumeThreshold_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("question"); // -1 = plays at once from 0
    // With the default length of 3600 s the end is far away, so this row and the next test the
    // lower limit alone: 4 s is not worth a question, 5 s is.
    QTest::newRow("saved 4") << QStringList{"--position", "4"} << -1;
    QTest::newRow("saved 5") << QStringList{"--position", "5"} << 5;
    QTest::newRow("saved 754") << QStringList{"--position", "754"} << 754;
    // Within the last 10 s the recording counts as watched: it plays from the start.
    QTest::newRow("saved 171 of 180")
            << QStringList{"--position", "171", "--state", "num_seconds=180"} << -1;
    // Here 180 - 169 = 11 s are left, just outside the last 10 s, so the question comes; in the
    // row above 9 s are left and it does not.
    QTest::newRow("saved 169 of 180")
            << QStringList{"--position", "169", "--state", "num_seconds=180"} << 169;
    // A position beyond the length, 754 of 6, counts as watched as well and is not offered.
    QTest::newRow("saved past the end")
            << QStringList{"--position", "754", "--state", "num_seconds=6"} << -1;
    // The state gives no length here, so the programme's duration of 180 s has to serve: 9 s are
    // left and playback starts at 0.
    QTest::newRow("length from the programme")
            << QStringList{"--position",  "171",       "--state",
                           "num_seconds", "--program", "duration=180"}
            << -1;
    // A duration of 0 is no length. Without one the rule for the last 10 s cannot apply, so 171 is
    // offered.
    QTest::newRow("length unknown")
            << QStringList{"--position", "171", "--state", "num_seconds", "--program", "duration=0"}
            << 171;
    // This row and the three after it have no usable saved position; each must play from 0 without
    // a question and without failing.
    QTest::newRow("no state row") << QStringList{"--no-state-row"} << -1;
    QTest::newRow("no state table") << QStringList{"--no-state-table"} << -1;
    // The number 90 would be offered, but here it is a JSON string, and a string is not converted.
    QTest::newRow("position not a number") << QStringList{"--state", "position=\"90\""} << -1;
    QTest::newRow("state not an object") << QStringList{"--state-json", "[90]"} << -1;
}

void TestRecordingState::resumeThreshold()
{
    QFETCH(QStringList, options);
    QFETCH(int, question);
    const QString folder = makeFolder("rec", options);
    QVERIFY(!folder.isEmpty());
    RecordingState state(m_player.get());
    QSignalSpy asked(&state, &RecordingState::resumeRequested);
    QSignalSpy ready(&state, &RecordingState::playReady);
    // The answer comes before play() returns, so the counts below are checked without waiting.
    // Exactly one of the two signals may have been sent.
    state.play(masterOf(folder), folder);
    if (question < 0) {
        QCOMPARE(asked.count(), 0);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].toUrl(), masterOf(folder));
        QCOMPARE(ready[0][1].toInt(), 0);
    } else {
        // While the question is open nothing may start; playReady has to wait for the user's
        // answer.
        QCOMPARE(ready.count(), 0);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0][0].toUrl(), masterOf(folder));
        QCOMPARE(asked[0][1].toInt(), question);
    }
}

void TestRecordingState::answers_data()
{
    // The name of the method to call on RecordingState, looked up at run time by answers().
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("start"); // -1 = nothing plays
    QTest::newRow("resume") << "confirmResume" << 42;
    QTest::newRow("start over") << "startOver" << 0;
    QTest::newRow("cancel") << "cancelResume" << -1;
}

void TestRecordingState::answers()
{
    QFETCH(QString, answer);
    QFETCH(int, start);
    // Second 42 of 3600 lies between both limits, so play() below leaves a question open.
    const QString folder = makeFolder("rec", {"--position", "42"});
    RecordingState state(m_player.get());
    QSignalSpy ready(&state, &RecordingState::playReady);
    state.play(masterOf(folder), folder);
    // Calling by name returns false when there is no such invokable method, so a misspelt row
    // fails here and does not pass as a cancel.
    QVERIFY(QMetaObject::invokeMethod(&state, answer.toLatin1().constData()));
    QCOMPARE(ready.count(), start < 0 ? 0 : 1);
    if (start >= 0) {
        QCOMPARE(ready[0][0].toUrl(), masterOf(folder));
        QCOMPARE(ready[0][1].toInt(), start);
    }
    // The question is answered once.
    state.confirmResume();
    // The counter must stay where the first answer left it; after a cancel, too, a late confirm or
    // start over plays nothing.
    state.startOver();
    QCOMPARE(ready.count(), start < 0 ? 0 : 1);
}

void TestRecordingState::stopWritesPosition()
{
    // The device_mark key is one that the player has no use for. It stands for whatever else the
    // device keeps in the state and must survive the write.
    const QString folder = makeFolder("rec",
                                      {"--state", "device_mark=\"keep-me\"", "--position", "3"});
    const QJsonObject before = stateOf(folder);
    // Makes sure there was a state to preserve; with an empty object the comparison further down
    // would prove little.
    QVERIFY(before.contains("num_seconds"));
    RecordingState state(m_player.get());
    QSignalSpy persisted(&state, &RecordingState::positionPersisted);
    playToSecond(state, folder, 2);
    // Taken before stop(), since the time is to be compared with what gets stored.
    const int seconds = int(m_player->time() / 1000);
    m_player->stop();
    QTRY_COMPARE(persisted.count(), 1);
    QCOMPARE(persisted[0][0].toString(), QDir(folder).absolutePath());
    const int stored = persisted[0][1].toInt();
    // Playback goes on between reading the time and stopping. Read at 2.99 s this gives 2, while
    // the stop at 3.01 s stores 3, so one second more is accepted.
    QVERIFY(stored == seconds || stored == seconds + 1);
    QCOMPARE(persisted[0][2].toBool(), false);

    // The write may still be under way, so it has to finish before the file is read.
    state.waitForPendingWrite();
    const QByteArray bytes = stateBytes(folder);
    QJsonObject expected = before;
    expected.insert("position", stored);
    expected.insert("play_state", "stopped");
    // Bytes are compared, not objects, so the compact form is checked too. QJsonObject keeps its
    // keys sorted, which makes the expected text the same on every run.
    QCOMPARE(bytes, QJsonDocument(expected).toJson(QJsonDocument::Compact));

    // Stopping again with nothing tracked writes nothing.
    m_player->open(masterOf(folder));
    // The media was opened on the player directly and not through state.play(), so there is no
    // folder to which this stop could belong.
    m_player->stop();
    state.waitForPendingWrite();
    // Delivers signals still waiting in the queue; without this a wrong second announcement could
    // arrive after the check.
    QCoreApplication::processEvents();
    QCOMPARE(persisted.count(), 1);
}

void TestRecordingState::missingStateRowIsInserted()
{
    const QString folder = makeFolder("rec", {"--no-state-row"});
    RecordingState state(m_player.get());
    playToSecond(state, folder, 1);
    m_player->stop();
    state.waitForPendingWrite();
    const QJsonObject s = stateOf(folder);
    // The new row holds these two keys and nothing else; keys() returns them in alphabetical
    // order.
    QCOMPARE(s.keys(), (QStringList{"play_state", "position"}));
    QCOMPARE(s.value("play_state").toString(), QStringLiteral("stopped"));
    QVERIFY(s.value("position").toInt() >= 1);
}

void TestRecordingState::endOfPlayback()
{
    const QString folder = makeFolder("rec", {"--position", "2"});
    RecordingState state(m_player.get());
    QSignalSpy persisted(&state, &RecordingState::positionPersisted);
    playToSecond(state, folder, 0);
    // Moves to 0.8 of the 6 s media, about 4.8 s, so that the real end comes soon.
    m_player->seek(0.8);
    QTRY_VERIFY_WITH_TIMEOUT(persisted.count() == 1, 15000);
    // Reaching the end stores 0 and not the last second, so that the next play starts from the
    // beginning.
    QCOMPARE(persisted[0][1].toInt(), 0);
    QCOMPARE(persisted[0][2].toBool(), true);
    state.waitForPendingWrite();
    // With -1 as the default, a missing position cannot pass for a stored 0.
    QCOMPARE(stateOf(folder).value("position").toInt(-1), 0);
    QCOMPARE(stateOf(folder).value("play_state").toString(), QStringLiteral("played"));
    // The media emptying after the end adds nothing.
    QTRY_VERIFY(m_player->currentMedia().isEmpty());
    QCOMPARE(persisted.count(), 1);

    QSignalSpy ready(&state, &RecordingState::playReady);
    state.play(masterOf(folder), folder);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready[0][1].toInt(), 0);
}

void TestRecordingState::switchingRecordings()
{
    const QString first = makeFolder("first", {});
    const QString second = makeFolder("second", {"--position", "30"});
    RecordingState state(m_player.get());
    // Both connections below append to the same list, so it shows the order across the two
    // signals.
    QStringList order;
    connect(&state, &RecordingState::positionPersisted, this,
            [&](const QString &path) { order << "persisted " + QFileInfo(path).fileName(); });
    connect(&state, &RecordingState::resumeRequested, this, [&](const QUrl &url, int seconds) {
        order << "asked " + url.toLocalFile() + " " + QString::number(seconds);
    });
    playToSecond(state, first, 2);
    // The first recording is still playing here, so this call has to close its tracking before it
    // deals with the second.
    state.play(masterOf(second), second);
    // The first recording's position is on disk once the second one has been read; it is
    // announced when its write has been committed.
    QVERIFY(stateOf(first).value("position").toInt() >= 2);
    QTRY_COMPARE(order, (QStringList{"asked " + second + "/master.m3u8 30", "persisted first"}));
}

void TestRecordingState::noDatabaseIsNeverCreated()
{
    const QString folder = makeFolder("rec", {});
    // The media and playlists stay, so the recording still plays; just the place for the position
    // is gone.
    QVERIFY(QFile::remove(folder + "/tn_metadata.db"));
    RecordingState state(m_player.get());
    QSignalSpy persisted(&state, &RecordingState::positionPersisted);
    QSignalSpy failed(&state, &RecordingState::writeFailed);
    // Besides keeping the expected warning out of the log, this makes the test fail if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RecordingState::doWrite: db missing"));
    playToSecond(state, folder, 1);
    m_player->stop();
    QTRY_COMPARE(failed.count(), 1);
    // The recording's title was in the removed database, so the message falls back to the folder's
    // name.
    QCOMPARE(failed[0][1].toString(),
             "Ombrel couldn't save where you stopped in “rec”: its "
             "folder or metadata file is gone.");
    QCOMPARE(persisted.count(), 0);
    QVERIFY(!QFile::exists(folder + "/tn_metadata.db"));
}

// Recording A plays to 2 s, then the player's media changes; whatever comes next plays to its
// end or fails. Each change ends A's tracking with one write of where it was, and no later end
// or failure writes to A. A recording whose media cannot be opened keeps its stored state.
void TestRecordingState::mediaChanges_data()
{
    QTest::addColumn<bool>("playFirst");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("announced"); // positionPersisted, in order

    QTest::newRow("player stopped") << true << "stop" << QStringList{"A stopped"};
    QTest::newRow("a file opened over it") << true << "file" << QStringList{"A stopped"};
    QTest::newRow("a stream opened over it") << true << "stream" << QStringList{"A stopped"};
    // B starts at 0 without a question and is moved near its end, so its own end is announced
    // after A's stop.
    QTest::newRow("another recording") << true << "recording" << QStringList{"A stopped", "B played"};
    QTest::newRow("another recording that fails to open")
            << true << "broken" << QStringList{"A stopped"};
    QTest::newRow("a recording that fails to open, nothing before")
            << false << "broken" << QStringList{};
}

void TestRecordingState::mediaChanges()
{
    QFETCH(bool, playFirst);
    QFETCH(QString, change);
    QFETCH(QStringList, announced);

    const QString a = makeFolder("A", {});
    // B was watched to its end: a failed open must not turn that into "stopped at 0".
    const QString b = makeFolder("B", {"--state", "play_state=\"played\"", "--position", "0"});
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    if (change == "broken") {
        // The playlists remain, so play() still answers with playReady and the failure comes
        // later, from the player.
        QVERIFY(QFile::remove(b + "/video1"));
        QVERIFY(QFile::remove(b + "/audio1"));
    }
    // Compared with B's state at the end of each row in which B is not played through.
    const QJsonObject bBefore = stateOf(b);
    // Opened on the player alone and never given to the RecordingState, so its end must not be
    // counted for A.
    const QString other = makeFolder("other", {});

    RecordingState state(m_player.get());
    QStringList seen;
    connect(&state, &RecordingState::positionPersisted, this,
            [&](const QString &path, int, bool played) {
                seen << QFileInfo(path).fileName() + (played ? " played" : " stopped");
            });
    QSignalSpy failedToPlay(m_player.get(), &VlcPlayer::playbackFailed);
    int aSeconds = -1;
    if (playFirst) {
        playToSecond(state, a, 2);
        aSeconds = int(m_player->time() / 1000);
    }

    if (change == "stop") {
        m_player->stop();
    } else if (change == "file") {
        m_player->open(masterOf(other));
        // Waits until the media is running before moving towards its end.
        QTRY_VERIFY_WITH_TIMEOUT(m_player->time() > 0, 15000);
        m_player->seek(0.8);
    } else if (change == "stream") {
        // A loopback address where the open is expected to fail, so no network is needed.
        m_player->open(QUrl("http://127.0.0.1:9/master.m3u8"));
    } else {
        QSignalSpy ready(&state, &RecordingState::playReady);
        state.play(masterOf(b), b);
        QCOMPARE(ready.count(), 1);
        m_player->openAt(ready[0][0].toUrl(), ready[0][1].toInt());
        if (change == "recording") {
            QTRY_VERIFY_WITH_TIMEOUT(m_player->time() > 0, 15000);
            m_player->seek(0.8);
        }
    }
    // Whatever was opened ends (or fails) and the player lets it go.
    QTRY_VERIFY_WITH_TIMEOUT(m_player->currentMedia().isEmpty(), 20000);
    QTRY_COMPARE(seen, announced);
    state.waitForPendingWrite();
    QCoreApplication::processEvents();
    // Checked a second time after the pending write and the queued signals, to catch an
    // announcement that comes too late for the first check.
    QCOMPARE(seen, announced);
    // The "or" binds tighter than the conditional, so both failing kinds expect one report and the
    // others none.
    QCOMPARE(failedToPlay.count(), change == "broken" || change == "stream" ? 1 : 0);

    if (playFirst) {
        const QJsonObject s = stateOf(a);
        QCOMPARE(s.value("play_state").toString(), QStringLiteral("stopped"));
        const int stored = s.value("position").toInt();
        // As in stopWritesPosition(), playback may pass into the next second before the change
        // takes effect.
        QVERIFY2(stored == aSeconds || stored == aSeconds + 1, qPrintable(QString::number(stored)));
    }
    if (change == "recording") {
        QCOMPARE(stateOf(b).value("play_state").toString(), QStringLiteral("played"));
    } else {
        // For "broken" this proves that B keeps "played"; in the remaining rows B was never
        // touched.
        QCOMPARE(stateOf(b), bBefore);
    }
}

// A drive that fills up while a recording plays: no write is reported as saved, the user hears
// of it once for the recording, and the first write that succeeds again is announced.
void TestRecordingState::failedWrite()
{
#ifdef Q_OS_LINUX
    if (!g_privateMounts)
        SKIP_FOR_ENVIRONMENT("a private mount namespace");
    const QString disk = m_dir->filePath("small-disk");
    QVERIFY(QDir().mkpath(disk));
    if (mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0)
        SKIP_FOR_ENVIRONMENT("a small tmpfs disk to mount");
    // Declared before the objects that use the disk, so it runs after they are destroyed and
    // before cleanup() deletes the folder. MNT_DETACH takes the mount away even if something still
    // has it in use.
    auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString folder = makeFolder("small-disk/rec", {"--name", "Evening News"});
    QVERIFY(!folder.isEmpty());
    const QByteArray before = stateBytes(folder);

    QFile filler(disk + "/filler");
    // Without a buffer, write() reports what the disk really took, so the loop below ends at the
    // first block that does not fit.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) { }
    filler.close();
    QStorageInfo storage(disk);
    QCOMPARE(storage.bytesAvailable(), 0);

    RecordingState state(m_player.get());
    QSignalSpy persisted(&state, &RecordingState::positionPersisted);
    QSignalSpy failed(&state, &RecordingState::writeFailed);
    // The same recording fails to save twice, yet a single message is allowed.
    for (int round = 0; round < 2; ++round) {
        playToSecond(state, folder, 1);
        m_player->stop();
        // In the second round this is true at once because of the first failure. The two lines
        // after it are what bring in the second round's result.
        QTRY_VERIFY(!failed.isEmpty());
        state.waitForPendingWrite();
        QCoreApplication::processEvents();
    }
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed[0][0].toString(), folder);
    QCOMPARE(failed[0][1].toString(),
             "Ombrel couldn't save where you stopped in “Evening News”: "
             "the drive is full; free some space and play it again.");
    QCOMPARE(persisted.count(), 0);
    // The failed writes must leave the old state readable and unchanged.
    QCOMPARE(stateBytes(folder), before);

    QVERIFY(filler.remove());
    playToSecond(state, folder, 1);
    m_player->stop();
    QTRY_COMPARE(persisted.count(), 1);
    QCOMPARE(persisted[0][0].toString(), folder);
    // What was announced and what is in the file have to agree once there is room again.
    QCOMPARE(stateOf(folder).value("position").toInt(), persisted[0][1].toInt());
    QCOMPARE(failed.count(), 1);
#else
    SKIP_FOR_ENVIRONMENT("Linux mounts (a small tmpfs disk)");
#endif
}

void TestRecordingState::hostileState_data()
{
    // Statements run on a folder whose state row 1 holds position 42, what a read then gives
    // (the saved position) and whether a write of 99 s may change the file at all.
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("written");
    const QString log = "CREATE TABLE log(x BLOB)";
    QTest::newRow("ordinary table") << QStringList{} << 42 << true;
    // The trigger would add 100000 bytes to the file on each update, so the write has to be
    // refused. Reading is still allowed and gives 42.
    QTest::newRow("trigger on update")
            << QStringList{log,
                           "CREATE TRIGGER grow AFTER UPDATE ON state BEGIN "
                           "INSERT INTO log VALUES(zeroblob(100000)); END"}
            << 42 << false;
    // The table is written in capitals here. SQLite ignores case in such names, so a check for
    // triggers must do so too.
    QTest::newRow("trigger on insert, no row")
            << QStringList{log, "DELETE FROM state",
                           "CREATE TRIGGER grow AFTER INSERT ON STATE BEGIN "
                           "INSERT INTO log VALUES(zeroblob(100000)); END"}
            << 0 << false;
    // The view offers a fitting row with position 42, but the expected 0 shows that a view is not
    // accepted as the state table, even for reading.
    QTest::newRow("view that writes elsewhere")
            << QStringList{log, "DROP TABLE state",
                           R"(CREATE VIEW state AS SELECT 1 AS ID, '{"position":42}' AS Json)",
                           "CREATE TRIGGER grow INSTEAD OF UPDATE ON state BEGIN "
                           "INSERT INTO log VALUES(zeroblob(100000)); END"}
            << 0 << false;
    // The view yields rows without end, so the read has to return 0 without running it to
    // completion.
    QTest::newRow("endless view")
            << QStringList{"DROP TABLE state",
                           "CREATE VIEW state AS WITH RECURSIVE n(ID) AS (SELECT 1 UNION ALL "
                           "SELECT ID + 1 FROM n) SELECT ID, '{}' AS Json FROM n"}
            << 0 << false;
    // Past an int a saved position is none; narrowed, 2^32 + 100 would offer a resume at 100 s.
    QTest::newRow("position past 2^32")
            << QStringList{R"(UPDATE state SET Json = '{"position":4294967396}')"} << 0 << true;
}

void TestRecordingState::hostileState()
{
    QFETCH(QStringList, sql);
    QFETCH(int, read);
    QFETCH(bool, written);
    const QString folder = m_dir->filePath("rec");
    // The database alone is enough: no media is played, and doRead() and doWrite() are called
    // directly on the file.
    RecordingFixture::Metadata metadata;
    metadata.info = RecordingFixture::infoJson(R"("name":"News")");
    metadata.state = R"({"position":42})";
    QVERIFY(RecordingFixture::writeMetadata(folder, metadata));
    const QString db = folder + "/tn_metadata.db";
    QVERIFY(RecordingFixture::runSql(db, sql));
    // Taken after the row's SQL has run, so that a difference later can come from the read or the
    // write alone.
    const QByteArray before = readFile(db);

    // Comes before the write, so it sees what the row's SQL left behind.
    QCOMPARE(RecordingState::doRead(db), read);
    if (!written)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^RecordingState::doWrite: not writing"));
    RecordingState::doWrite(db, 99, false);
    if (written) {
        QCOMPARE(stateOf(folder).value("position").toInt(), 99);
    } else {
        // Nothing the file brings ran: it is byte for byte what it was.
        QCOMPARE(readFile(db), before);
    }
    QVERIFY(QSqlDatabase::connectionNames().filter("recstate-").isEmpty());
}

int main(int argc, char **argv)
{
    // On Linux a mount namespace belongs to a thread and passes to threads started later, so it is
    // entered before Qt or the player can start one.
    g_privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestRecordingState test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordingstate.moc"
