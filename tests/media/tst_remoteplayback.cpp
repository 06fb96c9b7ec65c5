// The streaming session with a device, against the simulated device and a real player.

#include "boxsource.h"
#include "boxtasks.h"
#include "deviceidentity.h"
#include "mediafixtures.h"
#include "remoteplayback.h"
#include "simprocess.h"
#include "tnperrors.h"
#include "vlcplayer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A loopback address, so the device and the tests share one machine. The simulator is started with
// this address, and its faults, state, port and request log are all looked up by it.
const QString kHost = QStringLiteral("127.0.10.2");
constexpr uint kInstance = 1;
constexpr uint kShort = 1; // "Alpha": 4 s
constexpr uint kLong = 2; // "Bravo": 30 s

// The private folder that holds the local copies of device masters.
QString masterFolder()
{
    // Writing a probe file is how the folder's path is learnt. The probe is removed again at once,
    // so that masterFiles(), which calls this first, doesn't count it among the session's files.
    const QString probe = RemotePlayback::writeTempMaster(0, QString());
    QFile::remove(probe);
    return QFileInfo(probe).absolutePath();
}

// The local masters that exist now.
QStringList masterFiles()
{
    // Hidden files are included so that no leftover escapes the tests that expect an empty list.
    return QDir(masterFolder()).entryList(QDir::Files | QDir::Hidden);
}

// Whether url names a local master that exists.
bool isLocalMaster(const QUrl &url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).absolutePath() == masterFolder()
            && QFile::exists(url.toLocalFile());
}

// Reads one parameter word from a logged request. JSON numbers are doubles, which hold every
// 32-bit value exactly, whereas toInt() would give 0 for words above the int range. A missing word
// also reads as 0, so a comparison with 0 doesn't prove that the word was sent.
quint32 word(const QJsonObject &request, int index)
{
    return quint32(request.value("header").toObject().value("p").toArray().at(index).toDouble());
}

} // namespace

// Each test drives a RemotePlayback, usually through to playReady, opens the URL it hands out in a
// real VLC player and compares the emitted signals with what the simulated device logged. One
// simulator serves the whole run, while init() and cleanup() give each test and data row an empty
// log, a new player and no leftover master files. Requests to the device run on their own, so
// tests wait on lastStopRequest() or poll before they read the log.
class TestRemotePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resumeQuestion_data();
    void resumeQuestion();
    void answers_data();
    void answers();
    void startErrors_data();
    void startErrors();
    void fallsBackToDeviceUrl_data();
    void fallsBackToDeviceUrl();
    void ignoredWhileStarting();

    void session();
    void stopCarriesPlayerPosition();
    void playbackEnd_data();
    void playbackEnd();
    void playbackFailure();
    void mediaReplacedAtOnce();
    void switchingRecordings();
    void destructionStopsSession();
    void localMasterIsPrivate();
    void noStopYet();
    void unconfirmedList();

private:
    // The result holds a plain pointer to m_player, so it must be destroyed before cleanup()
    // resets the player. The tests keep it in a local variable, which sees to that even when a
    // check returns early.
    std::unique_ptr<RemotePlayback> makePlayback();
    // The requests of one kind and API the device received, oldest first.
    QList<QJsonObject> requests(const QString &kind, quint16 api);
    // Of the API numbers used here, 2 starts a stream and 3 stops it, both over TCP, while 4
    // reports a position over UDP. Each call asks the simulator anew, so a polled expression sees
    // requests that have just arrived.
    QList<QJsonObject> tcp(quint16 api) { return requests("tnp-tcp", api); }
    QList<QJsonObject> udp(quint16 api) { return requests("tnp-udp", api); }
    // A ping the device answers: it takes in datagrams in order, so every one sent before is in
    // its log.
    bool deviceTookInDatagrams()
    {
        return boxPingDevice(kHost, m_identity.requesterId(), 2500).answered;
    }
    // play() and wait for playReady; its url and start second.
    bool startStream(RemotePlayback &playback, uint playId, int saved, int duration,
                     QUrl *url = nullptr, int *start = nullptr);
    // As the root scene answers playReady.
    void open(const QUrl &url, int start);
    QString deviceMasterUrl(uint playId) const;

    // Declared before m_sim and therefore destroyed after it: the recordings stay on disk for as
    // long as the simulator object exists.
    QTemporaryDir m_dir;
    SimProcess m_sim;
    DeviceIdentity m_identity;
    std::unique_ptr<VlcPlayer> m_player;
};

