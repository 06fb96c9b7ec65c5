// The source manager: remembered boxes and the preferences, probing, the discovery merge,
// deletes with undo and their messages, new marks across restarts, the local-copy index.

#include "addresscases.h"
#include "deviceidentity.h"
#include "environmentskip.h"
#include "privatemounts.h"
#include "seenstore.h"
#include "sourcefixture.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"
#include "tnpoperations.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

// Set once by main() before the application object exists and read by readOnlyLibrary(), which
// skips its work when it is false because it has to bind-mount and remount a folder.
bool g_privateMounts = false;

} // namespace

using namespace SourceFixture;

namespace {

// The trash by the name this platform's users know.
QString thisTrash()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Recycle Bin");
#else
    return QStringLiteral("Trash");
#endif
}

const QString kDen = QStringLiteral("127.0.3.40");
const QString kDenId = QStringLiteral("a1b2c3d40340");
const QString kAttic = QStringLiteral("127.0.3.41");
const QString kAtticId = QStringLiteral("a1b2c3d40341");
const QString kNobody = QStringLiteral("127.0.3.251"); // nothing listens here
// An id neither simulated device has. Tests use it for a different device that is met at an
// address already in use by a remembered box.
const QString kOtherId = QStringLiteral("0123456789ab");

// Play ids: rec-a 1, rec-b 2, rec-c 3, rec-d 4, rec-e 5.
const QList<Recording> kDrive = {
        {"rec-a", "News", "Monday", R"("event_id":501)"},
        {"rec-b", "News", "Tuesday", R"("event_id":502)"},
        {"rec-c", "News", "Wednesday", {}},
        {"rec-d", "Movie", "", {}},
        {"rec-e", "Show", "Pilot", {}},
};

// Builds a discovery answer by hand, so mergeDiscovery() can be given exact replies with no
// broadcast on the network. The tuner count is narrowed to 8 bits: pass 0 to 255, as the -1 used
// for an unknown count elsewhere would turn into 255.
imgr::ImgrMsg reply(const QString &id, const QString &ip, const QByteArray &name, int tuners)
{
    imgr::ImgrMsg m;
    m.type = imgr::kTypeAnswer;
    m.deviceId = id.toLatin1();
    m.ip = ip.toLatin1();
    m.name = name;
    m.numTuners = quint8(tuners);
    return m;
}

// Turns the typed ids of a data row into the QVariantList that deleteRecordings() takes, since
// that call serves both the boxes, with play ids, and the local library, with folder paths.
QVariantList variants(const QList<uint> &ids)
{
    QVariantList list;
    for (uint id : ids)
        list.append(id);
    return list;
}

// Waits until every task on the global pool has ended, then hands out what they reported.
void settleWorkers()
{
    QThreadPool::globalInstance()->waitForDone();
    // Has to come after waitForDone(): results posted to this thread while it was blocked there
    // are still in its queue, and this delivers them without entering the event loop. A check that
    // something did not happen means little before this has run.
    QCoreApplication::sendPostedEvents();
}

// Counts the elements as stored, broken ones included, not the boxes a manager would load from
// them. A fresh QSettings sees what a manager wrote just before, because the instances in one
// process share their unsaved changes.
int savedBoxes()
{
    QSettings settings;
    const int n = settings.beginReadArray(QStringLiteral("boxes"));
    settings.endArray();
    return n;
}

} // namespace

// Runs a real SourceManager against a simulated pair of devices. initTestCase() starts the
// simulator once, init() resets it and empties the settings before each test and each data row,
// and the tests build their managers with manager(), mostly adding Den through listedDen().
// Results are read in three places: the manager's signals through QSignalSpy, the simulator's
// request log and device state, and the saved settings. The drives are shared by all tests, so a
// test that adds folders to them has to remove them again.
class TestSourceManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void addressRule_data();
    void addressRule();
    void refusedBoxReplacedByTheDevice();
    void probe_data();
    void probe();
    void probeOfRememberedBox();
    void probeWhileProbingIsIgnored();

    void rememberedBoxesRoundTrip();
    void addBoxMatching();
    void lookups();
    void mergeDiscovery_data();
    void mergeDiscovery();

    void boxDeleteMessages_data();
    void boxDeleteMessages();
    void undoStates();
    void undoOnTwoBoxesAtOnce();
    void boxDeleteWaitsForStopRequest();
    void localDeleteMessages();
    void readOnlyLibrary_data();
    void readOnlyLibrary();

    void newMarksAcrossRestarts();
    void newCountInTheSourceList();
    void localCopies();

private:
    std::unique_ptr<SourceManager> manager(SeenStore *store = nullptr);
    BoxSource *listedDen(SourceManager &manager);

    // Members are destroyed in reverse order, so the simulator goes before the drive folders it
    // serves. Keep the folders declared above m_sim.
    QTemporaryDir m_drive;
    QTemporaryDir m_atticDrive;
    QTemporaryDir m_work;
    SimProcess m_sim;
    // Handed by pointer to each manager the tests build. The managers are local to a test
    // function, so this member outlives them.
    DeviceIdentity m_identity;
};

void TestSourceManager::initTestCase()
{
    // A QSettings built without arguments takes its location from these two names, so they have to
    // be set before init() or a test builds the first one.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    QVERIFY(writeDrive(m_drive.path(), kDrive));
    // Attic gets the same recordings as Den, so the same play ids exist on both devices. A delete
    // or restore that reached the wrong box would find a matching recording there, which is what
    // undoOnTwoBoxesAtOnce() checks for in each device's deleted list.
    QVERIFY(writeDrive(m_atticDrive.path(), kDrive));
    QVERIFY2(m_sim.start(QJsonObject{
                     {"devices",
                      QJsonArray{deviceConfig(kDen, kDenId, m_drive.path(), "Den"),
                                 deviceConfig(kAttic, kAtticId, m_atticDrive.path(), "Attic")}}}),
             qPrintable(m_sim.errorString()));
}

// Qt Test calls this before each data row as well as before each plain test, so a row can't
// inherit remembered boxes from the row before it.
void TestSourceManager::init()
{
    QVERIFY(m_sim.reset());
    QSettings().clear();
}

// Builds a manager the way a program start does: timing and store first, then the remembered
// boxes, and only then saving, so that loading can't write anything back. The store is not taken
// over. Callers declare it before the manager so that it is destroyed after it.
std::unique_ptr<SourceManager> TestSourceManager::manager(SeenStore *store)
{
    auto m = std::make_unique<SourceManager>(&m_identity);
    m->setBoxTiming(manualTiming());
    if (store)
        m->setSeenStore(store);
    QSettings settings;
    m->loadBoxes(settings);
    m->setSaveEnabled(true);
    return m;
}

// Adds Den and waits up to five seconds for its first listing. Returns null when the wait times
// out or the listing reports failure. QVERIFY can't be used here, as it returns without a value,
// so callers must check the pointer before they use it.
BoxSource *TestSourceManager::listedDen(SourceManager &manager)
{
    BoxSource *box = manager.boxForId(manager.addBox(kDen, QStringLiteral("Den"), kDenId, 2));
    // The spy is connected before refresh(), so the signal can't slip past it. wait() then needs a
    // new emission, which holds because the listing finishes later, from the event loop.
    QSignalSpy listed(box, &RecordingSource::refreshFinished);
    box->refresh();
    if (!listed.wait(5000) || !listed.at(0).at(0).toBool())
        return nullptr;
    return box;
}

// ---- probing ----

