// A box source against the simulated device: polling and listing states, the listing's reply
// rules, deletes and restores on the device.

#include "boxsource.h"
#include "deviceidentity.h"
#include "recordinglist.h"
#include "seenstore.h"
#include "sourcefixture.h"
#include "tnperrors.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace SourceFixture;
using State = RecordingSource::State;

namespace {

const QString kHost = QStringLiteral("127.0.3.10");
const QString kDeviceId = QStringLiteral("a1b2c3d40310");
const QString kOtherId = QStringLiteral("0123456789ab");

// Play ids follow the folder names: rec-a is 1, ..., rec-g is 7.
const QList<Recording> kDrive = {
        {"rec-a", "News", "Monday", R"("event_id":501)"},
        {"rec-b", "News", "Tuesday", R"("event_id":502)"},
        {"rec-c", "News", "Wednesday", {}},
        {"rec-d", "Movie", "Big Film", {}},
        {"rec-e", "Show", "Pilot", R"("duration":3600)"},
        {"rec-f", "Show", "Second", {}},
        {"rec-g", "Show", "Third", {}},
};

// Ids in list order, so comparing two results also catches rows that moved.
QList<uint> playIds(const BoxSource &box)
{
    QList<uint> ids;
    for (const RecordingInfo &r : box.recordings())
        ids.append(r.playId);
    return ids;
}

// Gives false for a basename that is not listed as well, so a false result alone does not show
// that the recording is there.
bool isNew(const BoxSource &box, const QString &basename)
{
    for (const RecordingInfo &r : box.recordings()) {
        if (r.driveBasename == basename)
            return r.isNew;
    }
    return false;
}

// Listings the box started (each shows as Loading) have all been applied, and no operation runs.
bool settled(const BoxSource &box, const StateTrail &trail, const QSignalSpy &listed)
{
    // The trail and the spy must both be created before the listings they count. With one Loading
    // in the trail and no refreshFinished yet, the counts are 1 and 0 and the box is not settled.
    const auto loads = std::count(trail.states().cbegin(), trail.states().cend(), State::Loading);
    return !box.isListing() && !box.isOpBusy() && listed.size() == loads;
}

// (basename, play id) of every row, in order.
QList<QPair<QString, uint>> shown(const QList<RecordingInfo> &list)
{
    // Pairing the name with the id catches an id that now belongs to another folder, which a list
    // of ids would miss.
    QList<QPair<QString, uint>> out;
    for (const RecordingInfo &r : list)
        out.append({r.driveBasename, r.playId});
    return out;
}

const QString kStale = QStringLiteral(
        "Den's recording list couldn't be checked, so nothing was changed. Check that it is "
        "switched on and on this network, press Retry on its tab, then try again.");
const QString kChanged = QStringLiteral("Den's recordings changed; look again and retry.");
// The sentence for a box that did not answer; the transport's own text goes to the log.
const QString kNoAnswer = QStringLiteral(
        "Den didn't answer. Check that it is switched on and on this network, then try again.");
const QString kRestoreChanged = QStringLiteral(
        "Den's recordings changed, so this couldn't be undone from here. The recording is still "
        "in the box's Deleted list.");

// Makes the box's list stale: one listing that the device answers with NOT_READY.
bool makeStale(BoxSource &box, SimProcess &sim, const QString &host)
{
    if (!sim.setFaults(host, {{"fail", QJsonObject{{"DVR_LIST", "NOT_READY"}}}}))
        return false;
    QSignalSpy listed(&box, &RecordingSource::refreshFinished);
    box.refresh();
    const bool failed = listed.wait(5000) && !listed.at(0).at(0).toBool();
    return sim.clearFaults(host) && failed && box.isListStale();
}

// The "then" actions shared by the delete and restore tables: "renumber" {"by", "set"} gives
// the device new play ids (and a new instance) after the box listed; "stale" makes the box's
// list stale first. Returns the instance the device lists now (0: unchanged).
quint32 applyThen(const QJsonObject &then, BoxSource &box, SimProcess &sim, const QString &host,
                  bool *ok)
{
    *ok = true;
    if (then.value("stale").toBool())
        *ok = makeStale(box, sim, host);
    if (!then.contains("renumber"))
        return 0;
    const QJsonObject r = then.value("renumber").toObject();
    const quint32 instance = sim.renumber(host, r.value("by").toInt(), r.value("set").toObject());
    *ok = *ok && instance != 0;
    return instance;
}

// Builds a reply without a device. The announced length p4 is given apart from the payload, so a
// row can announce 20 bytes and deliver none, and the 9 in p1 is what listReplies() expects back
// as the instance.
TnpReply listReply(quint32 p4, const QByteArray &payload)
{
    TnpReply reply;
    reply.header.p4 = p4;
    reply.header.p3 = p4;
    reply.header.p1 = 9;
    reply.payload = payload;
    return reply;
}

} // namespace

struct RemoveCase;

class TestBoxSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pollingStates_data();
    void pollingStates();
    void notSharedStaysWhilePingsComeAndGo();
    void onePingOutAtATime();
    void destroyedWhileAListingIsHeld();
    void deviceIdFromReply_data();
    void deviceIdFromReply();
    void listReplies_data();
    void listReplies();
    void driveBasenames_data();
    void driveBasenames();

    void removeRows_data();
    void removeRows();
    void removeStillRecording_data();
    void removeStillRecording();
    void removeNewerGeneration_data();
    void removeNewerGeneration();
    void removeRenumbered_data();
    void removeRenumbered();
    void removeFromStaleList_data();
    void removeFromStaleList();
    void removeCutShort_data();
    void removeCutShort();
    void removeAfterARefusedOne_data();
    void removeAfterARefusedOne();
    void busyBoxRefusesAndPostponesRefresh();
    void removeQueuedBehindListing();
    void restoreTable_data();
    void restoreTable();

    void newMarks();
    void positions_data();
    void positions();

private:
    std::unique_ptr<BoxSource> listedBox(const BoxTiming &timing = manualTiming(),
                                         bool polling = false);
    void checkRemove(const RemoveCase &c);

    // Members are destroyed in reverse order, so the simulator goes before the drive folder it
    // serves.
    QTemporaryDir m_drive;
    QTemporaryDir m_state;
    SimProcess m_sim;
    // Boxes keep a pointer to this. They are locals of the tests, so it outlives them.
    DeviceIdentity m_identity;
};

void TestBoxSource::initTestCase()
{
    QVERIFY(writeDrive(m_drive.path(), kDrive));
    QVERIFY2(m_sim.start(QJsonObject{
                     {"devices", QJsonArray{deviceConfig(kHost, kDeviceId, m_drive.path(), "Den")}}}),
             qPrintable(m_sim.errorString()));
}

void TestBoxSource::init()
{
    // Tests leave faults, overrides and deleted recordings behind on the device. Without this
    // reset the next row would list a different drive and see the old failures.
    QVERIFY(m_sim.reset());
}

// Returns a box that has its first listing, or null when that listing fails or takes over five
// seconds. QVERIFY cannot be used in a function that returns a value, so each caller has to check
// the pointer itself.
std::unique_ptr<BoxSource> TestBoxSource::listedBox(const BoxTiming &timing, bool polling)
{
    auto box = std::make_unique<BoxSource>(kDeviceId, kHost, &m_identity);
    box->setDeviceId(kDeviceId);
    box->setName(QStringLiteral("Den"));
    box->setTiming(timing);
    // Created before the listing starts, so its result cannot be missed.
    QSignalSpy listed(box.get(), &RecordingSource::refreshFinished);
    if (polling)
        box->startPolling();
    else
        box->refresh();
    // wait() just says that a signal came; the signal's first argument says whether the listing
    // succeeded.
    if (!listed.wait(5000) || !listed.at(0).at(0).toBool())
        return nullptr;
    return box;
}