void TestRemotePlayback::initTestCase()
{
    // The recordings must exist before the simulator starts, since it is given their folder as the
    // device's drive. Their lengths are the ones noted at kShort and kLong, and several tests
    // depend on them.
    const QString drive = m_dir.filePath("drive");
    QVERIFY(!fixtures::makeRecording(drive + "/Alpha", {"--length", "4"}).isEmpty());
    QVERIFY(!fixtures::makeRecording(drive + "/Bravo", {"--length", "30"}).isEmpty());
    const QJsonObject device{{"address", kHost}, {"drive", drive}, {"instance", int(kInstance)}};
    QVERIFY2(m_sim.start(QJsonObject{{"devices", QJsonArray{device}}}),
             qPrintable(m_sim.errorString()));
}

void TestRemotePlayback::init()
{
    // This runs before every data row too. Tests leave their faults set and count requests from
    // zero, so both the reset and the empty log are needed. If either fails, Qt Test doesn't run
    // the test function.
    QVERIFY(m_sim.reset(kHost));
    QVERIFY(m_sim.clearLog());
    // The dummy outputs let the player run its normal course, clock included, without a window or
    // a sound device.
    m_player = std::make_unique<VlcPlayer>(QStringList{"--aout=dummy", "--vout=dummy"});
}

void TestRemotePlayback::cleanup()
{
    // The player goes first, so nothing has a master open when the files are removed. A failed
    // check leaves its test early and may leave files behind, which would otherwise break the next
    // test that expects an empty folder.
    m_player.reset();
    for (const QString &name : masterFiles())
        QFile::remove(QDir(masterFolder()).filePath(name));
}

std::unique_ptr<RemotePlayback> TestRemotePlayback::makePlayback()
{
    auto playback = std::make_unique<RemotePlayback>(m_player.get(), &m_identity);
    // The interval is in milliseconds. Five reports a second spare the tests a long wait for the
    // first one.
    playback->setPositionInterval(200);
    return playback;
}

QList<QJsonObject> TestRemotePlayback::requests(const QString &kind, quint16 api)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : m_sim.requests(kind, kHost))
        if (r.value("api").toInt() == api)
            out.append(r);
    return out;
}

QString TestRemotePlayback::deviceMasterUrl(uint playId) const
{
    return QStringLiteral("http://%1:%2/play/%3/master.m3u8")
            .arg(kHost)
            .arg(m_sim.httpPort(kHost))
            .arg(playId);
}

// Pass a saved position that raises no resume question, such as 0: nobody answers the question
// here, so the call would time out and return false. url and start are written only on success.
bool TestRemotePlayback::startStream(RemotePlayback &playback, uint playId, int saved, int duration,
                                     QUrl *url, int *start)
{
    // Both spies exist before play() because an error can be emitted while play() is still
    // running.
    QSignalSpy ready(&playback, &RemotePlayback::playReady);
    QSignalSpy failed(&playback, &RemotePlayback::error);
    playback.play(kHost, playId, kInstance, saved, duration, "Name", "Title");
    // Only playReady ends the wait early. After an error the full 10 seconds pass before this
    // returns false.
    if (!ready.wait(10000) || !failed.isEmpty())
        return false;
    if (url)
        *url = ready.at(0).at(0).toUrl();
    if (start)
        *start = ready.at(0).at(1).toInt();
    return true;
}

void TestRemotePlayback::open(const QUrl &url, int start)
{
    // Stopping first ends whatever the player was showing before the new URL is opened.
    // mediaReplacedAtOnce() calls openAt() directly to test the change without this stop.
    m_player->stop();
    m_player->openAt(url, start);
}

void TestRemotePlayback::resumeQuestion_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("asks");
    // The question is asked from 5 s on, unless the position lies in the last 10 s. With a length
    // of 3600 the limit is 3600 - 10 = 3590, so 3590 starts at once and 3589 asks. A length of 0
    // means unknown and switches the end check off.
    QTest::newRow("4 s") << 4 << 0 << false;
    QTest::newRow("5 s, length unknown") << 5 << 0 << true;
    QTest::newRow("within the last 10 s") << 3590 << 3600 << false;
    QTest::newRow("just before the last 10 s") << 3589 << 3600 << true;
    QTest::newRow("past the end") << 4000 << 3600 << false;
}