void TestSourceManager::probe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // False for texts refused on the spot: the answer then comes without the manager ever entering
    // the probing state. True means a probe really went out, whether or not it succeeded.
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("name");

    const QString format = QStringLiteral("Enter an IPv4 address, like 192.168.1.50.");
    QTest::newRow("three parts") << "192.168.1" << QJsonObject() << false << format << false
                                 << QString();
    QTest::newRow("five parts") << "192.168.1.50.7" << QJsonObject() << false << format << false
                                << QString();
    QTest::newRow("IPv6") << "fe80::1" << QJsonObject() << false << format << false << QString();
    QTest::newRow("empty part") << "127.0.3..40" << QJsonObject() << false << format << false
                                << QString();
    QTest::newRow("nothing typed") << "" << QJsonObject() << false << format << false << QString();
    QTest::newRow("nobody answers")
            << kNobody << QJsonObject() << false
            << QStringLiteral("No Orvane answered at 127.0.3.251") << true << QString();
    // In this row and the next the device is there but its listing fails, so a ping that is
    // answered is not enough for a box to be added.
    QTest::newRow("not sharing") << kDen << QJsonObject{{"not_shared", true}} << false
                                 << QStringLiteral("That box isn't sharing its library") << true
                                 << QString();
    QTest::newRow("other result code")
            << kDen << QJsonObject{{"fail", QJsonObject{{"DVR_LIST", "BUSY"}}}} << false
            << QStringLiteral("Remote device is serving the maximum number of clients") << true
            << QString();
    // The box takes the name the device gives; without one it goes by its address.
    QTest::newRow("answers") << kDen << QJsonObject() << true << QString() << true
                             << QStringLiteral("Den");
    // With the first ping dropped, the probe must still succeed: one lost packet doesn't count as
    // nobody answering.
    QTest::newRow("answers the second ping") << kDen << QJsonObject{{"drop_pings", 1}} << true
                                             << QString() << true << QStringLiteral("Den");
    // The name and the tuner count come from DISCOVER. When the device is silent there, the box is
    // still added under its id, with an empty name, its address as the display name and -1 tuners.
    QTest::newRow("answers, but not to DISCOVER") << kDen << QJsonObject{{"discovery_silent", true}}
                                                  << true << QString() << true << QString();
}

void TestSourceManager::probe()
{
    QFETCH(QString, text);
    QFETCH(QJsonObject, faults);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(bool, started);
    QFETCH(QString, name);
    // Faults go in before the probe starts. The rows that expect a refusal on the spot pass an
    // empty object, which sets none.
    QVERIFY(m_sim.setFaults(kDen, faults));
    auto m = manager();
    QSignalSpy finished(m.get(), &SourceManager::probeFinished);
    QSignalSpy probing(m.get(), &SourceManager::probingChanged);
    QSignalSpy sources(m.get(), &SourceManager::sourcesChanged);

    m->probeBox(text);
    // Read straight after the call, before any event is handled: probing has to be on as soon as
    // probeBox() returns, not once the first reply arrives.
    QCOMPARE(m->probing(), started);
    QCOMPARE(probing.size(), started ? 1 : 0);
    // A refused text is answered inside probeBox(), and wait() would then run into its timeout
    // looking for a second signal. So the count is checked first and wait() is reached only when
    // nothing has come yet.
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    // A probe that ran gives two changes, on and off. A refused text gives none.
    QCOMPARE(probing.size(), started ? 2 : 0);
    QCOMPARE(m->probing(), false);
    // The signal carries the text as it was typed, so the caller can match the answer to its own
    // input.
    QCOMPARE(finished.at(0).at(0).toString(), text);
    QCOMPARE(finished.at(0).at(1).toBool(), ok);
    QCOMPARE(finished.at(0).at(2).toString(), message);
    QCOMPARE(finished.at(0).at(3).toString(), ok ? QStringLiteral("box:") + kDenId : QString());

    QCOMPARE(m->boxes().size(), ok ? 1 : 0);
    QCOMPARE(sources.size(), ok ? 1 : 0);
    QCOMPARE(savedBoxes(), ok ? 1 : 0);
    if (ok) {
        const BoxSource *box = m->boxes().first();
        QCOMPARE(box->manual(), true);
        QCOMPARE(box->host(), kDen);
        QCOMPARE(box->deviceId(), kDenId);
        QCOMPARE(box->name(), name);
        QCOMPARE(box->displayName(), name.isEmpty() ? kDen : name);
        QCOMPARE(box->numTuners(), name.isEmpty() ? -1 : 2);
        // QSettings numbers array elements from 1 in its keys, so the element at index 0 is read
        // as boxes/1.
        QCOMPARE(QSettings().value(QStringLiteral("boxes/1/manual")).toBool(), true);
        // The probe's listing is not kept: the box lists itself once polled.
        QCOMPARE(box->recordings().size(), 0);
    }
}

// A typed address and a remembered one follow the device address rule: only an address that
// names one host exactly is probed or kept, in its canonical text (typed ones IPv4 only).
void TestSourceManager::addressRule_data()
{
    // Brings the shared rows together with their columns text, canonical and ipv4. The rows added
    // below have to give their values in that order.
    addAddressRows();
    // Refused texts that a loose reading (a host lookup) takes for the simulated Den.
    QTest::newRow("short form naming a device") << QStringLiteral("127.0.808") << QString() << false;
    QTest::newRow("octal part naming a device")
            << QStringLiteral("127.0.3.050") << QString() << false;
}

// Uses each text twice, first typed into a probe, then as the stored address of a remembered box.
// The two differ for an address with a canonical text that isn't IPv4: it is refused when typed
// but kept when remembered. An empty canonical text means the address names no host exactly.
void TestSourceManager::addressRule()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QFETCH(bool, ipv4);
    {
        auto m = manager();
        QSignalSpy finished(m.get(), &SourceManager::probeFinished);
        // The add-by-address field enables Add by the same rule the probe follows.
        QCOMPARE(m->isProbeAddress(text), ipv4);
        // probing() must agree with isProbeAddress() for the same text, or the field could enable
        // Add for a text the probe then refuses.
        m->probeBox(text);
        QCOMPARE(m->probing(), ipv4);
        QVERIFY(finished.size() == 1 || finished.wait(5000));
        // Nothing answers on this network: the message names the address that was probed.
        QCOMPARE(finished.at(0).at(2).toString(),
                 ipv4 ? QStringLiteral("No Orvane answered at ") + canonical
                      : QStringLiteral("Enter an IPv4 address, like 192.168.1.50."));
    }

    QSettings().clear();
    {
        // The element is written straight into the settings so that loadBoxes() meets the raw
        // text, which addBox() might not store that way. endArray() also writes the array's size,
        // without which the element wouldn't be counted.
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("boxes"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("key"), QStringLiteral("ip-remembered"));
        settings.setValue(QStringLiteral("ip"), text);
        settings.setValue(QStringLiteral("alias"), QStringLiteral("Kitchen"));
        settings.endArray();
    }
    // Three outcomes follow from the text. Empty: the element is dropped and there is no box. Not
    // empty but without a canonical text, such as 127.0.808: a refused box that keeps the text.
    // Otherwise: a usable box at the canonical address.
    const bool refused = canonical.isEmpty() && !text.isEmpty();
    // The expected message has to be announced before manager() loads the boxes. Qt Test fails the
    // test when an announced message never comes, so these lines also check that the refusal, or
    // the changed text, is logged.
    if (refused)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^SourceManager: remembered box "
                                                "ip-remembered has no usable address"));
    else if (!canonical.isEmpty() && canonical != text)
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^SourceManager: remembered box "
                                                "ip-remembered: address .* taken as "
                                                + QRegularExpression::escape(canonical) + "$"));
    auto m = manager();
    QCOMPARE(m->boxes().size(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty()) {
        const BoxSource *box = m->boxes().first();
        QCOMPARE(box->isAddressRefused(), refused);
        QCOMPARE(box->host(), refused ? text : canonical);
        QCOMPARE(box->displayName(), QStringLiteral("Kitchen"));
    }

    // A refused box is listed, Offline, and nothing asks it anything: not polling, a retry, a
    // refresh nor a delete.
    const int since = m_sim.requestCount();
    if (refused) {
        BoxSource *box = m->boxes().first();
        QCOMPARE(box->state(), RecordingSource::State::Offline);
        QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
        // Each of the next four calls is a way a usable box would contact its device. The request
        // log is checked further down, once Den has been listed.
        box->startPolling();
        m->retryBox(box->id());
        box->refresh();
        m->deleteRecordings(box->id(), {1u});
        QCOMPARE(box->isListing(), false);
        QCOMPARE(box->state(), RecordingSource::State::Offline);
        // No wait is needed: the delete on a refused box is answered inside the call, as no
        // request goes out.
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).toString(),
                 QStringLiteral("The address stored for Kitchen, “%1”, isn't a valid IPv4 address, "
                                "so Ombrel doesn't contact it.")
                         .arg(text));
        // A new name the user gives it is the one change its element takes.
        m->renameBox(box->id(), QStringLiteral(" Pantry "));
    }

    // The next save keeps a refused box as it was stored, in its place.
    BoxSource *den = listedDen(*m);
    QVERIFY(den);
    // Nothing may have gone out over UDP since the refused box was asked to poll, retry, refresh
    // and delete. Adding Den with its id already known sends no ping either.
    QCOMPARE(m_sim.requestsSince(since, QStringLiteral("tnp-udp")).size(), 0);
    // The single listing is the one listedDen() asked for. Had the texts that loosely name Den
    // been followed, Den would show more requests here.
    QCOMPARE(tcpApis(m_sim, kDen, since), QList<int>{1});
    QSettings settings;
    const int size = settings.beginReadArray(QStringLiteral("boxes"));
    QStringList saved;
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        saved.append(settings.value(QStringLiteral("key")).toString() + QLatin1Char(' ')
                     + settings.value(QStringLiteral("ip")).toString() + QLatin1Char(' ')
                     + settings.value(QStringLiteral("alias")).toString());
    }
    settings.endArray();
    QStringList want;
    if (refused)
        want.append(QStringLiteral("ip-remembered ") + text + QStringLiteral(" Pantry"));
    else if (!canonical.isEmpty())
        want.append(QStringLiteral("ip-remembered ") + canonical + QStringLiteral(" Kitchen"));
    // Den has no alias, so its line ends in the separating space. It comes after the remembered
    // box, whose place in the array is kept.
    want.append(kDenId + QStringLiteral(" ") + kDen + QStringLiteral(" "));
    QCOMPARE(saved, want);
}