// ---- polling and listing ----

void TestBoxSource::pollingStates_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("restartAs"); // the device restarted at once with this id
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<QList<State>>("states");
    QTest::addColumn<int>("listings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("deleteError"); // of deleting rec-a afterwards; empty: it goes
    QTest::addColumn<QString>("playError"); // why a stream or position may not use the ids

    const QList<State> failedTwice{State::Loading, State::Offline, State::Ready,
                                   State::Loading, State::Offline, State::Ready};
    const QList<State> unreadableTwice{State::Loading, State::Ready, State::Loading, State::Ready};
    const QString unreadable = QStringLiteral("The recording list from 127.0.3.10 couldn't be read.");
    const QString unchecked = QStringLiteral(
            "Den's recording list couldn't be checked. Try again in a moment.");
    const QString other = QStringLiteral("Another Orvane is at 127.0.3.10 now.");
    const QString gone = QStringLiteral("That recording is no longer on Den.");
    // Another device: unconfirmed and listed once, then Offline for as long as it answers.
    const QList<State> otherOnce{State::Loading, State::Offline};
    QTest::newRow("one lost ping changes nothing")
            << QJsonObject{{"drop_pings", 1}} << QString() << false << QList<State>{} << 0
            << QString() << QString() << QString();
    QTest::newRow("two lost pings: offline, then ready and listed again")
            << QJsonObject{{"drop_pings", 2}} << QString() << false
            << QList<State>{State::Offline, State::Ready, State::Loading, State::Ready} << 1
            << QString() << QString() << QString();
    // After a failed listing the next answer lists again, once; while that fails too the box
    // shows its old list with the error, and refuses deletes.
    QTest::newRow("listing times out: listed again at the next answer")
            << QJsonObject{{"silent", QJsonArray{"DVR_LIST"}}} << QString() << true << failedTwice
            << 2 << kNoAnswer << kStale << unchecked;
    QTest::newRow("another device answers a listing and the pings after it")
            << QJsonObject{{"other_device_id", kOtherId}} << QString() << true << otherOnce << 1
            << other << gone << other;
    // A tuner replaced at the same address answers every ping: only its id tells.
    QTest::newRow("device restarted at once with another id")
            << QJsonObject() << kOtherId << false << otherOnce << 1 << other << gone << other;
    QTest::newRow("device restarted with its own id changes nothing")
            << QJsonObject() << kDeviceId << false << QList<State>{} << 0 << QString() << QString()
            << QString();
    // A device that answers with a list that cannot be read is still there.
    QTest::newRow("a list that does not inflate: ready with the old list")
            << QJsonObject{{"corrupt_zlib", QJsonArray{"DVR_LIST"}}} << QString() << true
            << unreadableTwice << 2 << unreadable << kStale << unchecked;
    QTest::newRow("a list that is not JSON: ready with the old list")
            << QJsonObject{{"list_raw", R"([{"play_id":1},)"}} << QString() << true
            << unreadableTwice << 2 << unreadable << kStale << unchecked;
    QTest::newRow("other result code")
            << QJsonObject{{"fail", QJsonObject{{"DVR_LIST", "BUSY"}}}} << QString() << true
            << failedTwice << 2
            << QStringLiteral("Remote device is serving the maximum number of clients") << kStale
            << unchecked;
}

void TestBoxSource::pollingStates()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, restartAs);
    QFETCH(bool, refresh);
    QFETCH(QList<State>, states);
    QFETCH(int, listings);
    QFETCH(QString, error);
    QFETCH(QString, deleteError);
    QFETCH(QString, playError);

    std::unique_ptr<BoxSource> box = listedBox(fastTiming(), true);
    QVERIFY(box);
    QCOMPARE(box->state(), State::Ready);
    const QList<uint> before = playIds(*box);
    QCOMPARE(before.size(), kDrive.size());
    const quint32 instance = box->instance();

    StateTrail trail(box.get());
    QSignalSpy finished(box.get(), &RecordingSource::refreshFinished);
    const int since = m_sim.requestCount();
    QVERIFY(m_sim.setFaults(kHost, faults));
    if (!restartAs.isEmpty()) {
        const QJsonObject reply = m_sim.command({{"cmd", "restart"},
                                                 {"device", kHost},
                                                 {"set", QJsonObject{{"device_id", restartAs}}}});
        QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    }
    if (refresh)
        box->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(trail.states(), states, 10000);
    // And nothing more happens while the box goes on polling: its states follow its pings.
    const int pings = pingCount(m_sim, kHost);
    QTRY_VERIFY_WITH_TIMEOUT(pingCount(m_sim, kHost) >= pings + 6, 10000);
    QCOMPARE(trail.states(), states);

    QCOMPARE(tcpRequests(m_sim, kHost, 1, since).size(), listings);
    QCOMPARE(box->lastError(), error);
    if (!error.isEmpty()) {
        QCOMPARE(finished.size(), listings);
        for (const QList<QVariant> &args : std::as_const(finished)) {
            QCOMPARE(args.at(0).toBool(), false);
            QCOMPARE(args.at(1).toString(), error);
        }
    }
    // A failed listing keeps what was shown, and the remembered id never changes.
    QCOMPARE(playIds(*box), before);
    QCOMPARE(box->instance(), instance);
    QCOMPARE(box->deviceId(), kDeviceId);
    // Streams and position reports are refused on a list its device did not confirm, as
    // deletes are; a refused position changes no row.
    QCOMPARE(box->unconfirmedMessage(), playError);
    const int positionBefore = box->recordings().at(4).position;
    box->updatePosition(before.at(4), 1200, false);
    QCOMPARE(box->recordings().at(4).position == 1200, playError.isEmpty());
    if (!playError.isEmpty())
        QCOMPARE(box->recordings().at(4).position, positionBefore);
    else
        box->updatePosition(before.at(4), positionBefore, false);

    // A delete goes to the device only while its own list is the one on screen.
    QSignalSpy removed(box.get(), &BoxSource::removeFinished);
    const int beforeDelete = m_sim.requestCount();
    box->remove({1}, QFuture<void>());
    QVERIFY(removed.size() == 1 || removed.wait(5000));
    QCOMPARE(removed.at(0).at(2).toString(), deleteError);
    QCOMPARE(removed.at(0).at(0).value<QList<RemovedRecording>>().size(),
             deleteError.isEmpty() ? 1 : 0);
    QCOMPARE(tcpRequests(m_sim, kHost, 5, beforeDelete).size(), deleteError.isEmpty() ? 1 : 0);
    if (deleteError.isEmpty())
        return;

    // Once the box's own device lists again, deletes go out. A device that comes back under
    // the box's id is listed at its first answer.
    finished.clear();
    if (restartAs.isEmpty()) {
        QVERIFY(m_sim.clearFaults(kHost));
        box->refresh();
    } else {
        QVERIFY(m_sim.reset(kHost));
    }
    QTRY_VERIFY(finished.size() == 1 && box->state() == State::Ready);
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(box->unconfirmedMessage(), QString());
    box->remove({1}, QFuture<void>());
    QVERIFY(removed.wait(5000));
    QCOMPARE(removed.at(1).at(2).toString(), QString());
    QCOMPARE(removed.at(1).at(0).value<QList<RemovedRecording>>().size(), 1);
}