void TestRemotePlayback::resumeQuestion()
{
    QFETCH(int, saved);
    QFETCH(int, duration);
    QFETCH(bool, asks);
    auto playback = makePlayback();
    QSignalSpy asked(playback.get(), &RemotePlayback::resumeRequested);
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    playback->play(kHost, kLong, kInstance, saved, duration, "The Name", "The Title");
    if (asks) {
        // The count is read with no event loop in between, so the question must be emitted before
        // play() returns.
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0], (QVariantList{"The Name", "The Title", saved}));
        // Half a second without playReady, together with no start request in the log, shows that
        // the device isn't contacted until the user has answered.
        QVERIFY(!ready.wait(500));
        QVERIFY(tcp(2).isEmpty());
    } else {
        QCOMPARE(asked.count(), 0);
        QVERIFY(ready.wait(10000));
        // A saved position that raises no question is dropped, not resumed silently: even 3590 of
        // 3600 starts at 0.
        QCOMPARE(ready[0][1].toInt(), 0);
        QCOMPARE(tcp(2).size(), 1);
    }
}

void TestRemotePlayback::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("start"); // -1: nothing starts
    QTest::newRow("resume") << "confirmResume" << 42;
    QTest::newRow("start over") << "startOver" << 0;
    QTest::newRow("cancel") << "cancelResume" << -1;
}

void TestRemotePlayback::answers()
{
    QFETCH(QString, answer);
    QFETCH(int, start);
    auto playback = makePlayback();
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    playback->play(kHost, kLong, kInstance, 42, 3600, "Name", "Title");
    // The answers are called by name through the meta-object, as a scene would call them.
    // invokeMethod() returns false if the name isn't invokable, so renaming one of them fails
    // here.
    QVERIFY(QMetaObject::invokeMethod(playback.get(), answer.toLatin1().constData()));
    if (start < 0) {
        QVERIFY(!ready.wait(500));
        QVERIFY(tcp(2).isEmpty());
        return;
    }
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready[0][1].toInt(), start);
    const QList<QJsonObject> starts = tcp(2);
    QCOMPARE(starts.size(), 1);
    QCOMPARE(word(starts[0], 0), quint32(kLong));
    // This word stays 0 even when resuming at 42. The resume position goes to the player through
    // playReady and isn't asked of the device.
    QCOMPARE(word(starts[0], 1), 0u);
    QCOMPARE(word(starts[0], 2), quint32(kInstance));
    QCOMPARE(starts[0].value("header").toObject().value("device_id").toString(),
             QString(DeviceIdentity::kRequesterId));
}