// Added again by its address, the device takes the place of its remembered box whose address
// was refused, and keeps the name the user gave it.
void TestSourceManager::refusedBoxReplacedByTheDevice()
{
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("boxes"));
        settings.setArrayIndex(0);
        // The stored key is Den's own id, which is how the probed device is recognised as this
        // box. The stored address is a host name, not an address, so the box loads as refused.
        settings.setValue(QStringLiteral("key"), kDenId);
        settings.setValue(QStringLiteral("ip"), QStringLiteral("den.local"));
        settings.setValue(QStringLiteral("alias"), QStringLiteral("Kitchen"));
        settings.endArray();
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SourceManager: remembered box "));
    auto m = manager();
    // Kept only to be compared with the pointer boxRemoved reports. It must not be dereferenced
    // after the probe, since the box it points to has been removed by then.
    BoxSource *refused = m->boxes().first();
    QSignalSpy removed(m.get(), &SourceManager::boxRemoved);
    QSignalSpy finished(m.get(), &SourceManager::probeFinished);
    m->probeBox(kDen);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(finished.at(0).at(3).toString(), QStringLiteral("box:") + kDenId);
    QCOMPARE(removed.size(), 1);
    // The refused box is replaced by a new object and not given a new address, so whoever holds a
    // pointer to it has to let go on this signal.
    QCOMPARE(removed.at(0).at(0).value<BoxSource *>(), refused);
    QCOMPARE(m->boxes().size(), 1);
    const BoxSource *box = m->boxes().first();
    QCOMPARE(box->isAddressRefused(), false);
    QCOMPARE(box->host(), kDen);
    QCOMPARE(box->alias(), QStringLiteral("Kitchen"));
    QCOMPARE(box->manual(), true);
    QSettings settings;
    // QSettings keeps an array's length under its size key. One element here means the new box
    // took over the old one's entry and didn't add a second.
    QCOMPARE(settings.value(QStringLiteral("boxes/size")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("boxes/1/ip")).toString(), kDen);
    QCOMPARE(settings.value(QStringLiteral("boxes/1/alias")).toString(), QStringLiteral("Kitchen"));
}

// A probe that reaches a box already remembered answers with that box's id and adds none. The box
// also stays as it was: it was not added by hand, so the probe must not mark it manual.
void TestSourceManager::probeOfRememberedBox()
{
    auto m = manager();
    const QString id = m->addBox(kDen, QStringLiteral("Den"), kDenId, 2);
    QSignalSpy finished(m.get(), &SourceManager::probeFinished);
    m->probeBox(kDen);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(finished.at(0).at(3).toString(), id);
    QCOMPARE(m->boxes().size(), 1);
    QCOMPARE(m->boxes().first()->manual(), false);
    QCOMPARE(m->boxes().first()->numTuners(), 2);
}

void TestSourceManager::probeWhileProbingIsIgnored()
{
    // Holding back the listing for 300 ms keeps the first probe running while the two calls after
    // it arrive.
    QVERIFY(m_sim.setFaults(kDen, {{"stall_ms", QJsonObject{{"DVR_LIST", 300}}}}));
    auto m = manager();
    QSignalSpy finished(m.get(), &SourceManager::probeFinished);
    QSignalSpy probing(m.get(), &SourceManager::probingChanged);
    const int since = m_sim.requestCount();
    m->probeBox(kDen);
    m->probeBox(kDen);
    m->probeBox(QStringLiteral("not an address"));
    // Even the text that is no address gets no answer, although it would be refused at once when
    // no probe is running. The check for a running probe comes before the check of the text.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(probing.size(), 1);
    QVERIFY(finished.wait(5000));
    // Every task started so far has ended and said so: a second probe would have answered.
    settleWorkers();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(probing.size(), 2);
    // Request 1 is the listing. One of them shows that the second call was dropped, not queued
    // until the first had ended.
    QCOMPARE(tcpRequests(m_sim, kDen, 1, since).size(), 1);
}

// ---- remembered boxes ----

void TestSourceManager::rememberedBoxesRoundTrip()
{
    {
        auto m = manager();
        m->addBox(QStringLiteral("127.0.3.45"), QString(), QString(), -1);
        // The id learnt later does not change the saved key.
        m->addBox(QStringLiteral("127.0.3.45"), QString(), QStringLiteral("a1b2c3d40345"), -1);
        const QString den = m->addBox(kDen, QStringLiteral("Den"), kDenId, 4);
        m->boxForId(den)->setManual(true);
        m->renameBox(den, QStringLiteral(" Living room "));
        // Zero tuners is a known count and -1 an unknown one. The boxes here carry 0, 4 and -1 so
        // that a save or load that mixes them up shows.
        m->addBox(QStringLiteral("127.0.3.46"), QStringLiteral("Attic"),
                  QStringLiteral("a1b2c3d40346"), 0);
    }
    QCOMPARE(savedBoxes(), 3);
    {
        // Elements without key or address are skipped.
        QSettings settings;
        // Three elements are stored already, so indexes 3 and 4 append a fourth and a fifth. No
        // size is given, so endArray() takes it from the highest index used, which makes five.
        settings.beginWriteArray(QStringLiteral("boxes"));
        settings.setArrayIndex(3);
        settings.setValue(QStringLiteral("key"), QStringLiteral("x"));
        settings.setArrayIndex(4);
        settings.setValue(QStringLiteral("ip"), QStringLiteral("127.0.3.47"));
        settings.endArray();
    }

    // Built without manager() for two reasons: the spy has to be connected before loading, and
    // saving has to stay off so that the check for five stored elements below can hold.
    auto m = std::make_unique<SourceManager>(&m_identity);
    QSignalSpy sources(m.get(), &SourceManager::sourcesChanged);
    QSettings settings;
    m->loadBoxes(settings);
    QCOMPARE(sources.size(), 1);
    QCOMPARE(m->boxes().size(), 3);
    // The three boxes plus the local library, which is part of the list from the start and stands
    // first.
    QCOMPARE(m->sources().size(), 4);
    QCOMPARE(m->sources().first()->id(), QStringLiteral("local"));

    const BoxSource *bare = m->boxes().at(0);
    // A source id is "box:" plus the saved key. This box was first added without a device id, so
    // its key was made from the address and stays that way although the device id is known by now.
    QCOMPARE(bare->id(), QStringLiteral("box:ip-127.0.3.45"));
    QCOMPARE(bare->deviceId(), QStringLiteral("a1b2c3d40345"));
    QCOMPARE(bare->host(), QStringLiteral("127.0.3.45"));
    QCOMPARE(bare->numTuners(), -1);
    QCOMPARE(bare->manual(), false);
    const BoxSource *den = m->boxes().at(1);
    QCOMPARE(den->id(), QStringLiteral("box:") + kDenId);
    QCOMPARE(den->name(), QStringLiteral("Den"));
    QCOMPARE(den->alias(), QStringLiteral("Living room"));
    QCOMPARE(den->displayName(), QStringLiteral("Living room"));
    QCOMPARE(den->numTuners(), 4);
    QCOMPARE(den->manual(), true);
    const BoxSource *attic = m->boxes().at(2);
    QCOMPARE(attic->displayName(), QStringLiteral("Attic"));
    QCOMPARE(attic->numTuners(), 0);

    // Loading wrote nothing back; the first save afterwards drops the broken elements.
    QCOMPARE(savedBoxes(), 5);
    // Removing a box saves the list, but only with saving enabled. Of the five stored elements two
    // are left: the broken pair was never loaded and the third box is the one removed.
    m->setSaveEnabled(true);
    m->removeBox(attic->id());
    QCOMPARE(savedBoxes(), 2);

    // An empty array still announces the (empty) list.
    QSettings().clear();
    SourceManager empty(&m_identity);
    QSignalSpy emptySources(&empty, &SourceManager::sourcesChanged);
    QSettings fresh;
    empty.loadBoxes(fresh);
    QCOMPARE(emptySources.size(), 1);
    QCOMPARE(empty.sources().size(), 1);
}