// A box that goes (the program ends, the user removes it) while its device sits on a listing
// does not wait for the answer: the listing only reads, and its late answer is dropped.
void TestBoxSource::onePingOutAtATime()
{
    // A ping asked for after the last one ended but before its outcome was taken in waits for
    // that outcome: a second ping then would drop the first one's outcome, and a device that
    // stopped answering would be counted one failure short.
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    const int pings = pingCount(m_sim, kHost);
    box->pingNow();
    QThreadPool::globalInstance()->waitForDone(); // answered; the outcome is still posted
    QVERIFY(box->isPinging());
    box->pingNow();
    QTRY_VERIFY(!box->isPinging());
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(pingCount(m_sim, kHost), pings + 1);
}

// A box that goes (the program ends, the user removes it) while its device sits on a listing
// does not wait for the answer: the listing only reads, and its late answer is dropped.
void TestBoxSource::destroyedWhileAListingIsHeld()
{
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    BoxTiming patient = manualTiming();
    // Longer than the device's eight-second stall, so the request cannot end by its own timeout
    // and hide a box that waits.
    patient.requestTimeoutMs = 60000;
    box->setTiming(patient);
    QVERIFY(m_sim.setFaults(kHost, QJsonObject{{"stall_ms", QJsonObject{{"DVR_LIST", 8000}}}}));
    const int since = m_sim.requestCount();
    box->refresh();
    // The box must be destroyed with the request already at the device. Destroying it earlier
    // would test a listing that was never sent.
    QTRY_COMPARE(tcpRequests(m_sim, kHost, 1, since).size(), 1);

    box.reset();
    // Had the box waited, the device's late answer would be in by now.
    const QList<QJsonObject> replies = m_sim.requestsSince(since, QStringLiteral("tnp-reply"));
    // A destructor that waited would return after about eight seconds, with the reply to request 1
    // in the log.
    QVERIFY(std::none_of(replies.begin(), replies.end(),
                         [](const QJsonObject &r) { return r.value("api").toInt() == 1; }));
}

void TestBoxSource::notSharedStaysWhilePingsComeAndGo()
{
    std::unique_ptr<BoxSource> box = listedBox(fastTiming(), true);
    QVERIFY(box);
    StateTrail trail(box.get());
    QVERIFY(m_sim.setFaults(kHost, {{"not_shared", true}}));
    box->refresh();
    QTRY_COMPARE(box->state(), State::NotShared);
    QCOMPARE(box->lastError(), QStringLiteral("Requested drive is not shared"));

    // Three lost pings and answers again: still not shared, nothing listed.
    const int since = m_sim.requestCount();
    QVERIFY(m_sim.setFaults(kHost, {{"drop_pings", 3}}));
    QTRY_VERIFY_WITH_TIMEOUT(
            pingCount(m_sim, kHost) > 0
                    && m_sim.state(kHost).value("faults").toObject().value("drop_pings").isUndefined(),
            10000);
    const int pings = pingCount(m_sim, kHost);
    QTRY_VERIFY_WITH_TIMEOUT(pingCount(m_sim, kHost) >= pings + 4, 10000);
    QCOMPARE(trail.states(), (QList<State>{State::Loading, State::NotShared}));
    QCOMPARE(tcpRequests(m_sim, kHost, 1, since).size(), 0);
    QCOMPARE(box->recordings().size(), kDrive.size());

    // Only a listing that succeeds leaves the state.
    QVERIFY(m_sim.setFaults(kHost, {{"not_shared", QJsonValue()}}));
    box->refresh();
    QTRY_COMPARE(box->state(), State::Ready);
    QCOMPARE(box->lastError(), QString());
}

void TestBoxSource::deviceIdFromReply_data()
{
    QTest::addColumn<QString>("replyId");
    // An empty value means the id is refused and the box stays without one.
    QTest::addColumn<QString>("adopted");
    QTest::newRow("twelve lowercase digits") << kDeviceId << kDeviceId;
    QTest::newRow("capital letters") << QStringLiteral("A1B2C3D40310") << QString();
    QTest::newRow("eleven digits") << QStringLiteral("a1b2c3d4031") << QString();
    // Well formed, but it is the id this program sends in its own requests, so it cannot name the
    // device.
    QTest::newRow("our own requester id") << QStringLiteral("9b1d4c7e2a58") << QString();
}

void TestBoxSource::deviceIdFromReply()
{
    QFETCH(QString, replyId);
    QFETCH(QString, adopted);
    QVERIFY(m_sim.update(kHost, {{"device_id", replyId}}));
    // No device id is set, unlike in listedBox(), so the box has to learn it from the reply.
    BoxSource box(QStringLiteral("ip-") + kHost, kHost, &m_identity);
    box.setTiming(manualTiming());
    QSignalSpy config(&box, &BoxSource::configChanged);
    QSignalSpy finished(&box, &RecordingSource::refreshFinished);
    box.refresh();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), true); // listed either way
    QCOMPARE(box.recordings().size(), kDrive.size());
    QCOMPARE(box.deviceId(), adopted);
    // Adopting an id is a change of the box's configuration and is signalled once; a refused id
    // signals nothing.
    QCOMPARE(config.size(), adopted.isEmpty() ? 0 : 1);
    // The key stays as it was constructed even after the real id is known, so whatever refers to
    // the box by key still finds it.
    QCOMPARE(box.key(), QStringLiteral("ip-") + kHost);
}

void TestBoxSource::listReplies_data()
{
    QTest::addColumn<quint32>("p4");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");

    const QString unreadable = QStringLiteral("The recording list from 127.0.3.10 couldn't be read.");
    const QString tooLarge = QStringLiteral(
            "The recording list from 127.0.3.10 is too large to read.");
    QByteArray many = "[";
    for (qsizetype i = 0; i <= kMaxListEntries; ++i)
        many += "{\"play_id\":7},";
    many.back() = ']';
    QTest::newRow("no payload at all: nothing listed")
            << 0u << QByteArray() << true << 0 << QString();
    QTest::newRow("an empty array") << 3u << QByteArray("[]") << true << 0 << QString();
    QTest::newRow("an object holding the list")
            << 40u << QByteArray(R"({"recordings":[{"play_id":1},{"play_id":2}]})") << true << 2
            << QString();
    QTest::newRow("a count and no recordings")
            << 11u << QByteArray(R"({"count":0})") << true << 0 << QString();
    QTest::newRow("payload sent but nothing came of it (did not inflate)")
            << 20u << QByteArray() << false << 0 << unreadable;
    QTest::newRow("broken JSON") << 12u << QByteArray(R"([{"play_id")") << false << 0 << unreadable;
    QTest::newRow("a bare number") << 3u << QByteArray("42") << false << 0 << unreadable;
    QTest::newRow("more entries than a list may have")
            << quint32(many.size()) << many << false << 0 << tooLarge;
}

void TestBoxSource::listReplies()
{
    QFETCH(quint32, p4);
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(int, count);
    QFETCH(QString, error);
    // Works on a reply in memory, so these rows need no device and no box.
    const BoxListResult result = boxListFromReply(kHost, listReply(p4, payload),
                                                  m_identity.requesterId());
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.recordings.size(), count);
    QCOMPARE(result.error, error);
    // A list that could not be read comes from a device that answered.
    QCOMPARE(result.readFailed, !ok);
    if (ok) {
        // The instance comes from p1, which listReply() sets to 9.
        QCOMPARE(result.instance, 9u);
    } else {
        // The device itself reported no failure, so the code stays 0 and the error text is the
        // sole sign of what went wrong.
        QCOMPARE(result.code, 0u);
    }
}