void TestRemotePlayback::startErrors_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("message"); // "*": any transport text
    const QString noUrl = "DVR_START returned no playback URL";
    // The expected text comes from the same function the program uses, so a change of wording
    // there doesn't break this row.
    QTest::newRow("refused") << QJsonObject{{"fail", QJsonObject{{"DVR_START", "NOT_FOUND"}}}}
                             << tnpErrorMessage(5);
    QTest::newRow("stale instance") << QJsonObject{{"stale_instance", true}} << tnpErrorMessage(17);
    // This row and the next three vary one rule: the reply must be a JSON object whose "url" is
    // text. Every other shape gives the same message.
    QTest::newRow("not JSON") << QJsonObject{{"start_reply", "ok"}} << noUrl;
    QTest::newRow("no url") << QJsonObject{{"start_reply", R"({"uri":"http://x/"})"}} << noUrl;
    QTest::newRow("url not text") << QJsonObject{{"start_reply", R"({"url":5})"}} << noUrl;
    QTest::newRow("JSON list") << QJsonObject{{"start_reply", R"(["http://x/m.m3u8"])"}} << noUrl;
    // The device names what is played; a local file is not a stream.
    QTest::newRow("local file") << QJsonObject{{"start_reply", R"({"url":"file:///etc/passwd"})"}}
                                << noUrl;
    // In words; the transport's own text goes to the log.
    QTest::newRow("no answer") << QJsonObject{{"offline", true}}
                               << kHost
                    + " didn't answer. Check that it is switched on and on this network, then "
                      "try again.";
    // Played directly, the device's own URL would reach the same variants.
    QTest::newRow("master naming nothing on the device")
            << QJsonObject{{"master_body",
                            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n"
                            "file:///etc/passwd\n"}}
            << "The device's playlist was refused: master playlist names no stream on the device";
    // Without a variant the device's own URL would be played: it must name only the device too.
    QTest::newRow("media playlist naming a local file")
            << QJsonObject{{"master_body",
                            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                            "file:///etc/passwd\n#EXT-X-ENDLIST\n"}}
            << "The device's playlist was refused: it names a file or server other than the device";
    // 2 << 20 is 2097152 bytes of padding, twice the cap of 1048576 that the message names.
    QTest::newRow("master over the size cap")
            << QJsonObject{{"master_pad_bytes", 2 << 20}}
            << "The device's playlist was refused: master playlist larger than 1048576 bytes";
}

void TestRemotePlayback::startErrors()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, message);
    QVERIFY(m_sim.setFaults(kHost, faults));
    auto playback = makePlayback();
    QSignalSpy failed(playback.get(), &RemotePlayback::error);
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    playback->play(kHost, kLong, kInstance, 0, 3600, "Name", "Title");
    QVERIFY(failed.wait(15000));
    QCOMPARE(ready.count(), 0);
    QCOMPARE(failed.count(), 1);
    if (message == "*")
        QVERIFY(!failed[0][0].toString().isEmpty());
    else
        QCOMPARE(failed[0][0].toString(), message);
    QVERIFY(!playback->active());
    QCOMPARE(masterFiles(), QStringList());
    // In these rows DVR_START succeeds and the playlist fetched afterwards is refused, so the
    // device already holds a session. The stop that ends it is sent in the background, hence the
    // polling before the log is read.
    if (faults.contains("master_body") || faults.contains("master_pad_bytes")) {
        // The session the device had started is ended again.
        QTRY_COMPARE(m_sim.state(kHost).value("active_sessions").toInt(), 0);
        QCOMPARE(tcp(3).size(), 1);
    }
    // Idle again: the next play starts.
    QVERIFY(m_sim.clearFaults(kHost));
    // The same object is used again on purpose: a failed start must not leave it stuck in its
    // starting state, where further play() calls are ignored.
    QVERIFY(startStream(*playback, kLong, 0, 3600));
}

void TestRemotePlayback::fallsBackToDeviceUrl_data()
{
    QTest::addColumn<QJsonObject>("faults");
    // A master that can't be fetched, or a media playlist that names only the device, isn't an
    // error: the device's own URL is played instead. Playlists that point elsewhere are refused,
    // as startErrors() shows.
    QTest::newRow("server error") << QJsonObject{{"http_error", QJsonObject{{"master", 500}}}};
    QTest::newRow("not a master playlist") << QJsonObject{{"master_is_media", true}};
}

void TestRemotePlayback::fallsBackToDeviceUrl()
{
    QFETCH(QJsonObject, faults);
    QVERIFY(m_sim.setFaults(kHost, faults));
    auto playback = makePlayback();
    QUrl url;
    QVERIFY(startStream(*playback, kLong, 0, 3600, &url));
    QCOMPARE(url, QUrl(deviceMasterUrl(kLong)));
    QCOMPARE(masterFiles(), QStringList());
    // The device's own URL still makes the session.
    QSignalSpy changed(playback.get(), &RemotePlayback::activeChanged);
    // With no local file involved, the session must begin because the player opened exactly the
    // URL that was handed out.
    open(url, 0);
    QVERIFY(playback->active());
    QCOMPARE(changed.count(), 1);
}

void TestRemotePlayback::ignoredWhileStarting()
{
    // The delay of 800 ms keeps the first start pending while the four calls below are made.
    QVERIFY(m_sim.setFaults(kHost, {{"stall_ms", QJsonObject{{"DVR_START", 800}}}}));
    auto playback = makePlayback();
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    QSignalSpy asked(playback.get(), &RemotePlayback::resumeRequested);
    playback->play(kHost, kLong, kInstance, 0, 3600, "Name", "Title");
    playback->play(kHost, kShort, kInstance, 0, 4, "Other", "Other");
    // A position of 60 in 3600 would normally raise the resume question, so the empty asked spy
    // below shows that this call was dropped before that decision.
    playback->play(kHost, kShort, kInstance, 60, 3600, "Other", "Other");
    playback->startOver();
    playback->confirmResume();
    QVERIFY(ready.wait(10000));
    // One more second gives a wrongly queued second start the time to show itself.
    QVERIFY(!ready.wait(1000));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(asked.count(), 0);
    QVERIFY(isLocalMaster(ready[0][0].toUrl()));
    QCOMPARE(tcp(2).size(), 1);
    // The request was not replaced: the session is the first recording's.
    open(ready[0][0].toUrl(), 0);
    QCOMPARE(playback->activePlayId(), kLong);
}

void TestRemotePlayback::session()
{
    auto playback = makePlayback();
    QSignalSpy changed(playback.get(), &RemotePlayback::activeChanged);
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    QUrl url;
    QVERIFY(startStream(*playback, kLong, 0, 30, &url));

    // A local copy of the device's master playlist, pointing back at the device.
    QVERIFY(isLocalMaster(url));
    const QByteArray master = fixtures::readFile(url.toLocalFile());
    // Cutting off the file name leaves the folder part, ending in "/play/2/". The local copy must
    // name its streams by full address, because relative names would resolve against the local
    // folder.
    const QString deviceBase = deviceMasterUrl(kLong).chopped(QString("master.m3u8").size());
    QVERIFY2(master.contains((deviceBase + "video.m3u8\n").toUtf8()), master.constData());
    QVERIFY(master.contains((deviceBase + "audio1.m3u8").toUtf8()));

    // Handed out but not yet shown: no session.
    QVERIFY(!playback->active());
    QCOMPARE(changed.count(), 0);
    open(url, 0);
    QVERIFY(playback->active());
    QCOMPARE(playback->activePlayId(), kLong);
    QCOMPARE(playback->activeHost(), kHost);
    QCOMPARE(changed.count(), 1);

    // Position reports while it plays.
    QTRY_VERIFY_WITH_TIMEOUT(!udp(4).isEmpty() && word(udp(4).constLast(), 1) >= 2, 20000);
    const QJsonObject report = udp(4).constLast();
    QCOMPARE(word(report, 0), quint32(kLong));
    QCOMPARE(report.value("header").toObject().value("device_id").toString(),
             QString(DeviceIdentity::kRequesterId));

    // Stopping the player ends the session with the last reported position.
    QTRY_VERIFY_WITH_TIMEOUT(word(udp(4).constLast(), 1) >= 3, 20000);
    m_player->stop();
    // No event loop runs after stop(), so the session must end within that call.
    QVERIFY(!playback->active());
    QCOMPARE(playback->activePlayId(), 0u);
    QVERIFY(playback->activeHost().isEmpty());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(persisted.count(), 1);
    // The arguments of positionPersisted are host, play id, position and whether the recording was
    // finished. The exact second varies from run to run, so it is read here and then compared with
    // what the device was told.
    const int pos = persisted[0][2].toInt();
    QVERIFY(pos >= 3);
    QCOMPARE(persisted[0], (QVariantList{kHost, kLong, pos, false}));
    // The stop request is sent in the background. Without this wait the log could still lack it.
    playback->lastStopRequest().waitForFinished();
    const QList<QJsonObject> stops = tcp(3);
    QCOMPARE(stops.size(), 1);
    QCOMPARE(word(stops[0], 0), quint32(kLong));
    QCOMPARE(int(word(stops[0], 1)), pos);
    QCOMPARE(m_sim.state(kHost).value("active_sessions").toInt(), 0);
    // The local master goes with the stream.
    QCOMPARE(masterFiles(), QStringList());
    // No more reports once it has ended: none falls due, and none is left on its way.
    QVERIFY(!playback->positionTimer()->isActive());
    // A report that was under way at the stop may need a moment to finish, so this is polled,
    // while the timer must be off at once.
    QTRY_VERIFY(!playback->isReportingPosition());
}

void TestRemotePlayback::stopCarriesPlayerPosition()
{
    // No report falls due while it plays: the stop must still carry where the player stood.
    auto playback = makePlayback();
    // One hour in milliseconds, far longer than the test.
    playback->setPositionInterval(3600 * 1000);
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    QUrl url;
    QVERIFY(startStream(*playback, kLong, 0, 30, &url));
    open(url, 0);
    QVERIFY(playback->active());
    // The expected value is cut to whole seconds, so 2500 ms gives 2. Starting from the middle of
    // a second leaves about 500 ms before the value changes, so the position read here and the one
    // taken by the stop agree.
    QTRY_VERIFY_WITH_TIMEOUT(m_player->time() >= 2500, 20000);
    const int at = int(m_player->time() / 1000);
    m_player->stop();
    QVERIFY(!playback->active());
    QCOMPARE(persisted.count(), 1);
    QCOMPARE(persisted[0], (QVariantList{kHost, kLong, at, false}));
    playback->lastStopRequest().waitForFinished();
    QCOMPARE(tcp(3).size(), 1);
    QCOMPARE(int(word(tcp(3)[0], 1)), at);
    QVERIFY(udp(4).isEmpty());
}

void TestRemotePlayback::playbackEnd_data()
{
    QTest::addColumn<uint>("playId");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("at the end") << kShort << 4 << QJsonObject() << true;
    // The 4 s recording is listed as 3600 s long, so the player reaches the end of the stream far
    // from the end the session expects.
    QTest::newRow("before the end of the listed length") << kShort << 3600 << QJsonObject() << false;
    // The device stops serving the stream at 3 s of 30.
    QTest::newRow("the device ends the stream early")
            << kLong << 30 << QJsonObject{{"stream_end_s", 3}} << false;
}

void TestRemotePlayback::playbackEnd()
{
    QFETCH(uint, playId);
    QFETCH(int, duration);
    QFETCH(QJsonObject, faults);
    QFETCH(bool, atEnd);
    QVERIFY(m_sim.setFaults(kHost, faults));
    auto playback = makePlayback();
    // Error messages use this name for the device instead of its address.
    playback->setDeviceNames(
            [](const QString &host) { return host == kHost ? QStringLiteral("Den") : QString(); });
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    QSignalSpy ended(m_player.get(), &VlcPlayer::playbackEnded);
    QSignalSpy failed(playback.get(), &RemotePlayback::error);
    QUrl url;
    QVERIFY(startStream(*playback, playId, 0, duration, &url));
    open(url, 0);
    QVERIFY(playback->active());
    QVERIFY(ended.wait(30000));
    QCOMPARE(persisted.count(), 1);
    QVERIFY(!playback->active());
    const int pos = persisted[0][2].toInt();
    QCOMPARE(persisted[0][3].toBool(), atEnd);
    // A finished recording is stored with position 0, so the next play starts from the beginning
    // without a question. The device is told the same 0, as the stop request below shows.
    if (atEnd)
        QCOMPARE(pos, 0);
    else
        QVERIFY(pos >= 1);
    playback->lastStopRequest().waitForFinished();
    const QList<QJsonObject> stops = tcp(3);
    QCOMPARE(stops.size(), 1);
    QCOMPARE(int(word(stops[0], 1)), pos);
    // An end well before the recording's length says so, with where it stopped.
    if (atEnd) {
        QCOMPARE(failed.count(), 0);
    } else {
        QCOMPARE(failed.count(), 1);
        // The seconds are padded to two digits, so a position of 3 reads "0:03". The fixed "0:"
        // holds because both early-end rows stop within a few seconds.
        QCOMPARE(failed[0][0].toString(),
                 QStringLiteral("Lost the connection to Den at 0:%1. Play it again to go on from "
                                "there.")
                         .arg(pos, 2, 10, QLatin1Char('0')));
        QVERIFY(pos < 10);
    }
}

// The device answers the stream's playlists with an error: the player gives up before a
// picture, and the session tells the device it stopped and the user what to do, in the box's
// name; the scene leaves this stream's failure to the session.
void TestRemotePlayback::playbackFailure()
{
    // Only the media playlists fail. The master is still served, so playReady arrives as usual and
    // the failure first appears in the player.
    QVERIFY(m_sim.setFaults(kHost, QJsonObject{{"http_error", QJsonObject{{"media_playlist", 503}}}}));
    auto playback = makePlayback();
    playback->setDeviceNames(
            [](const QString &host) { return host == kHost ? QStringLiteral("Den") : QString(); });
    QSignalSpy failedToPlay(m_player.get(), &VlcPlayer::playbackFailed);
    QSignalSpy failed(playback.get(), &RemotePlayback::error);
    QUrl url;
    QVERIFY(startStream(*playback, kShort, 0, 3600, &url));
    open(url, 0);
    QVERIFY(failedToPlay.wait(30000));
    QVERIFY(!playback->active());
    // The URL must still count as the stream's after its session has ended, since whoever handles
    // the player's failure may ask only then. A different local file that is also called
    // master.m3u8 must not match.
    QVERIFY(playback->isStreamMedia(url));
    QVERIFY(!playback->isStreamMedia(QUrl::fromLocalFile(QStringLiteral("/lib/A/master.m3u8"))));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed[0][0].toString(),
             QStringLiteral("Ombrel couldn't play the recording from Den. Check that it is switched "
                            "on and on this network, then try again."));
    playback->lastStopRequest().waitForFinished();
    QCOMPARE(tcp(3).size(), 1);
}

void TestRemotePlayback::mediaReplacedAtOnce()
{
    auto playback = makePlayback();
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    QSignalSpy changed(playback.get(), &RemotePlayback::activeChanged);
    playback->play(kHost, kLong, kInstance, 42, 3600, "Name", "Title");
    // Creating this spy after play() loses nothing: the saved position of 42 raises the question,
    // and nothing starts before confirmResume().
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    playback->confirmResume();
    QVERIFY(ready.wait(10000));
    open(ready[0][0].toUrl(), ready[0][1].toInt());
    // The new media arrives before the player has reported any time for the stream. The session
    // must then fall back on its start position, so 42 is stored and sent; a 0 would lose the
    // user's place.
    m_player->openAt(QUrl(deviceMasterUrl(kShort)), 0);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!playback->active());
    QCOMPARE(persisted.count(), 1);
    QCOMPARE(persisted[0], (QVariantList{kHost, kLong, 42, false}));
    playback->lastStopRequest().waitForFinished();
    QCOMPARE(tcp(3).size(), 1);
    QCOMPARE(word(tcp(3)[0], 1), 42u);
}

void TestRemotePlayback::switchingRecordings()
{
    auto playback = makePlayback();
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    QUrl first;
    QVERIFY(startStream(*playback, kLong, 0, 3600, &first));
    open(first, 0);
    QVERIFY(playback->active());

    // The same recording again: its session ends on this side at once (its local master with
    // it), the device hears the stop before the new start, and a new file serves the new session.
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    // The player isn't stopped first. play() itself has to end the running session before it
    // returns, as the next checks run without an event loop.
    playback->play(kHost, kLong, kInstance, 0, 3600, "Name", "Title");
    QVERIFY(!playback->active());
    QCOMPARE(persisted.count(), 1);
    QCOMPARE(persisted[0], (QVariantList{kHost, kLong, 0, false}));
    QVERIFY(ready.wait(10000));
    const QUrl second = ready[0][0].toUrl();
    QVERIFY(second != first);
    QVERIFY(!QFile::exists(first.toLocalFile()));
    QVERIFY(isLocalMaster(second));
    const QList<QJsonObject> log = m_sim.requests("tnp-tcp", kHost);
    // The three requests are the first start, the stop and the second start. In the other order
    // the stop, which names the same play id, could end the new session.
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[1].value("api").toInt(), 3);
    QCOMPARE(word(log[1], 0), quint32(kLong));
    QCOMPARE(log[2].value("api").toInt(), 2);
    open(second, 0);
    QVERIFY(playback->active());

    // Another recording: the previous file goes with its session.
    ready.clear();
    playback->play(kHost, kShort, kInstance, 0, 4, "Other", "Other");
    QVERIFY(ready.wait(10000));
    QVERIFY(!QFile::exists(second.toLocalFile()));
    QVERIFY(isLocalMaster(ready[0][0].toUrl()));
    QCOMPARE(masterFiles().size(), 1);
    open(ready[0][0].toUrl(), 0);
    QCOMPARE(playback->activePlayId(), kShort);
    // One stored position for each of the two ended sessions. The third is still running and ends
    // when playback is destroyed.
    QCOMPARE(persisted.count(), 2);
}