// The device id decides first and the address only when there is no id to go by. The same id at a
// new address is the same box moved, while a different id at a known address is a separate box.
void TestSourceManager::addBoxMatching()
{
    auto m = manager();
    QSignalSpy sources(m.get(), &SourceManager::sourcesChanged);
    const QString a = m->addBox(QStringLiteral("127.0.3.50"), QString(), kDenId, -1);
    QCOMPARE(m->addBox(QStringLiteral("127.0.3.51"), QString(), kDenId, 3), a);
    QCOMPARE(m->boxes().size(), 1);
    QCOMPARE(m->boxes().first()->host(), QStringLiteral("127.0.3.51"));
    QCOMPARE(m->boxes().first()->numTuners(), 3);
    // Announced once, for the box being added. A move to another address changes the box but not
    // the list of sources.
    QCOMPARE(sources.size(), 1);
    QCOMPARE(QSettings().value(QStringLiteral("boxes/1/ip")).toString(),
             QStringLiteral("127.0.3.51"));

    // Another device now at that address: a box of its own.
    const QString b = m->addBox(QStringLiteral("127.0.3.51"), QString(), kOtherId, -1);
    QVERIFY(b != a);
    QCOMPARE(b, QStringLiteral("box:") + kOtherId);
    QCOMPARE(m->boxes().size(), 2);
    // An address without id matches the first box there.
    QCOMPARE(m->addBox(QStringLiteral("127.0.3.51"), QStringLiteral("Den"), QString(), -1), a);
    // The name given with the matching call is taken over by the box that was matched, so an add
    // without an id can still update a remembered box.
    QCOMPARE(m->boxForId(a)->name(), QStringLiteral("Den"));
    QCOMPARE(m->boxes().size(), 2);
}

void TestSourceManager::lookups()
{
    auto m = manager();
    QCOMPARE(m->firstBoxId(), QString());
    const QString den = m->addBox(kDen, QStringLiteral("Den"), kDenId, 2);
    const QString bare = m->addBox(QStringLiteral("127.0.3.52"), QString(), QString(), -1);
    QCOMPARE(m->firstBoxId(), den);
    QCOMPARE(m->hostForId(den), kDen);
    // Ids that belong to no box give an empty host, including the ones other parts of the
    // interface use as sources. Callers can pass any source id without checking it first.
    for (const QString &id : {QStringLiteral("local"), QStringLiteral("add"), QString()})
        QCOMPARE(m->hostForId(id), QString());
    QCOMPARE(m->idForHost(QStringLiteral("127.0.3.52")), bare);
    QCOMPARE(m->idForHost(QStringLiteral("127.0.3.99")), QString());
    QCOMPARE(m->nameForId(bare), QStringLiteral("127.0.3.52"));
    QCOMPARE(m->numTunersForId(den), 2);
    QCOMPARE(m->numTunersForId(QStringLiteral("box:nope")), -1);
    // Spaces, dashes and capitals are dropped before comparing, so this text becomes a1b2c3d40340,
    // Den's id.
    QCOMPARE(m->nameForDeviceId(QStringLiteral(" A1B2-C3D4-0340 ")), QStringLiteral("Den"));
    // This text has nothing left once its dashes are dropped. The second box has no device id at
    // all, so an empty id must not be compared, or that box would match.
    QCOMPARE(m->nameForDeviceId(QStringLiteral("--")), QString());
    QCOMPARE(m->nameForDeviceId(kOtherId), QString());
    QCOMPARE(m->isAdded(kDenId, QStringLiteral("10.0.0.1")), true);
    QCOMPARE(m->isAdded(kOtherId, QStringLiteral("127.0.3.52")), true); // that box has no id yet
    QCOMPARE(m->isAdded(kOtherId, kDen), false); // Den has another id
    // With no id and an address nobody is remembered at, there is nothing to match. The empty id
    // must not pair up with the box that has none.
    QCOMPARE(m->isAdded(QString(), QStringLiteral("127.0.3.99")), false);
    QCOMPARE(m->isRecordingActive(QStringLiteral("127.0.3.99"), QStringLiteral("rec-a")), false);
}

void TestSourceManager::mergeDiscovery_data()
{
    QTest::addColumn<QString>("boxHost");
    QTest::addColumn<QString>("boxId");
    QTest::addColumn<QString>("replyIp");
    QTest::addColumn<QString>("replyId");
    QTest::addColumn<QByteArray>("replyName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tuners");
    QTest::addColumn<bool>("pinged");

    QTest::newRow("by id at a new address: moved and pinged at once")
            << "127.0.3.99" << kDenId << kDen << kDenId << QByteArray("Den") << kDen << kDenId
            << "Den" << 4 << true;
    // The box takes the id from the reply, but its address was right already, so no ping is due.
    QTest::newRow("by address for a box without id")
            << kDen << QString() << kDen << kDenId << QByteArray("Den") << kDen << kDenId << "Den"
            << 4 << false;
    // The reply comes from the box's address but names another device. Nothing of it is taken: the
    // box keeps its own id, the name Old and its single tuner.
    QTest::newRow("an address where a box with another id is remembered")
            << kDen << kOtherId << kDen << kDenId << QByteArray("Den") << kDen << kOtherId << "Old"
            << 1 << false;
    QTest::newRow("an empty name is taken as it is")
            << kDen << kDenId << kDen << kDenId << QByteArray() << kDen << kDenId << QString() << 4
            << false;
}

void TestSourceManager::mergeDiscovery()
{
    QFETCH(QString, boxHost);
    QFETCH(QString, boxId);
    QFETCH(QString, replyIp);
    QFETCH(QString, replyId);
    QFETCH(QByteArray, replyName);
    QFETCH(QString, host);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(int, tuners);
    QFETCH(bool, pinged);

    auto m = manager();
    const QString sourceId = m->addBox(boxHost, QStringLiteral("Old"), boxId, 1);
    // Counted before the merge, since the simulator's log may hold earlier pings. Only the
    // difference counts.
    const int pings = pingCount(m_sim, kDen);
    QSignalSpy sources(m.get(), &SourceManager::sourcesChanged);
    // A device nobody remembered is not added.
    m->mergeDiscovery({reply(QStringLiteral("a1b2c3d40399"), QStringLiteral("127.0.3.98"), "New", 2),
                       reply(replyId, replyIp, replyName, 4)});
    QCOMPARE(m->boxes().size(), 1);
    // The merge updates boxes but never adds one, so the list of sources is unchanged and not
    // announced.
    QCOMPARE(sources.size(), 0);

    const BoxSource *box = m->boxForId(sourceId);
    QCOMPARE(box->host(), host);
    QCOMPARE(box->deviceId(), id);
    QCOMPARE(box->name(), name);
    QCOMPARE(box->numTuners(), tuners);
    // mid(4) cuts off the leading "box:", which leaves the key the box was first saved under. The
    // id and the address may both change without it.
    QCOMPARE(box->key(), sourceId.mid(4)); // the key never changes
    // The merge saves at once, so a box that has moved is found at its new address after a
    // restart.
    QCOMPARE(QSettings().value(QStringLiteral("boxes/1/ip")).toString(), host);
    QCOMPARE(QSettings().value(QStringLiteral("boxes/1/deviceId")).toString(), id);
    if (pinged)
        QTRY_VERIFY(pingCount(m_sim, kDen) > pings);
    else {
        // A ping ends once the device has answered it, so any ping sent has been counted.
        settleWorkers();
        QCOMPARE(pingCount(m_sim, kDen), pings);
    }
}