void TestBoxSource::driveBasenames_data()
{
    QTest::addColumn<QString>("drivePath");
    QTest::addColumn<QString>("basename");
    QTest::newRow("plain folder name")
            << QStringLiteral("/media/x/Show_2024") << QStringLiteral("Show_2024");
    QTest::newRow("trailing slash") << QStringLiteral("/media/x/") << QString();
    QTest::newRow("dot") << QStringLiteral("/media/x/.") << QString();
    QTest::newRow("dot dot") << QStringLiteral("/media/x/..") << QString();
    QTest::newRow("bare dot dot") << QStringLiteral("..") << QString();
    QTest::newRow("backslash") << QStringLiteral("/media/x/..\\..\\evil") << QString();
    QTest::newRow("drive letter") << QStringLiteral("/media/x/C:evil") << QString();
    QTest::newRow("NUL") << QStringLiteral("/media/x/ok") + QChar(0) + QStringLiteral("evil")
                         << QString();
    QTest::newRow("dots inside a name") << QStringLiteral("/media/x/a..b") << QStringLiteral("a..b");
}

void TestBoxSource::driveBasenames()
{
    QFETCH(QString, drivePath);
    QFETCH(QString, basename);
    // Must come before listedBox(), since the box learns the path from its first listing.
    QVERIFY(m_sim.overrideRecording(kHost, "rec-a", {{"drive_path", drivePath}}));
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    // A recording with a refused name is still listed under its id; it merely has no basename.
    QCOMPARE(box->recordings().at(0).playId, 1u);
    QCOMPARE(box->recordings().at(0).driveBasename, basename);
    QCOMPARE(box->recordings().at(1).driveBasename, QStringLiteral("rec-b"));
    // Looking up an empty basename gives 0, no id, even though a row with an empty basename is in
    // the list.
    QCOMPARE(box->playIdForBasename(basename), basename.isEmpty() ? 0u : 1u);
}

// ---- delete and restore ----

// One delete of `ids` from a listed box, and what it must come to. The device may be changed
// before the listing (`before`), after it behind the box's back (`after`, `hide`: folders gone,
// `bump`: its list moves on by that many generations, `renumber` {"by", "set"}: new play ids and
// a new instance), and answer with `faults`; `stale` makes the box's list stale first. `again`
// is a second delete asked for as soon as the first has reported, and `againError` its error.
struct RemoveCase
{
    QJsonObject before;
    QJsonObject after;
    QStringList hide;
    int bump = 0;
    bool stale = false;
    QJsonObject renumber;
    QJsonObject faults;
    QList<uint> ids;
    QList<int> removedRows;
    int skipped = 0;
    QString error;
    QList<int> apis; // TCP requests sent, in order, until all is done
    QList<uint> again;
    QString againError;
};

namespace {

// The columns every table of chosen ids has: the ids, the rows removed, the error the user reads
// and the requests the device saw.
RemoveCase fetchedRemoveCase()
{
    RemoveCase c;
    QFETCH(QList<uint>, ids);
    QFETCH(QList<int>, removedRows);
    QFETCH(QString, error);
    QFETCH(QList<int>, apis);
    c.ids = ids;
    c.removedRows = removedRows;
    c.error = error;
    c.apis = apis;
    return c;
}

} // namespace

void TestBoxSource::removeRows_data()
{
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");

    const QString gone = QStringLiteral("That recording is no longer on Den.");
    QTest::newRow("one") << QJsonObject() << QList<uint>{5} << QList<int>{4} << QString()
                         << QList<int>{5};
    QTest::newRow("rows 2 and 5 of 7") << QJsonObject() << QList<uint>{6, 3} << QList<int>{2, 5}
                                       << QString() << QList<int>{5, 5};
    QTest::newRow("not listed") << QJsonObject() << QList<uint>{99} << QList<int>{} << gone
                                << QList<int>{};
    // Two rows with one id: one request; both rows leave, and a listing shows what is left.
    QTest::newRow("duplicate ids")
            << QJsonObject{{"rec-b", QJsonObject{{"play_id", 1}}}} << QList<uint>{1}
            << QList<int>{0, 1} << QString() << QList<int>{5, 1};
    // Ids outside 1..4294967295 would wrap onto other recordings' ids.
    QTest::newRow("an id of 2^32+1 is no id, not 1")
            << QJsonObject{{"rec-b", QJsonObject{{"play_id", 4294967297.0}}}} << QList<uint>{1}
            << QList<int>{0} << QString() << QList<int>{5};
    QTest::newRow("an id of -7 is no id, not 4294967289")
            << QJsonObject{{"rec-c", QJsonObject{{"play_id", -7}}}} << QList<uint>{0, 4294967289u}
            << QList<int>{} << gone << QList<int>{};
}

void TestBoxSource::removeRows()
{
    RemoveCase c = fetchedRemoveCase();
    QFETCH(QJsonObject, before);
    c.before = before;
    checkRemove(c);
}

// A recording the device is still recording stays; the box knows it from its list or hears it
// from the device.
void TestBoxSource::removeStillRecording_data()
{
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");

    const QJsonObject recordingA{{"rec-a", QJsonObject{{"recording", true}}}};
    QTest::newRow("all still recording")
            << recordingA << QJsonObject() << QList<uint>{1} << QList<int>{} << 1
            << QStringLiteral("Stop the recording on the box first.") << QList<int>{};
    QTest::newRow("one of two still recording") << recordingA << QJsonObject() << QList<uint>{1, 2}
                                                << QList<int>{1} << 1 << QString() << QList<int>{5};
    QTest::newRow("device refuses the second with code 24")
            << QJsonObject() << QJsonObject{{"rec-b", QJsonObject{{"recording", true}}}}
            << QList<uint>{1, 2, 3} << QList<int>{0} << 0
            << QStringLiteral("Recording is still active") << QList<int>{5, 5};
}

void TestBoxSource::removeStillRecording()
{
    RemoveCase c = fetchedRemoveCase();
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, after);
    QFETCH(int, skipped);
    c.before = before;
    c.after = after;
    c.skipped = skipped;
    checkRemove(c);
}