void TestRemotePlayback::destructionStopsSession()
{
    auto playback = makePlayback();
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    playback->play(kHost, kLong, kInstance, 12, 3600, "Name", "Title");
    QSignalSpy ready(playback.get(), &RemotePlayback::playReady);
    playback->confirmResume();
    QVERIFY(ready.wait(10000));
    open(ready[0][0].toUrl(), 12);
    QVERIFY(playback->active());
    // The spy keeps what it recorded after its sender is gone. No future is left to wait on, so
    // the stop must be in the device's log as soon as the destructor returns.
    playback.reset();
    // The destructor has waited for its stop.
    QCOMPARE(persisted.count(), 1);
    const int pos = persisted[0][2].toInt();
    QVERIFY(pos >= 12);
    QCOMPARE(tcp(3).size(), 1);
    QCOMPARE(int(word(tcp(3)[0], 1)), pos);
    QCOMPARE(masterFiles(), QStringList());
}

void TestRemotePlayback::localMasterIsPrivate()
{
    // Another local user can neither guess the file's name nor reach the folder it lies in.
    const QString a = RemotePlayback::writeTempMaster(kLong, "#EXTM3U\n");
    // The same play id and content as before, so a difference in the paths shows that the name
    // isn't derived from them.
    const QString b = RemotePlayback::writeTempMaster(kLong, "#EXTM3U\n");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QVERIFY(a != b);
    QCOMPARE(fixtures::readFile(a), QByteArray("#EXTM3U\n"));
    const QFileInfo folder(QFileInfo(a).absolutePath());
    QVERIFY(folder.absoluteFilePath()
            != QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                       .absoluteFilePath());
    // Qt also reports the current user's rights in the User bits, which are masked out. What
    // remains must be exactly the owner's read, write and enter rights, mode 0700, with nothing
    // for group or others.
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!QFileInfo(a).permissions().testAnyFlags(QFile::ReadOther | QFile::WriteOther
                                                     | QFile::ReadGroup | QFile::WriteGroup));
    // These files belong to no session, so nothing else in this test removes them.
    QFile::remove(a);
    QFile::remove(b);
}