// ---- deletes and undo ----

void TestSourceManager::boxDeleteMessages_data()
{
    QTest::addColumn<QList<uint>>("ids");
    // These changes to the device are made before the listing, so the box knows of them. Those in
    // the next column come after it, so the box acts on a listing that is out of date and the
    // device has to refuse.
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<QString>("undoMessage");

    const QJsonObject recording{{"recording", true}};
    QTest::newRow("one, by its title")
            << QList<uint>{5} << QJsonObject() << QJsonObject()
            << QStringLiteral("Deleted “Pilot” from Den. It's in the box's Deleted list.") << true
            << QStringLiteral("Restored “Pilot”.");
    QTest::newRow("one without a title, by its name")
            << QList<uint>{4} << QJsonObject() << QJsonObject()
            << QStringLiteral("Deleted “Movie” from Den. It's in the box's Deleted list.") << true
            << QStringLiteral("Restored “Movie”.");
    QTest::newRow("episodes of one programme")
            << QList<uint>{1, 2, 3} << QJsonObject() << QJsonObject()
            << QStringLiteral("Deleted 3 episodes of News from Den. They're in the box's Deleted list.")
            << true << QStringLiteral("Restored 3 episodes of News.");
    QTest::newRow("different programmes")
            << QList<uint>{3, 4} << QJsonObject() << QJsonObject()
            << QStringLiteral("Deleted 2 recordings from Den. They're in the box's Deleted list.")
            << true << QStringLiteral("Restored 2 recordings.");
    // The listing shows rec-a as still recording, so it is left out before anything is sent. What
    // is left is one recording, so the message names Tuesday by its title and doesn't count to
    // two.
    QTest::newRow("one still recording kept")
            << QList<uint>{1, 2} << QJsonObject{{"rec-a", recording}} << QJsonObject()
            << QStringLiteral("Deleted “Tuesday” from Den. It's in the box's Deleted list. "
                              "1 still recording kept.")
            << true << QStringLiteral("Restored “Tuesday”.");
    QTest::newRow("two still recording kept")
            << QList<uint>{1, 2, 3} << QJsonObject{{"rec-a", recording}, {"rec-b", recording}}
            << QJsonObject()
            << QStringLiteral("Deleted “Wednesday” from Den. It's in the box's Deleted list. "
                              "2 recordings that are still recording were kept.")
            << true << QStringLiteral("Restored “Wednesday”.");
    // rec-b starts recording only after the listing. Play id 1 is deleted, 2 is refused by the
    // device and 3 is not deleted either: the delete ends at the first refusal. The undo covers
    // only what was really deleted.
    QTest::newRow("the device refuses the rest")
            << QList<uint>{1, 2, 3} << QJsonObject() << QJsonObject{{"rec-b", recording}}
            << QStringLiteral("Deleted “Monday” from Den. It's in the box's Deleted list. "
                              "The rest weren't deleted: Recording is still active")
            << true << QStringLiteral("Restored “Monday”.");
    QTest::newRow("all still recording")
            << QList<uint>{1} << QJsonObject{{"rec-a", recording}} << QJsonObject()
            << QStringLiteral("Stop the recording on the box first.") << false
            << QStringLiteral("There's nothing to undo.");
    QTest::newRow("not on the box") << QList<uint>{99} << QJsonObject() << QJsonObject()
                                    << QStringLiteral("That recording is no longer on Den.")
                                    << false << QStringLiteral("There's nothing to undo.");
    // Deletes and restores count by play id: two rows under one id are one recording deleted.
    QTest::newRow("one id on two rows")
            << QList<uint>{1} << QJsonObject{{"rec-b", QJsonObject{{"play_id", 1}}}} << QJsonObject()
            << QStringLiteral("Deleted “Monday” from Den. It's in the box's Deleted list.") << true
            << QStringLiteral("Restored “Monday”.");
    // 4294967297 is 2^32 + 1, which becomes 1 when cut to 32 bits. Deleting play id 1 must then
    // still count one recording, Monday, and not take rec-b for a second row of it.
    QTest::newRow("an id past 2^32 is not the id it wraps to")
            << QList<uint>{1} << QJsonObject{{"rec-b", QJsonObject{{"play_id", 4294967297.0}}}}
            << QJsonObject()
            << QStringLiteral("Deleted “Monday” from Den. It's in the box's Deleted list.") << true
            << QStringLiteral("Restored “Monday”.");
    // A play id the device gives as a negative number is listed as 0, which stands for no id.
    // Asking to delete 0 must be refused, as it names no particular recording.
    QTest::newRow("a recording listed without an id")
            << QList<uint>{0} << QJsonObject{{"rec-c", QJsonObject{{"play_id", -7}}}}
            << QJsonObject()
            << QStringLiteral(
                       "Den listed that recording without an id, so it can't be deleted from here.")
            << false << QStringLiteral("There's nothing to undo.");
}

void TestSourceManager::boxDeleteMessages()
{
    QFETCH(QList<uint>, ids);
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, after);
    QFETCH(QString, message);
    QFETCH(bool, canUndo);
    QFETCH(QString, undoMessage);

    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY(m_sim.overrideRecording(kDen, it.key(), it.value().toObject()));
    auto m = manager();
    BoxSource *box = listedDen(*m);
    QVERIFY(box);
    // The number of rows before the delete. After the undo the list must be back to it, with no
    // new listing asked for by the test.
    const int rows = int(box->recordings().size());
    for (auto it = after.begin(); it != after.end(); ++it)
        QVERIFY(m_sim.overrideRecording(kDen, it.key(), it.value().toObject()));

    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    m->deleteRecordings(box->id(), variants(ids));
    QVERIFY(deleted.size() == 1 || deleted.wait(5000));
    QCOMPARE(deleted.at(0).at(0).toString(), message);
    QCOMPARE(deleted.at(0).at(1).toBool(), canUndo);
    // The third value marks an error. In these rows it is the opposite of whether Undo is offered:
    // a delete that removed something isn't an error, even when the rest was refused.
    QCOMPARE(deleted.at(0).at(2).toBool(), !canUndo);
    QCOMPARE(deleted.at(0).at(3).toStringList(), QStringList());

    QSignalSpy undone(m.get(), &SourceManager::undoFinished);
    m->undoDelete();
    QVERIFY(undone.size() == 1 || undone.wait(5000));
    QCOMPARE(undone.at(0).at(0).toBool(), canUndo);
    QCOMPARE(undone.at(0).at(1).toString(), undoMessage);
    QCOMPARE(undone.at(0).at(2).toBool(), false);
    QCOMPARE(box->recordings().size(), rows);
    // The restore is checked on the device too, not just in the box's own list: nothing may be
    // left among its deleted recordings.
    QCOMPARE(m_sim.state(kDen).value("deleted").toArray().size(), 0);
}