// A batch that met a newer generation lists the box again when it ends, and goes on only with
// ids that still name the recordings chosen.
void TestBoxSource::removeNewerGeneration_data()
{
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<int>("bump");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");

    const QString gone = QStringLiteral("That recording is no longer on Den.");
    QTest::newRow("stale instance once: re-list and repeat")
            << QJsonObject() << 5 << QJsonObject() << QList<uint>{1, 2} << QList<int>{0, 1}
            << QString() << QList<int>{5, 1, 5, 5, 1};
    QTest::newRow("stale instance twice")
            << QJsonObject() << 0 << QJsonObject{{"stale_instance", 2}} << QList<uint>{1}
            << QList<int>{} << QStringLiteral("Request is based on stale data")
            << QList<int>{5, 1, 5, 1};
    QTest::newRow("another device answers the re-list")
            << QJsonObject() << 5 << QJsonObject{{"other_device_id", kOtherId}} << QList<uint>{1}
            << QList<int>{} << gone << QList<int>{5, 1, 1};
    QTest::newRow("the re-list names another recording under the id")
            << QJsonObject{{"rec-a", QJsonObject{{"drive_path", "/media/drive/recordings/rec-z"}}}}
            << 5 << QJsonObject() << QList<uint>{1} << QList<int>{} << kChanged
            << QList<int>{5, 1, 1};
    QTest::newRow("a later id no longer names its recording")
            << QJsonObject{{"rec-b", QJsonObject{{"drive_path", "/media/drive/recordings/rec-z"}}}}
            << 5 << QJsonObject() << QList<uint>{1, 2} << QList<int>{0} << kChanged
            << QList<int>{5, 1, 5, 1};
    QTest::newRow("the re-list fails")
            << QJsonObject() << 5 << QJsonObject{{"fail", QJsonObject{{"DVR_LIST", "NOT_READY"}}}}
            << QList<uint>{1} << QList<int>{}
            << QStringLiteral("Remote device is loading the play database") << QList<int>{5, 1};
    // A reply without a device id proves nothing: the basenames decide.
    QTest::newRow("an empty reply id with a generation change")
            << QJsonObject() << 5 << QJsonObject{{"blank_reply_id", true}} << QList<uint>{1}
            << QList<int>{0} << QString() << QList<int>{5, 1, 5, 1};
}

void TestBoxSource::removeNewerGeneration()
{
    RemoveCase c = fetchedRemoveCase();
    QFETCH(QJsonObject, after);
    QFETCH(int, bump);
    QFETCH(QJsonObject, faults);
    c.after = after;
    c.bump = bump;
    c.faults = faults;
    checkRemove(c);
}

// A device that renumbered: the delete follows the chosen recording's basename, and never goes
// to the recording that took its old id.
void TestBoxSource::removeRenumbered_data()
{
    QTest::addColumn<QJsonObject>("renumber");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");

    const QJsonObject byTen{{"by", 10}};
    QTest::newRow("renumbered: the chosen recording under a new id, its old id another's")
            << QJsonObject{{"set", QJsonObject{{"rec-a", 11}, {"rec-b", 1}}}} << QJsonObject()
            << QStringList() << QList<uint>{1} << QList<int>{0} << QString()
            << QList<int>{5, 1, 5, 1};
    QTest::newRow("renumbered: every id moved on")
            << byTen << QJsonObject() << QStringList() << QList<uint>{6, 3} << QList<int>{2, 5}
            << QString() << QList<int>{5, 1, 5, 5, 1};
    QTest::newRow("renumbered: the chosen basename gone")
            << byTen << QJsonObject() << QStringList{"rec-a"} << QList<uint>{1} << QList<int>{}
            << kChanged << QList<int>{5, 1, 1};
    QTest::newRow("renumbered: two recordings list the chosen basename")
            << byTen
            << QJsonObject{{"rec-b", QJsonObject{{"drive_path", "/media/drive/recordings/rec-a"}}}}
            << QStringList() << QList<uint>{1} << QList<int>{} << kChanged << QList<int>{5, 1, 1};
}

void TestBoxSource::removeRenumbered()
{
    RemoveCase c = fetchedRemoveCase();
    QFETCH(QJsonObject, renumber);
    QFETCH(QJsonObject, after);
    QFETCH(QStringList, hide);
    c.renumber = renumber;
    c.after = after;
    c.hide = hide;
    checkRemove(c);
}

// A list the last listing did not confirm: the box lists first and goes on.
void TestBoxSource::removeFromStaleList_data()
{
    QTest::addColumn<QJsonObject>("renumber");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");

    QTest::newRow("stale list: listed first, then deleted")
            << QJsonObject() << QJsonObject() << QList<uint>{6, 3} << QList<int>{2, 5} << QString()
            << QList<int>{1, 5, 5};
    QTest::newRow("stale list of a renumbered device: the new ids are sent")
            << QJsonObject{{"set", QJsonObject{{"rec-a", 2}, {"rec-b", 1}}}} << QJsonObject()
            << QList<uint>{1} << QList<int>{0} << QString() << QList<int>{1, 5};
    QTest::newRow("stale list and the listing fails again: nothing sent")
            << QJsonObject() << QJsonObject{{"fail", QJsonObject{{"DVR_LIST", "NOT_READY"}}}}
            << QList<uint>{1} << QList<int>{} << kStale << QList<int>{1};
}

void TestBoxSource::removeFromStaleList()
{
    RemoveCase c = fetchedRemoveCase();
    QFETCH(QJsonObject, renumber);
    QFETCH(QJsonObject, faults);
    c.stale = true;
    c.renumber = renumber;
    c.faults = faults;
    checkRemove(c);
}

// A batch cut short: the device stops answering, or a recording is gone from it mid-batch.
void TestBoxSource::removeCutShort_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");

    QTest::newRow("transport failure")
            << QJsonObject{{"offline", true}} << QStringList() << QList<uint>{1, 2} << QList<int>{}
            << kNoAnswer << QList<int>{5};
    QTest::newRow("not found mid-batch: the rest stays, the box lists again")
            << QJsonObject() << QStringList{"rec-b"} << QList<uint>{1, 2, 3} << QList<int>{0}
            << QStringLiteral("That recording is no longer on Den.") << QList<int>{5, 5, 1};
}

void TestBoxSource::removeCutShort()
{
    RemoveCase c = fetchedRemoveCase();
    QFETCH(QJsonObject, faults);
    QFETCH(QStringList, hide);
    c.faults = faults;
    c.hide = hide;
    checkRemove(c);
}

// The second delete's ids come from the list on screen; they go out only with the instance of
// the list they are checked against.
void TestBoxSource::removeAfterARefusedOne_data()
{
    QTest::addColumn<QList<uint>>("again");
    QTest::addColumn<QString>("againError");
    QTest::addColumn<QList<int>>("apis");

    QTest::newRow("a second remove after a refused re-listed one: renamed since, not sent")
            << QList<uint>{2} << kChanged << QList<int>{5, 1, 1};
    QTest::newRow("a second remove after a refused re-listed one: sent with the fresh instance")
            << QList<uint>{3} << QString() << QList<int>{5, 1, 1, 5};
}

void TestBoxSource::removeAfterARefusedOne()
{
    RemoveCase c;
    QFETCH(QList<uint>, again);
    QFETCH(QString, againError);
    QFETCH(QList<int>, apis);
    // The first delete is refused: the re-list shows rec-a and rec-b renamed.
    c.after = QJsonObject{{"rec-a", QJsonObject{{"drive_path", "/media/drive/recordings/rec-y"}}},
                          {"rec-b", QJsonObject{{"drive_path", "/media/drive/recordings/rec-z"}}}};
    c.bump = 5;
    c.ids = {1};
    c.error = kChanged;
    c.again = again;
    c.againError = againError;
    c.apis = apis;
    checkRemove(c);
}