void TestRemotePlayback::noStopYet()
{
    auto playback = makePlayback();
    // Callers may wait without knowing whether a stop was ever sent, so the future must already be
    // finished and the wait must return at once.
    QFuture<void> none = playback->lastStopRequest();
    QVERIFY(none.isFinished());
    none.waitForFinished();
}

// Play ids come from a box's list. Once another device answers at the box's address, the running
// session reports no more positions and ends without one, and no new stream is asked for.
void TestRemotePlayback::unconfirmedList()
{
    BoxSource box(kHost, kHost, &m_identity);
    box.setDeviceId(m_sim.state(kHost).value("device_id").toString());
    box.setTiming(BoxTiming{300, 250, 2500});
    QSignalSpy listed(&box, &RecordingSource::refreshFinished);
    box.startPolling();
    QVERIFY(listed.wait(5000));
    QVERIFY(listed.at(0).at(0).toBool());

    auto playback = makePlayback();
    // An empty text means the list is confirmed, and any other text blocks use of the play ids and
    // serves as the error message. The lambda refers to box, which is declared before playback and
    // so outlives it.
    playback->setListCheck([&box](const QString &host) {
        return host == box.host() ? box.unconfirmedMessage() : QString();
    });
    QSignalSpy persisted(playback.get(), &RemotePlayback::positionPersisted);
    QSignalSpy failed(playback.get(), &RemotePlayback::error);
    QUrl url;
    QVERIFY(startStream(*playback, kLong, 0, 30, &url));
    open(url, 0);
    QVERIFY(playback->active());
    QTRY_VERIFY_WITH_TIMEOUT(!udp(4).isEmpty(), 20000);

    // The device comes back at the same address under another id, as if a different box had taken
    // its place.
    const QJsonObject reply = m_sim.command({{"cmd", "restart"},
                                             {"device", kHost},
                                             {"set", QJsonObject{{"device_id", "0123456789ab"}}}});
    QVERIFY(reply.value("ok").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(box.isOtherDevice(), 5000);
    // A report already under way lands; the ticks after it report nothing.
    QTRY_VERIFY(!playback->isReportingPosition());
    // A finished send doesn't mean that the device has logged the datagram. The ping is answered
    // after the earlier datagrams, so the count taken next is a firm baseline.
    QVERIFY(deviceTookInDatagrams());
    const int reports = udp(4).size();
    QSignalSpy ticks(playback->positionTimer(), &QTimer::timeout);
    // The timer must keep firing, or an unchanged count would prove nothing. Three ticks give
    // three chances for an unwanted report.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 5000);
    QTRY_VERIFY(!playback->isReportingPosition());
    QVERIFY(deviceTookInDatagrams());
    QCOMPARE(udp(4).size(), reports);

    m_player->stop();
    QVERIFY(!playback->active());
    // The play id may now mean a different recording, so the position is neither stored nor sent
    // to the device in a stop request.
    QCOMPARE(persisted.count(), 0);
    QVERIFY(tcp(3).isEmpty());

    const int starts = tcp(2).size();
    playback->play(kHost, kShort, kInstance, 0, 4, "Name", "Title");
    // The refusal comes within play() itself, before any request. The start count taken above must
    // therefore stay the same.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Another Orvane is at %1 now.").arg(kHost));
    QVERIFY(!playback->isStarting()); // and none is on its way
    QCOMPARE(tcp(2).size(), starts);
}

// The generated moc file has to be included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestRemotePlayback)
#include "tst_remoteplayback.moc"