// Follows one undo state through a chain of steps on a single manager, so each step depends on the
// ones before it. Recordings whose undo was lost or refused stay deleted on the device, and the
// checks on its deleted list add up: first rec-d, then rec-d and rec-c.
void TestSourceManager::undoStates()
{
    auto m = manager();
    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    QSignalSpy undone(m.get(), &SourceManager::undoFinished);

    m->deleteRecordings(QStringLiteral("box:nope"), {1});
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("That Orvane is no longer in Ombrel."));
    QCOMPARE(deleted.at(0).at(1).toBool(), false);
    QCOMPARE(deleted.at(0).at(2).toBool(), true);
    m->undoDelete();
    QCOMPARE(undone.size(), 1);
    // The three values are whether the undo worked, its message, and whether Undo can be chosen
    // again.
    QCOMPARE(undone.at(0),
             (QList<QVariant>{false, QStringLiteral("There's nothing to undo."), false}));

    BoxSource *box = listedDen(*m);
    QVERIFY(box);
    m->deleteRecordings(box->id(), {4});
    QVERIFY(deleted.wait(5000));

    // While a second delete runs, the undo is refused and the state stays; the second delete
    // then replaces it.
    QVERIFY(m_sim.setFaults(kDen, {{"stall_ms", QJsonObject{{"DVR_DELETE", 400}}}}));
    m->deleteRecordings(box->id(), {5});
    m->undoDelete();
    QCOMPARE(undone.size(), 2);
    QCOMPARE(undone.at(1),
             (QList<QVariant>{
                     false, QStringLiteral("Still working on the last delete. Try again in a moment."),
                     true}));
    QVERIFY(deleted.wait(5000));
    QVERIFY(m_sim.clearFaults(kDen));
    m->undoDelete();
    QVERIFY(undone.wait(5000));
    QCOMPARE(undone.at(2), (QList<QVariant>{true, QStringLiteral("Restored “Pilot”."), false}));
    // Only Pilot came back. Movie, deleted first, stays deleted because the second delete replaced
    // its undo: one delete at most can be undone.
    QCOMPARE(m_sim.state(kDen).value("deleted").toArray(), QJsonArray{"rec-d"});
    // An undo that worked uses up its state, so a second one finds nothing and answers inside the
    // call.
    m->undoDelete();
    QCOMPARE(undone.at(3).at(1).toString(), QStringLiteral("There's nothing to undo."));

    // A restore the device refuses.
    m->deleteRecordings(box->id(), {3});
    QVERIFY(deleted.wait(5000));
    // A restore goes out as DVR_DELETE too, so a fault set for that request after the delete has
    // finished hits the undo alone.
    QVERIFY(m_sim.setFaults(kDen, {{"fail", QJsonObject{{"DVR_DELETE", "NOT_FOUND"}}}}));
    m->undoDelete();
    QVERIFY(undone.wait(5000));
    // The device has answered that the recording is gone, so trying again can't help: the last
    // value is false and the state is dropped. The case with no answer further down keeps it.
    QCOMPARE(undone.at(4),
             (QList<QVariant>{false,
                              QStringLiteral("Undo failed: That recording is no longer on Den."),
                              false}));
    QVERIFY(m_sim.clearFaults(kDen));
    QTRY_VERIFY(!box->isListing()); // it lists again, as the recording was gone

    // A restore that got no answer can be asked for again.
    m->deleteRecordings(box->id(), {5});
    QVERIFY(deleted.wait(5000));
    QVERIFY(m_sim.setFaults(kDen, {{"offline", true}}));
    m->undoDelete();
    QVERIFY(undone.wait(5000));
    QCOMPARE(undone.last(),
             (QList<QVariant>{false,
                              QStringLiteral("Undo failed: Den didn't answer. Check that it is switched on and on "
                                             "this network, then try again."),
                              true}));
    QVERIFY(m_sim.clearFaults(kDen));
    // The same undo is asked for again with no new delete in between, which works only if the
    // failed attempt kept its recordings.
    m->undoDelete();
    QVERIFY(undone.wait(5000));
    QCOMPARE(undone.last(), (QList<QVariant>{true, QStringLiteral("Restored “Pilot”."), false}));
    QCOMPARE(m_sim.state(kDen).value("deleted").toArray(), (QJsonArray{"rec-d", "rec-c"}));

    // An undo after the box was removed finds nothing once the box is gone.
    m->deleteRecordings(box->id(), {2});
    QVERIFY(deleted.wait(5000));
    // removeBox() doesn't promise that the object is gone when it returns. The QPointer turns null
    // once the box is destroyed, and only then is the undo tried.
    QPointer<BoxSource> gone = box;
    m->removeBox(box->id());
    QTRY_VERIFY(!gone);
    m->undoDelete();
    QCOMPARE(undone.last().at(1).toString(), QStringLiteral("There's nothing to undo."));
}

// An undo on one box still runs when a delete and its undo on another finish: each restore is told
// by its own recordings.
void TestSourceManager::undoOnTwoBoxesAtOnce()
{
    auto m = manager();
    BoxSource *den = listedDen(*m);
    QVERIFY(den);
    BoxSource *attic = m->boxForId(m->addBox(kAttic, QStringLiteral("Attic"), kAtticId, 2));
    QSignalSpy listed(attic, &RecordingSource::refreshFinished);
    attic->refresh();
    QVERIFY(listed.wait(5000));
    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    QSignalSpy undone(m.get(), &SourceManager::undoFinished);

    m->deleteRecordings(den->id(), {5});
    QVERIFY(deleted.wait(5000));
    // Den is slow to restore; Attic's delete and undo run meanwhile.
    QVERIFY(m_sim.setFaults(kDen, {{"stall_ms", QJsonObject{{"DVR_DELETE", 1500}}}}));
    // The restore is held for 1.5 seconds, long enough for Attic's delete to finish and put its
    // own undo state in place. Den's restore must not take its result or its message from that
    // newer state.
    m->undoDelete();
    m->deleteRecordings(attic->id(), {4});
    QVERIFY(deleted.wait(5000));
    QCOMPARE(deleted.last().at(0).toString(),
             QStringLiteral("Deleted “Movie” from Attic. It's in the box's Deleted list."));
    m->undoDelete();
    QTRY_COMPARE_WITH_TIMEOUT(undone.size(), 2, 10000);
    QStringList messages{undone.at(0).at(1).toString(), undone.at(1).at(1).toString()};
    // Which restore finishes first depends on timing, so the messages are compared sorted.
    messages.sort();
    QCOMPARE(messages,
             (QStringList{QStringLiteral("Restored “Movie”."), QStringLiteral("Restored “Pilot”.")}));
    QVERIFY(undone.at(0).at(0).toBool() && undone.at(1).at(0).toBool());
    QCOMPARE(m_sim.state(kDen).value("deleted").toArray().size(), 0);
    QCOMPARE(m_sim.state(kAttic).value("deleted").toArray().size(), 0);
}

// The session's last DVR_STOP, which the device is slow to answer: the delete goes out only once
// the stop has its answer.
void TestSourceManager::boxDeleteWaitsForStopRequest()
{
    auto m = manager();
    BoxSource *box = listedDen(*m);
    QVERIFY(box);
    QVERIFY(m_sim.setFaults(kDen, {{"stall_ms", QJsonObject{{"DVR_STOP", 300}}}}));
    // Copied on this thread and captured by value, so the worker that sends the stop doesn't touch
    // m_identity.
    const QByteArray requesterId = m_identity.requesterId();
    int stops = 0;
    // The manager asks for the future of the last stop when a delete begins and waits for it
    // without blocking. The callback runs inside deleteRecordings(), so capturing the local
    // counter by reference holds for this test.
    m->setLastStopRequest([&] {
        ++stops;
        return QtConcurrent::run([requesterId] { tnpSend(kDen, tnpDvrStopCall(requesterId, 5, 0)); });
    });
    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    const int since = m_sim.requestCount();
    m->deleteRecordings(box->id(), {5});
    QCOMPARE(stops, 1);
    QVERIFY(deleted.wait(5000));
    QCOMPARE(deleted.at(0).at(1).toBool(), true);
    QStringList order;
    for (const QJsonObject &e : m_sim.requestsSince(since)) {
        const int api = e.value("api").toInt();
        const QString kind = e.value("kind").toString();
        // Request 3 is the stop and 5 the delete. Requests and replies are both kept, as the
        // requests alone wouldn't show whether the stop had been answered when the delete went
        // out.
        if (e.value("device").toString() == kDen && (api == 3 || api == 5)
            && (kind == "tnp-tcp" || kind == "tnp-reply"))
            order.append(kind + QLatin1Char(' ') + QString::number(api));
    }
    // The stop is held for 300 ms. A delete that didn't wait would put its request, and probably
    // its reply, ahead of the stop's reply.
    QCOMPARE(order, (QStringList{"tnp-tcp 3", "tnp-reply 3", "tnp-tcp 5", "tnp-reply 5"}));
}