void TestBoxSource::checkRemove(const RemoveCase &c)
{
    for (auto it = c.before.begin(); it != c.before.end(); ++it)
        QVERIFY(m_sim.overrideRecording(kHost, it.key(), it.value().toObject()));
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    const QList<RecordingInfo> listed = box->recordings();
    const quint32 listedInstance = box->instance();
    for (auto it = c.after.begin(); it != c.after.end(); ++it)
        QVERIFY(m_sim.overrideRecording(kHost, it.key(), it.value().toObject()));
    QDir drive(m_drive.path());
    for (const QString &name : c.hide)
        QVERIFY(drive.rename(name, QLatin1Char('.') + name));
    auto unhide = qScopeGuard([&] {
        for (const QString &name : c.hide)
            drive.rename(QLatin1Char('.') + name, name);
    });
    quint32 fresh = c.bump ? m_sim.bumpInstance(kHost, c.bump) : box->instance();
    QJsonObject then;
    if (c.stale)
        then.insert("stale", true);
    if (!c.renumber.isEmpty())
        then.insert("renumber", c.renumber);
    bool thenOk = false;
    const quint32 renumbered = applyThen(then, *box, m_sim, kHost, &thenOk);
    QVERIFY(thenOk);
    if (renumbered)
        fresh = renumbered;
    QVERIFY(m_sim.setFaults(kHost, c.faults));

    StateTrail trail(box.get());
    QSignalSpy listings(box.get(), &RecordingSource::refreshFinished);
    QSignalSpy finished(box.get(), &BoxSource::removeFinished);
    QSignalSpy removedSignals(box.get(), &RecordingSource::recordingRemoved);
    bool goneWhenSignalled = true;
    QMetaObject::Connection watch = connect(
            box.get(), &RecordingSource::recordingRemoved, this, [&](int row) {
                for (const RecordingInfo &r : box->recordings())
                    goneWhenSignalled = goneWhenSignalled
                            && r.driveBasename != listed.at(row).driveBasename;
            });
    const int since = m_sim.requestCount();
    box->remove(c.ids, QFuture<void>());
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    disconnect(watch);
    const int removedSignalCount = int(removedSignals.size());

    if (!c.again.isEmpty()) {
        box->remove(c.again, QFuture<void>());
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(2).toString(), c.againError);
    }
    QTRY_VERIFY(settled(*box, trail, listings));
    QCOMPARE(finished.size(), c.again.isEmpty() ? 1 : 2);

    const auto removed = finished.at(0).at(0).value<QList<RemovedRecording>>();
    QList<int> rows;
    for (const RemovedRecording &item : removed) {
        rows.append(item.row);
        QCOMPARE(item.recording.driveBasename, listed.at(item.row).driveBasename);
        if (!renumbered)
            QCOMPARE(item.recording.playId, listed.at(item.row).playId);
        QCOMPARE(item.trashPath, QString());
    }
    QCOMPARE(rows, c.removedRows);
    QCOMPARE(finished.at(0).at(1).toInt(), c.skipped);
    QCOMPARE(finished.at(0).at(2).toString(), c.error);
    QCOMPARE(tcpApis(m_sim, kHost, since), c.apis);

    // Rows leave from the last to the first, each only after the list shows it.
    QCOMPARE(removedSignalCount, c.removedRows.size());
    for (int i = 0; i < removedSignalCount; ++i)
        QCOMPARE(removedSignals.at(i).at(0).toInt(), c.removedRows.at(c.removedRows.size() - 1 - i));
    QVERIFY(goneWhenSignalled);

    // The device deleted exactly the ids reported, each once.
    const QJsonObject state = m_sim.state(kHost);
    QHash<QString, uint> realIds;
    for (const QJsonValue &v : state.value("recordings").toArray())
        realIds.insert(v["basename"].toString(), uint(v["play_id"].toDouble()));
    QList<uint> onDevice;
    for (const QJsonValue &v : state.value("deleted").toArray())
        onDevice.append(realIds.value(v.toString()));
    QList<uint> deleted;
    for (const RemovedRecording &item : removed) {
        if (!deleted.contains(item.recording.playId))
            deleted.append(item.recording.playId);
    }
    if (!c.again.isEmpty()) {
        for (const RemovedRecording &item : finished.at(1).at(0).value<QList<RemovedRecording>>())
            deleted.append(item.recording.playId);
    }
    std::sort(onDevice.begin(), onDevice.end());
    std::sort(deleted.begin(), deleted.end());
    if (renumbered) {
        // Ids mean other recordings now: what was deleted is told by basename.
        QStringList onDeviceNames;
        for (const QJsonValue &v : state.value("deleted").toArray())
            onDeviceNames.append(v.toString());
        QStringList deletedNames;
        for (const RemovedRecording &item : removed)
            deletedNames.append(item.recording.driveBasename);
        onDeviceNames.sort();
        deletedNames.sort();
        QCOMPARE(onDeviceNames, deletedNames);
    } else {
        QCOMPARE(onDevice, deleted);
    }

    // Once a listing has been seen, every request carries its generation.
    bool relisted = false;
    for (const QJsonObject &request : tcpRequests(m_sim, kHost, -1, since)) {
        const int api = request.value("api").toInt();
        if (api == 1)
            relisted = true;
        else if (api == 5)
            QCOMPARE(word(request, 5), relisted || c.stale ? fresh : listedInstance);
    }
    if (c.apis.contains(1) && c.error.isEmpty())
        QCOMPARE(box->instance(), fresh);
    if (!removed.isEmpty()) {
        const QJsonObject first = tcpRequests(m_sim, kHost, 5, since).first();
        QCOMPARE(word(first, 1), 1u);
        QCOMPARE(word(first, 2), 1u);
    }

    // What the box shows in the end is what its device lists (or, when that listing failed,
    // what it showed, less what was deleted).
    QVERIFY(m_sim.clearFaults(kHost));
    const BoxListResult now = boxList(kHost, m_identity.requesterId(), 2500);
    QVERIFY(now.ok);
    QCOMPARE(shown(box->recordings()), shown(now.recordings));
}

void TestBoxSource::busyBoxRefusesAndPostponesRefresh()
{
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    QVERIFY(m_sim.setFaults(kHost, {{"stall_ms", QJsonObject{{"DVR_DELETE", 400}}}}));
    QSignalSpy removeSpy(box.get(), &BoxSource::removeFinished);
    QSignalSpy restoreSpy(box.get(), &BoxSource::restoreFinished);
    QSignalSpy listed(box.get(), &RecordingSource::refreshFinished);
    const int since = m_sim.requestCount();

    box->remove({1}, QFuture<void>());
    QVERIFY(box->isOpBusy());
    box->remove({2}, QFuture<void>());
    QCOMPARE(removeSpy.size(), 1);
    QCOMPARE(removeSpy.at(0).at(0).value<QList<RemovedRecording>>().size(), 0);
    QCOMPARE(removeSpy.at(0).at(2).toString(),
             QStringLiteral("Still working on the last delete. Try again in a moment."));
    box->restore({RemovedRecording{0, box->recordings().at(0), QString()}});
    QCOMPARE(restoreSpy.size(), 1);
    QCOMPARE(restoreSpy.at(0).at(0).toString(),
             QStringLiteral("Still working on the last delete. Try again in a moment."));

    // Two refreshes while the delete runs: one listing, right after it.
    box->refresh();
    box->refresh();
    QCOMPARE(box->state(), State::Ready);
    QTRY_COMPARE(removeSpy.size(), 2);
    QCOMPARE(removeSpy.at(1).at(0).value<QList<RemovedRecording>>().size(), 1);
    QTRY_COMPARE(listed.size(), 1);
    // The postponed refresh was that listing: once it is in, nothing is queued or running.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!box->isListing());
    QVERIFY(!box->isOpBusy());
    QCOMPARE(listed.size(), 1);
    QCOMPARE(tcpApis(m_sim, kHost, since), (QList<int>{5, 1}));
    QCOMPARE(box->recordings().size(), kDrive.size() - 1);
}

void TestBoxSource::removeQueuedBehindListing()
{
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    // Makes the instance the box knows outdated. A delete sent with it would get a stale answer
    // and extra requests.
    const quint32 fresh = m_sim.bumpInstance(kHost, 3);
    QVERIFY(m_sim.setFaults(kHost, {{"stall_ms", QJsonObject{{"DVR_LIST", 400}}}}));
    QSignalSpy removeSpy(box.get(), &BoxSource::removeFinished);
    const int since = m_sim.requestCount();

    box->refresh();
    QVERIFY(box->isListing());
    box->remove({4}, QFuture<void>());
    // The delete is accepted and waits for the listing: no result yet, but the box already counts
    // as busy.
    QCOMPARE(removeSpy.size(), 0);
    QVERIFY(box->isOpBusy());
    // A second one is refused while the first waits.
    box->remove({5}, QFuture<void>());
    // Again the refusal of the second call arrives first, so the queued delete's result is entry
    // 1.
    QCOMPARE(removeSpy.size(), 1);
    QTRY_COMPARE(removeSpy.size(), 2);
    QCOMPARE(removeSpy.at(1).at(2).toString(), QString());
    QCOMPARE(removeSpy.at(1).at(0).value<QList<RemovedRecording>>().size(), 1);
    QCOMPARE(tcpApis(m_sim, kHost, since), (QList<int>{1, 5}));
    // Sent with the generation of the listing it waited for; no stale answer, no re-list.
    QCOMPARE(word(tcpRequests(m_sim, kHost, 5, since).first(), 5), fresh);
    QCOMPARE(box->instance(), fresh);
}