// Deletes and undos in the local library finish inside the call, so this test reads the signals
// without waiting. Recordings are named by their folder path here, where boxes use play ids.
void TestSourceManager::localDeleteMessages()
{
    const QString library = m_work.filePath(QStringLiteral("library"));
    QVERIFY(writeDrive(library,
                       {{"pilot", "Show", "Pilot", {}},
                        {"news-1", "News", "One", {}},
                        {"news-2", "News", "Two", {}},
                        {"news-3", "News", "Three", {}}}));
    auto m = manager();
    int waits = 0;
    // Called at the start of a delete so that a write still under way can end before the folder is
    // moved. The test counts the calls.
    m->setWaitForPendingWrite([&waits] { ++waits; });
    m->localSource()->setRoot(QUrl::fromLocalFile(library));
    QCOMPARE(m->localSource()->recordings().size(), 4);
    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    QSignalSpy undone(m.get(), &SourceManager::undoFinished);

    m->deleteRecordings(QStringLiteral("local"), {library + "/pilot"});
    QCOMPARE(waits, 1);
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0),
             (QList<QVariant>{QStringLiteral("Moved “Pilot” to the %1.").arg(thisTrash()), true,
                              false, QStringList()}));
    m->undoDelete();
    QCOMPARE(undone.at(0), (QList<QVariant>{true, QStringLiteral("Restored “Pilot”."), false}));
    QVERIFY(QFileInfo::exists(library + "/pilot/tn_metadata.db"));

    m->deleteRecordings(QStringLiteral("local"),
                        {library + "/news-1", library + "/news-2", library + "/news-3"});
    QCOMPARE(deleted.at(1).at(0).toString(),
             QStringLiteral("Moved 3 episodes of News to the %1.").arg(thisTrash()));
    m->undoDelete();
    QCOMPARE(undone.at(1).at(1).toString(), QStringLiteral("Restored 3 episodes of News."));
    QCOMPARE(m->localSource()->recordings().size(), 4);

    // Nothing matched: nothing to undo, and an error.
    m->deleteRecordings(QStringLiteral("local"), {library + "/missing"});
    // The folder isn't among the listed recordings, so there is nothing to name: the message is
    // empty and the error value alone tells that the delete did nothing.
    QCOMPARE(deleted.at(2), (QList<QVariant>{QString(), false, true, QStringList()}));

    m->deletePermanently({library + "/pilot"});
    // Four deletes so far: Pilot, the three News episodes in one call, the missing folder and the
    // permanent one. So the wait is made once per call, for a call that matches nothing as well,
    // and the two undos in between don't add to it.
    QCOMPARE(waits, 4);
    QCOMPARE(deleted.at(3),
             (QList<QVariant>{QStringLiteral("Deleted 1 recording."), false, false, QStringList()}));
    QVERIFY(!QFileInfo::exists(library + "/pilot"));
}

// ---- new marks and local copies ----

void TestSourceManager::newMarksAcrossRestarts()
{
    const QString statePath = m_work.filePath(QStringLiteral("state/ombrel_state.db"));
    const QString driveDir = m_drive.path();
    // These folders are written to the drive that the other tests list too. The guard removes them
    // even when a failed check leaves the function early.
    auto cleanup = qScopeGuard([&] {
        for (const char *name : {"rec-n", "rec-o", "rec-p"})
            QDir(driveDir + QLatin1Char('/') + QLatin1String(name)).removeRecursively();
    });
    auto newOnes = [](const BoxSource *box) {
        QStringList names;
        for (const RecordingInfo &r : box->recordings()) {
            if (r.isNew)
                names.append(r.driveBasename);
        }
        return names;
    };
    auto relist = [](BoxSource *box) {
        QSignalSpy listed(box, &RecordingSource::refreshFinished);
        box->refresh();
        return listed.wait(5000) && listed.at(0).at(0).toBool();
    };

    { // First run: the device's first listing seeds it.
        SeenStore store(statePath);
        // The store is declared before the manager and so is destroyed after it. Each block closes
        // both, which makes the next one a real restart that has only the state file and the
        // settings to go on.
        auto m = manager(&store);
        BoxSource *box = listedDen(*m);
        QVERIFY(box);
        QCOMPARE(newOnes(box), QStringList());
    }
    // Written while no manager exists, like a recording made while the program was closed.
    QVERIFY(writeDrive(driveDir, {{"rec-n", "Late", "N", {}}}));
    { // Second run: the recording that arrived since is new, until it is seen.
        SeenStore store(statePath);
        auto m = manager(&store);
        QCOMPARE(m->boxes().size(), 1);
        // Not added again: the box comes from the settings the first run saved. Its marks come
        // from the store, so the new listing is compared with what was there before.
        BoxSource *box = m->boxes().first();
        QVERIFY(relist(box));
        QCOMPARE(newOnes(box), QStringList{"rec-n"});
        QSignalSpy count(box, &BoxSource::newCountChanged);
        // 4242 is no play id on the box and must do no harm next to a valid one. The count is
        // announced once for the whole call.
        m->markSeen(kDen, {box->playIdForBasename(QStringLiteral("rec-n")), 4242});
        QCOMPARE(count.size(), 1);
        QCOMPARE(box->newCount(true), 0);
        // An address no box is remembered at is ignored.
        m->markSeen(QStringLiteral("127.0.3.99"), {1});
    }
    QVERIFY(writeDrive(driveDir, {{"rec-o", "Late", "O", {}}}));
    { // Third run: only the newest; a download marks it seen by its folder name.
        SeenStore store(statePath);
        auto m = manager(&store);
        BoxSource *box = m->boxes().first();
        QVERIFY(relist(box));
        // rec-n is missing here because the second run marked it seen and the store kept that. The
        // new marks would otherwise pile up with each restart.
        QCOMPARE(newOnes(box), QStringList{"rec-o"});
        QSignalSpy updated(box, &RecordingSource::recordingUpdated);
        m->markSeenByBasename(kDen, QStringLiteral("not-there"));
        QCOMPARE(updated.size(), 0);
        m->markSeenByBasename(kDen, QStringLiteral("rec-o"));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(newOnes(box), QStringList());

        // Forgetting the box forgets its marks: added again, nothing is new at first.
        m->removeBox(box->id());
        // This recording arrives between removing the box and adding it again. With the old marks
        // still stored it would be reported as new, while a box without marks takes its first
        // listing as already known.
        QVERIFY(writeDrive(driveDir, {{"rec-p", "Late", "P", {}}}));
        BoxSource *again = listedDen(*m);
        QVERIFY(again);
        QCOMPARE(newOnes(again), QStringList());
    }
}

void TestSourceManager::newCountInTheSourceList()
{
    const QString driveDir = m_drive.path();
    auto cleanup = qScopeGuard([&] { QDir(driveDir + "/rec-q").removeRecursively(); });
    SeenStore store(m_work.filePath(QStringLiteral("list-state.db")));
    auto m = manager(&store);
    BoxSource *box = listedDen(*m);
    QVERIFY(box);
    SourceListModel list(m.get());
    // Checks the model's own rules on each change and reports a violation as a test failure. It
    // watches in the background, so the test doesn't call it again.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Its only new recording is an ATSC 3.0 one.
    QVERIFY(writeDrive(driveDir, {{"rec-q", "Late", "Q", {}}}));
    QVERIFY(m_sim.overrideRecording(kDen, "rec-q", {{"protocol", "ATSC-3"}}));
    QSignalSpy listed(box, &RecordingSource::refreshFinished);
    // The revision rises with a new listing but not when the ATSC 3.0 setting changes, as the
    // checks below show. Whoever watches it is told of changed data, not of a changed view.
    const int revision = list.revision();
    box->refresh();
    QVERIFY(listed.wait(5000));
    QVERIFY(list.revision() > revision);
    // Row 0 is the local library, so Den, the only box, is row 1.
    const QModelIndex row = list.index(1, 0);
    QCOMPARE(row.data(SourceListModel::NewCountRole).toInt(), 1);

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy shown(&list, &SourceListModel::showAtsc3Changed);
    const int before = list.revision();
    list.setShowAtsc3(false);
    QCOMPARE(row.data(SourceListModel::NewCountRole).toInt(), 0);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(list.revision(), before);
    // One signal spans both rows and names just the count's role, so a view doesn't have to redraw
    // the rest.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{SourceListModel::NewCountRole});
    // Setting the same value again must stay silent, or a binding that writes the value back would
    // cause needless updates.
    list.setShowAtsc3(false);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(changed.size(), 1);
}