void TestBoxSource::restoreTable_data()
{
    QTest::addColumn<QList<uint>>("deleteIds");
    QTest::addColumn<bool>("reversed"); // the items handed back in the opposite order
    QTest::addColumn<QStringList>("hide"); // folders that leave the drive before the restore
    QTest::addColumn<int>("bump");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QList<int>>("insertedRows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("apis");
    QTest::addColumn<int>("retry"); // items handed back for another try
    QTest::addColumn<QJsonObject>("then"); // after the delete, as in the delete table

    QTest::newRow("rows 2 and 5 come back where they were")
            << QList<uint>{3, 6} << false << QStringList() << 0 << QJsonObject() << QList<int>{2, 5}
            << QString() << QList<int>{5, 5} << 0 << QJsonObject();
    QTest::newRow("items out of order go in one after the other")
            << QList<uint>{3, 6} << true << QStringList() << 0 << QJsonObject() << QList<int>{5, 2}
            << QString() << QList<int>{5, 5} << 0 << QJsonObject();
    QTest::newRow("list two rows shorter: the item past the end goes to the end")
            << QList<uint>{6} << false << QStringList{"rec-a", "rec-b"} << 0 << QJsonObject()
            << QList<int>{4} << QString() << QList<int>{5} << 0 << QJsonObject();
    QTest::newRow("stale instance once")
            << QList<uint>{3} << false << QStringList() << 2 << QJsonObject() << QList<int>{2}
            << QString() << QList<int>{5, 1, 5, 1} << 0 << QJsonObject();
    QTest::newRow("gone from the Deleted list")
            << QList<uint>{3} << false << QStringList() << 0
            << QJsonObject{{"fail", QJsonObject{{"DVR_DELETE", "NOT_FOUND"}}}} << QList<int>{}
            << QStringLiteral("That recording is no longer on Den.") << QList<int>{5, 1} << 0
            << QJsonObject();
    QTest::newRow("no answer: the items stay for another try")
            << QList<uint>{3, 6} << false << QStringList() << 0 << QJsonObject{{"offline", true}}
            << QList<int>{} << kNoAnswer << QList<int>{5} << 2 << QJsonObject();
    QTest::newRow("device busy: the items stay for another try")
            << QList<uint>{3} << false << QStringList() << 0
            << QJsonObject{{"fail", QJsonObject{{"DVR_DELETE", "BUSY"}}}} << QList<int>{}
            << QStringLiteral("Remote device is serving the maximum number of clients")
            << QList<int>{5} << 1 << QJsonObject();
    // The recording is in the Deleted list, which no listing shows: after a renumbering its old
    // id may be another deleted recording's, so nothing is sent.
    QTest::newRow("renumbered since the delete: not sent, it stays in the Deleted list")
            << QList<uint>{3} << false << QStringList() << 0 << QJsonObject() << QList<int>{}
            << kRestoreChanged << QList<int>{5, 1, 1} << 0
            << QJsonObject{{"renumber", QJsonObject{{"by", 10}}}};
    QTest::newRow("stale list: listed first, then restored")
            << QList<uint>{3, 6} << false << QStringList() << 0 << QJsonObject() << QList<int>{2, 5}
            << QString() << QList<int>{1, 5, 5} << 0 << QJsonObject{{"stale", true}};
    QTest::newRow("stale list and the listing fails again: the items stay for another try")
            << QList<uint>{3} << false << QStringList() << 0
            << QJsonObject{{"fail", QJsonObject{{"DVR_LIST", "NOT_READY"}}}} << QList<int>{}
            << kStale << QList<int>{1} << 1 << QJsonObject{{"stale", true}};
}

void TestBoxSource::restoreTable()
{
    QFETCH(QList<uint>, deleteIds);
    QFETCH(bool, reversed);
    QFETCH(QStringList, hide);
    QFETCH(int, bump);
    QFETCH(QJsonObject, faults);
    QFETCH(QList<int>, insertedRows);
    QFETCH(QString, error);
    QFETCH(QList<int>, apis);
    QFETCH(int, retry);
    QFETCH(QJsonObject, then);

    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    const QList<uint> original = playIds(*box);
    QSignalSpy removeSpy(box.get(), &BoxSource::removeFinished);
    box->remove(deleteIds, QFuture<void>());
    QVERIFY(removeSpy.wait(5000));
    auto removed = removeSpy.at(0).at(0).value<QList<RemovedRecording>>();
    QCOMPARE(removed.size(), deleteIds.size());
    if (reversed)
        std::reverse(removed.begin(), removed.end());

    QDir drive(m_drive.path());
    for (const QString &name : hide)
        QVERIFY(drive.rename(name, QLatin1Char('.') + name));
    auto unhide = qScopeGuard([&] {
        for (const QString &name : hide)
            drive.rename(QLatin1Char('.') + name, name);
    });
    if (!hide.isEmpty()) {
        QSignalSpy listed(box.get(), &RecordingSource::refreshFinished);
        box->refresh();
        QVERIFY(listed.wait(5000));
    }
    const int rowsBefore = int(box->recordings().size());
    if (bump)
        m_sim.bumpInstance(kHost, bump);
    bool thenOk = false;
    applyThen(then, *box, m_sim, kHost, &thenOk);
    QVERIFY(thenOk);
    QVERIFY(m_sim.setFaults(kHost, faults));

    QSignalSpy restoreSpy(box.get(), &BoxSource::restoreFinished);
    QSignalSpy inserted(box.get(), &RecordingSource::recordingInserted);
    // What a model copying the row at each signal gets.
    QList<uint> copied;
    connect(box.get(), &RecordingSource::recordingInserted, this,
            [&](int row) { copied.append(box->recordings().at(row).playId); });
    StateTrail trail(box.get());
    QSignalSpy listings(box.get(), &RecordingSource::refreshFinished);
    const int since = m_sim.requestCount();
    box->restore(removed);
    QVERIFY(restoreSpy.wait(5000));
    QTRY_VERIFY(settled(*box, trail, listings));
    QCOMPARE(restoreSpy.at(0).at(0).toString(), error);
    QCOMPARE(restoreSpy.at(0).at(1).value<QList<RemovedRecording>>().size(), retry);
    QCOMPARE(tcpApis(m_sim, kHost, since), apis);
    QList<int> rows;
    for (const QList<QVariant> &args : inserted)
        rows.append(args.at(0).toInt());
    QCOMPARE(rows, insertedRows);
    QList<uint> restoredIds;
    for (const RemovedRecording &item : removed)
        restoredIds.append(item.recording.playId);
    QCOMPARE(copied, error.isEmpty() ? restoredIds : QList<uint>());
    QCOMPARE(box->recordings().size(), rowsBefore + insertedRows.size());
    const QList<QJsonObject> restoreRequests = tcpRequests(m_sim, kHost, 5, since);
    QCOMPARE(restoreRequests.isEmpty(), !apis.contains(5));
    for (const QJsonObject &restoreRequest : restoreRequests) {
        QCOMPARE(word(restoreRequest, 1), 5u);
        QCOMPARE(word(restoreRequest, 2), 0u);
    }
    if (hide.isEmpty() && error.isEmpty() && !reversed)
        QCOMPARE(playIds(*box), original);
    QCOMPARE(m_sim.state(kHost).value("deleted").toArray().size(),
             error.isEmpty() ? 0 : int(deleteIds.size()));
}

// ---- new marks and positions ----

void TestBoxSource::newMarks()
{
    SeenStore store(m_state.filePath(QStringLiteral("marks.db")));
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    box->setSeenStore(&store);
    QSignalSpy listed(box.get(), &RecordingSource::refreshFinished);
    QSignalSpy newCount(box.get(), &BoxSource::newCountChanged);
    box->refresh();
    QVERIFY(listed.wait(5000));
    // The first listing with the store seeds the device: nothing is new.
    QCOMPARE(box->newCount(true), 0);
    QCOMPARE(newCount.size(), 1);

    // Two recordings arrive, one of them ATSC 3.0.
    const QString driveDir = m_drive.path();
    // The drive serves all tests, and two more folders would upset every count based on kDrive,
    // even after a failing check here.
    auto cleanup = qScopeGuard([&] {
        QDir(driveDir + "/rec-h").removeRecursively();
        QDir(driveDir + "/rec-i").removeRecursively();
    });
    QVERIFY(writeDrive(driveDir, {{"rec-h", "Late", "Eight", {}}, {"rec-i", "Late", "Nine", {}}}));
    QVERIFY(m_sim.overrideRecording(kHost, "rec-h", {{"protocol", "ATSC-3"}}));
    box->refresh();
    QVERIFY(listed.wait(5000));
    QCOMPARE(box->newCount(true), 2);
    // With false, ATSC 3.0 recordings are left out of the count, so rec-h is missing and 2 becomes
    // 1.
    QCOMPARE(box->newCount(false), 1);
    // Looked up by name, so the test does not depend on the ids the device gives new folders. 0
    // would mean not listed.
    const uint nine = box->playIdForBasename(QStringLiteral("rec-i"));
    const uint eight = box->playIdForBasename(QStringLiteral("rec-h"));
    QVERIFY(nine != 0 && eight != 0);

    // Marking one seen: its row changes, the count once; unknown or old ids are ignored.
    QSignalSpy updated(box.get(), &RecordingSource::recordingUpdated);
    newCount.clear();
    // Of the three ids, nine is new, 1 was there when the store was seeded and 4242 does not
    // exist. One row changes.
    box->markSeen({nine, 1, 4242});
    QCOMPARE(updated.size(), 1);
    QCOMPARE(box->recordings().at(updated.at(0).at(0).toInt()).playId, nine);
    QCOMPARE(newCount.size(), 1);
    QCOMPARE(box->newCount(true), 1);
    // Already seen, so the count must not be signalled again.
    box->markSeen({nine});
    QCOMPARE(newCount.size(), 1);

    // A failed listing leaves the marks alone.
    QVERIFY(m_sim.setFaults(kHost, {{"corrupt_zlib", QJsonArray{"DVR_LIST"}}}));
    // Fails on purpose. The good listing that follows must still find rec-h new and rec-i seen, so
    // the failed one may neither forget marks nor seed them afresh.
    box->refresh();
    QVERIFY(listed.wait(5000));
    QVERIFY(m_sim.clearFaults(kHost));
    box->refresh();
    QVERIFY(listed.wait(5000));
    QCOMPARE(box->newCount(true), 1);
    QCOMPARE(isNew(*box, "rec-h"), true);

    // A deleted recording that comes back by undo is not new, even after a listing between.
    QSignalSpy removeSpy(box.get(), &BoxSource::removeFinished);
    QSignalSpy restoreSpy(box.get(), &BoxSource::restoreFinished);
    box->remove({nine, eight}, QFuture<void>());
    QVERIFY(removeSpy.wait(5000));
    QCOMPARE(box->newCount(true), 0);
    // This listing shows neither recording. If the box dropped their marks now, rec-i would come
    // back as new.
    box->refresh();
    QVERIFY(listed.wait(5000));
    box->restore(removeSpy.at(0).at(0).value<QList<RemovedRecording>>());
    QVERIFY(restoreSpy.wait(5000));
    box->refresh();
    QVERIFY(listed.wait(5000));
    // Undo brings back each mark as it was: rec-i had been marked seen and stays so.
    QCOMPARE(box->newCount(true), 1); // the ATSC 3.0 one, which was new before
    QCOMPARE(isNew(*box, "rec-h"), true);
    QCOMPARE(isNew(*box, "rec-i"), false);
}

void TestBoxSource::positions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("played");
    QTest::addColumn<bool>("watched");
    // With a length of 3600, ten seconds left still counts as watched: 3600 - 3590 = 10, while
    // 3589 leaves 11 and does not.
    QTest::newRow("ten seconds from the end") << 3590 << false << true;
    QTest::newRow("five seconds from the end") << 3595 << false << true;
    QTest::newRow("eleven seconds from the end") << 3589 << false << false;
    // The played flag marks the recording watched wherever the position is.
    QTest::newRow("played at the start") << 10 << true << true;
}

void TestBoxSource::positions()
{
    QFETCH(int, position);
    QFETCH(bool, played);
    QFETCH(bool, watched);
    std::unique_ptr<BoxSource> box = listedBox();
    QVERIFY(box);
    // Row 4 is rec-e with id 5, the one entry of kDrive given a duration. The rows above depend on
    // this length.
    QCOMPARE(box->recordings().at(4).duration, 3600);
    QSignalSpy updated(box.get(), &RecordingSource::recordingUpdated);
    box->updatePosition(5, position, played);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.at(0).at(0).toInt(), 4);
    QCOMPARE(box->recordings().at(4).position, position);
    QCOMPARE(box->recordings().at(4).watched, watched);
    // Repeating the same values must not signal, so a caller may report a position again without
    // causing updates.
    box->updatePosition(5, position, played);
    QCOMPARE(updated.size(), 1); // nothing changed
    // An id that is not listed is ignored.
    box->updatePosition(4242, position, played);
    QCOMPARE(updated.size(), 1);
}

QTEST_GUILESS_MAIN(TestBoxSource)
#include "tst_boxsource.moc"