void TestSourceManager::localCopies()
{
    // A local copy under the device's folder name, and one under another name with the event id
    // of rec-b alone: event ids are reused, so only the folder name counts.
    const QString library = m_work.filePath(QStringLiteral("copies"));
    QVERIFY(writeDrive(library,
                       {{"rec-a", "News", "Monday", {}},
                        {"Tuesday copy", "News", "Tuesday", R"("event_id":502)"}}));
    auto m = manager();
    BoxSource *box = listedDen(*m);
    QVERIFY(box);
    // Looks the recording up in the box's current listing at each call, so it follows every
    // refresh and delete. It also gives false for a play id that is no longer listed, so a false
    // alone doesn't prove that the copy was looked for.
    auto onComputer = [&](uint playId) {
        for (const RecordingInfo &r : box->recordings()) {
            if (r.playId == playId)
                return m->isOnComputer(box, r);
        }
        return false;
    };
    QCOMPARE(onComputer(1), false);
    QSignalSpy index(m.get(), &SourceManager::localIndexChanged);
    m->localSource()->setRoot(QUrl::fromLocalFile(library));
    QCOMPARE(index.size(), 1);
    QCOMPARE(onComputer(1), true);
    // rec-b has a local recording with its event id 502, but in a folder named Tuesday copy, so it
    // doesn't count as being on this computer.
    QCOMPARE(onComputer(2), false);
    QCOMPARE(onComputer(3), false);
    m->localSource()->refresh();
    QCOMPARE(index.size(), 1); // same folders: no change

    // The box counts the recordings of each event id, whatever the library holds.
    QVERIFY(m_sim.overrideRecording(kDen, "rec-c", {{"event_id", 502}}));
    QSignalSpy listed(box, &RecordingSource::refreshFinished);
    box->refresh();
    QVERIFY(listed.wait(5000));
    // rec-b has event id 502 already and rec-c now has it too, which makes two on the device. The
    // local recording with the same event id isn't counted.
    QCOMPARE(box->eventCounts().value(502), 2);
    QCOMPARE(onComputer(2), false);
    QCOMPARE(onComputer(1), true);

    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    m->deleteRecordings(box->id(), {3});
    QVERIFY(deleted.wait(5000));
    // The count goes down with the delete itself, with no refresh asked for: rec-c is gone and
    // rec-b is left.
    QCOMPARE(box->eventCounts().value(502), 1);
    QCOMPARE(onComputer(2), false);

    QVERIFY(m_sim.overrideRecording(kDen, "rec-d", {{"recording", true}}));
    box->refresh();
    QVERIFY(listed.wait(5000));
    QCOMPARE(m->isRecordingActive(kDen, QStringLiteral("rec-d")), true);
    QCOMPARE(m->isRecordingActive(kDen, QStringLiteral("rec-e")), false);
    // An empty folder name matches nothing, even while another recording on that box is active.
    QCOMPARE(m->isRecordingActive(kDen, QString()), false);
}

// The library folder turns read-only (a read-only drive, a refused permission): a delete says so
// instead of calling the recordings in use, and an undo whose restore it refuses keeps its items
// and offers Undo again, which works once the folder can be changed.
void TestSourceManager::readOnlyLibrary_data()
{
    QTest::addColumn<QString>("when"); // what is read-only
    QTest::newRow("delete") << "delete";
    QTest::newRow("undo") << "undo";
}

void TestSourceManager::readOnlyLibrary()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, when);
    if (!g_privateMounts)
        SKIP_FOR_ENVIRONMENT("a private mount namespace");
    const QString library = m_work.filePath(QStringLiteral("ro-") + when);
    QVERIFY(writeDrive(library, {{"pilot", "Show", "Pilot", {}}, {"finale", "Show", "Finale", {}}}));
    // mount() takes the path as raw bytes, so the name has to be in the encoding used for file
    // names.
    const QByteArray lib = QFile::encodeName(library);
    // Bound onto itself, the folder becomes a mount of its own, so it can be made read-only
    // without touching the file system around it. This needs the private mount namespace checked
    // above.
    if (mount(lib.constData(), lib.constData(), nullptr, MS_BIND, nullptr) != 0)
        SKIP_FOR_ENVIRONMENT("a bind mount");
    // Set up right after the mount, so each later return releases the folder, a failed check
    // included. The lazy detach works even while something in it is still open.
    auto unmount = qScopeGuard([&] { umount2(lib.constData(), MNT_DETACH); });
    // With the bind flag a remount changes only the flags of this one mount. Leaving out the
    // read-only flag makes the folder writable again, which the second half of the undo row relies
    // on.
    const auto setReadOnly = [&](bool readOnly) {
        return mount(nullptr, lib.constData(), nullptr,
                     MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0), nullptr)
                == 0;
    };

    auto m = manager();
    m->localSource()->setRoot(QUrl::fromLocalFile(library));
    QCOMPARE(m->localSource()->recordings().size(), 2);
    QSignalSpy deleted(m.get(), &SourceManager::deleteFinished);
    QSignalSpy undone(m.get(), &SourceManager::undoFinished);
    const QStringList both{library + "/pilot", library + "/finale"};

    if (when == "delete") {
        QVERIFY(setReadOnly(true));
        // One recording, then two, because the message has its own wording for each.
        m->deleteRecordings(QStringLiteral("local"), {both.first()});
        m->deleteRecordings(QStringLiteral("local"), {both.first(), both.last()});
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(deleted.at(0),
                 (QList<QVariant>{"1 recording wasn't deleted: its drive is read-only or you aren't allowed to change "
                                  "its folder. Check the drive and the folder's permissions.",
                                  false, true, QStringList()}));
        QCOMPARE(deleted.at(1).at(0).toString(),
                 "2 recordings weren't deleted: their drive is read-only or you aren't allowed to "
                 "change their folder. Check the drive and the folder's permissions.");
        // A refused delete must leave the list alone as well as the files, or the recordings would
        // seem gone until the next refresh.
        QCOMPARE(m->localSource()->recordings().size(), 2);
        QVERIFY(QFileInfo::exists(both.first() + "/tn_metadata.db"));
        return;
    }

    // The delete runs while the folder can still be written, so that there is something to restore
    // once it can't.
    m->deleteRecordings(QStringLiteral("local"), {both.first(), both.last()});
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(1).toBool(), true); // can undo
    QVERIFY(setReadOnly(true));
    // One announced message covers one warning, and two items fail to restore, so it is announced
    // twice.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LocalSource: couldn't restore"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LocalSource: couldn't restore"));
    m->undoDelete();
    QCOMPARE(undone.size(), 1);
    QCOMPARE(undone.at(0),
             (QList<QVariant>{false,
                              "2 of 2 couldn't be restored. The library's "
                              "drive is read-only or you aren't allowed to "
                              "change its folder; fix that and choose Undo again.",
                              true}));
    // The items stay deleted after the failed undo, and the last value above, true, says that Undo
    // is still offered for them.
    QCOMPARE(m->localSource()->recordings().size(), 0);

    QVERIFY(setReadOnly(false));
    // Both recordings come back from the same delete, which shows that the failed attempt lost
    // none of its items.
    m->undoDelete();
    QCOMPARE(undone.size(), 2);
    QCOMPARE(undone.at(1), (QList<QVariant>{true, "Restored 2 episodes of Show.", false}));
    QCOMPARE(m->localSource()->recordings().size(), 2);
    QVERIFY(QFileInfo::exists(both.first() + "/tn_metadata.db"));
#else
    // Other platforms skip the rows visibly and don't pass them without having checked anything.
    SKIP_FOR_ENVIRONMENT("Linux mounts (a read-only bind mount)");
#endif
}

int main(int argc, char **argv)
{
    // This main is written out in place of QTEST_MAIN so that the mounts are set up before the
    // application object exists. On Linux a mount namespace belongs to a thread and is inherited
    // by the threads it starts, so entering it first lets the later worker threads see the same
    // mounts.
    g_privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestSourceManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sourcemanager.moc"
