// The device recordings model against simulated devices: binding to a box, its cached and fresh
// lists, row signals, state forwarding, the loading announcements, and the local-copy test
// through the device tab's filter and series list.

#include "recordingtable.h"
#include "sourcefixture.h"

#include "deviceidentity.h"
#include "remoterecordingsfiltermodel.h"
#include "remoterecordingsmodel.h"
#include "seriesmodel.h"
#include "sourcemanager.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace SourceFixture;

namespace {

const QString kDen = QStringLiteral("127.0.7.10");
const QString kDenId = QStringLiteral("a1b2c3d40710");
const QString kAttic = QStringLiteral("127.0.7.11");
const QString kAtticId = QStringLiteral("a1b2c3d40711");
// No device is simulated at this address. It serves as a host the manager does not know, and later
// as a box that never answers.
const QString kNobody = QStringLiteral("127.0.7.250");

// Play ids follow the drive's order: rec-a 1 ... rec-e 5 on the den, att-a 1, att-b 2 in the
// attic.
const QList<Recording> kDenDrive = {
        {"rec-a", "News", "Monday", R"("event_id":501,"start_time":1709290800,"series_id":77)"},
        {"rec-b", "News", "Tuesday", R"("event_id":502,"start_time":1709377200,"series_id":77)",
         "1000000000007001"},
        {"rec-c", "News", "Wednesday", R"("start_time":1709463600,"series_id":77)"},
        {"rec-d", "Movie", "", R"("event_id":504,"start_time":1709550000)"},
        {"rec-e", "Show", "Pilot", {}},
};
// Two showings with the same name, 86400 seconds or one day apart. The names differ from those on
// the den, so a row from the wrong box is easy to spot.
const QList<Recording> kAtticDrive = {
        {"att-a", "Weather", "", R"("start_time":1709290800)"},
        {"att-b", "Weather", "", R"("start_time":1709377200)"},
};

// Takes any item model, so the same helper lists the rows of the recordings model and of the
// filter placed over it.
QStringList names(const QAbstractItemModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.append(m.index(r, 0).data(RemoteRecordingsModel::DriveBasenameRole).toString());
    return out;
}

// Every signal of the model's own interface, counted.
struct Spies
{
    // Counting starts here, so tests create this after their setup and see only the signals of the
    // step under test.
    explicit Spies(RemoteRecordingsModel *m)
        : count(m, &RemoteRecordingsModel::countChanged)
        , loading(m, &RemoteRecordingsModel::loadingChanged)
        , host(m, &RemoteRecordingsModel::hostChanged)
        , instance(m, &RemoteRecordingsModel::instanceChanged)
        , offline(m, &RemoteRecordingsModel::offlineChanged)
        , finished(m, &RemoteRecordingsModel::loadFinished)
        , resets(m, &QAbstractItemModel::modelReset)
    { }
    // Zero means that not one of these signals was sent. dataChanged is not among them, so tests
    // that care about it watch it with a spy of their own.
    int total() const
    {
        return int(count.size() + loading.size() + host.size() + instance.size() + offline.size()
                   + finished.size() + resets.size());
    }
    QSignalSpy count, loading, host, instance, offline, finished, resets;
};

} // namespace

// The simulator and its drives live for the whole run, while the manager, the model and its tester
// are built anew for each test. Most tests add a box, load its host and wait for loadFinished
// before they look at anything. What happens inside a call is checked before the first wait,
// because the event loop has not run yet at that point.
class TestRemoteRecordingsModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rolesAndMaps();
    void loadShowsTheCachedListThenTheFresh();
    void loadOfTheShownHost();
    void loadOfAnUnknownHostChangesNothing();
    void signalsOfAnotherBoxAreIgnored();
    void failedRefreshKeepsTheRows();
    void rowSignals();
    void removingTheShownBox();
    void listingTheBoxStartsItselfIsAnnounced();
    void everyStateChangeAnnouncesOffline();
    void localCopies();
    void localCopyMatches_data();
    void localCopyMatches();

private:
    BoxSource *add(const QString &host, const QString &id);

    // The directories are declared before the simulator and so are destroyed after it: the drives
    // outlast the process that serves them.
    QTemporaryDir m_den;
    QTemporaryDir m_attic;
    QTemporaryDir m_work;
    SimProcess m_sim;
    // The manager gets a pointer to this object, so it has to stay declared ahead of m_manager.
    DeviceIdentity m_identity;
    std::unique_ptr<SourceManager> m_manager;
    std::unique_ptr<RemoteRecordingsModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestRemoteRecordingsModel::initTestCase()
{
    // A default-constructed QSettings takes its location from these two names, so they have to be
    // set before init() first clears the settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    // The drives are on disk before the simulator starts with their paths.
    QVERIFY(writeDrive(m_den.path(), kDenDrive));
    QVERIFY(writeDrive(m_attic.path(), kAtticDrive));
    const QJsonArray devices{deviceConfig(kDen, kDenId, m_den.path(), "Den"),
                             deviceConfig(kAttic, kAtticId, m_attic.path(), "Attic")};
    QVERIFY2(m_sim.start(QJsonObject{{"devices", devices}}), qPrintable(m_sim.errorString()));
}

void TestRemoteRecordingsModel::init()
{
    // The devices outlive a test, so faults, deletions and raised instances from the test before
    // are reset first.
    QVERIFY(m_sim.reset(kDen));
    QVERIFY(m_sim.reset(kAttic));
    // Cleared before the manager is built, so nothing stored by an earlier test is there for it to
    // find.
    QSettings().clear();
    m_manager = std::make_unique<SourceManager>(&m_identity);
    // Set before a box is added, so each box of the test comes after the timing change.
    m_manager->setBoxTiming(manualTiming());
    m_model = std::make_unique<RemoteRecordingsModel>(m_manager.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestRemoteRecordingsModel::cleanup()
{
    // Taken down in the reverse order of creation: the tester holds a pointer to the model, and
    // the model one to the manager.
    m_tester.reset();
    m_model.reset();
    m_manager.reset();
}

// Goes through the id that addBox() returns and hands back the box itself, for tests that ping it,
// refresh it or emit its signals directly.
BoxSource *TestRemoteRecordingsModel::add(const QString &host, const QString &id)
{
    return m_manager->boxForId(m_manager->addBox(host, QString(), id, 2));
}

void TestRemoteRecordingsModel::rolesAndMaps()
{
    QCOMPARE(m_model->roleNames(), RecordingTable::deviceRoles());
    // Gives rec-c the play id that rec-b already has, for the lookup at the end. It has to happen
    // before the load that reads the list.
    QVERIFY(m_sim.overrideRecording(kDen, "rec-c", {{"play_id", 2}}));
    add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    // Waits up to five seconds for the next signal, and fails the test if none comes.
    QVERIFY(finished.wait(5000));
    QCOMPARE(m_model->rowCount(), 5);
    // The list is flat, so a row has no children.
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 0);

    const QModelIndex first = m_model->index(0, 0);
    // The display role and the numbers 256 and 284 lie outside the model's own roles, so they read
    // as invalid values.
    QCOMPARE(first.data(Qt::DisplayRole), QVariant());
    QCOMPARE(first.data(256), QVariant());
    QCOMPARE(first.data(284), QVariant());
    QCOMPARE(first.data(RemoteRecordingsModel::RecordedAtRole).toDateTime(),
             QDateTime::fromSecsSinceEpoch(1709290800));
    QCOMPARE(first.data(RemoteRecordingsModel::SeriesIdRole).toLongLong(), 77);
    // The value has to be a string by type, even for a recording without a poster.
    QCOMPARE(first.data(RemoteRecordingsModel::PosterUrlRole).metaType().id(),
             int(QMetaType::QString));

    // A recording without dates reads null dates, in its row and in its map.
    const QModelIndex undated = m_model->index(4, 0);
    QVERIFY(undated.data(RemoteRecordingsModel::RecordedAtRole).isNull());
    QVERIFY(undated.data(RemoteRecordingsModel::AirDateRole).isNull());

    const QVariantMap map = m_model->recordingAt(4);
    const QStringList keys{"name",        "title",       "seasonEpisode", "channel",
                           "atscVersion", "description", "recordedAt",    "airDate",
                           "isSeries",    "duration",    "playId",        "entryId",
                           "position",    "thumbName",   "posterUrl",     "driveBasename",
                           "numBytes",    "isRecording", "isEncrypted",   "isPartial"};
    // A QVariantMap returns its keys sorted, while the expected list follows the order of the
    // fields. Both are sorted, so only a missing or an extra key makes a difference.
    QStringList got = map.keys();
    QStringList want = keys;
    got.sort();
    want.sort();
    QCOMPARE(got, want);
    QVERIFY(map.value("recordedAt").isNull());
    QCOMPARE(map.value("driveBasename").toString(), QString("rec-e"));
    // rec-e is fifth on the drive, so its play id is 5.
    QCOMPARE(map.value("playId").toUInt(), 5u);

    // The valid rows are 0 to 4. One step outside at either end gives an empty map.
    QVERIFY(m_model->recordingAt(-1).isEmpty());
    QVERIFY(m_model->recordingAt(5).isEmpty());
    // Two rows with play id 2: the lower one answers.
    QCOMPARE(m_model->recordingForPlayId(2).value("driveBasename").toString(), QString("rec-b"));
    QVERIFY(m_model->recordingForPlayId(99).isEmpty());
}

void TestRemoteRecordingsModel::loadShowsTheCachedListThenTheFresh()
{
    BoxSource *attic = add(kAttic, kAtticId);
    add(kDen, kDenId);
    // Lists the attic while the model shows nothing, so the box already holds a list when
    // load(kAttic) comes. The den is left unlisted on purpose.
    QSignalSpy atticListed(attic, &RecordingSource::refreshFinished);
    attic->refresh();
    QVERIFY(atticListed.wait(5000));

    Spies spies(m_model.get());
    m_model->load(kDen);
    // Never listed: its last known list is empty, shown at once; the listing runs.
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->host(), kDen);
    QVERIFY(m_model->loading());
    QCOMPARE(spies.host.size(), 1);
    QCOMPARE(spies.resets.size(), 1);
    QVERIFY(spies.finished.wait(5000));
    // The first argument of loadFinished tells success, the second is the error text, which is
    // empty here.
    QCOMPARE(spies.finished.at(0).at(0).toBool(), true);
    QCOMPARE(spies.finished.at(0).at(1).toString(), QString());
    QVERIFY(!m_model->loading());
    QCOMPARE(names(*m_model), (QStringList{"rec-a", "rec-b", "rec-c", "rec-d", "rec-e"}));
    QCOMPARE(m_model->instance(), 1);

    spies.finished.clear();
    m_model->load(kAttic);
    // Checked without waiting: the rows come from the list the attic fetched earlier. The same
    // names are expected once the fresh listing is in.
    QCOMPARE(names(*m_model), (QStringList{"att-a", "att-b"}));
    QVERIFY(spies.finished.wait(5000));
    QCOMPARE(names(*m_model), (QStringList{"att-a", "att-b"}));

    // The instance of the device's next listing reaches the model.
    QVERIFY(m_sim.bumpInstance(kAttic, 4) != 0);
    QSignalSpy instance(m_model.get(), &RemoteRecordingsModel::instanceChanged);
    m_model->load(kAttic);
    QVERIFY(spies.finished.wait(5000));
    QCOMPARE(instance.size(), 1);
    QCOMPARE(m_model->instance(), 5);
}

void TestRemoteRecordingsModel::loadOfTheShownHost()
{
    add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));

    Spies spies(m_model.get());
    // Counts the list requests so far. Loading the host already shown has to add exactly one.
    const int lists = int(tcpRequests(m_sim, kDen, 1).size());
    m_model->load(kDen);
    // The host has not changed, so there is no host signal and no reset, and the five rows stay in
    // place while the listing runs.
    QCOMPARE(spies.host.size(), 0);
    QCOMPARE(spies.resets.size(), 0);
    QCOMPARE(m_model->rowCount(), 5);
    // Loading and offline are announced inside the call even though the host stays the same.
    QCOMPARE(spies.loading.size() >= 1, true);
    QCOMPARE(spies.offline.size() >= 1, true);
    QVERIFY(spies.finished.wait(5000));
    QCOMPARE(int(tcpRequests(m_sim, kDen, 1).size()), lists + 1);
    // One set of connections: one result per listing (a second connection would have answered
    // in the same emission).
    QCOMPARE(spies.finished.size(), 1);
}

void TestRemoteRecordingsModel::loadOfAnUnknownHostChangesNothing()
{
    add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));

    Spies spies(m_model.get());
    // This host was never added to the manager. Neither it nor the empty host may send a signal or
    // replace the den.
    m_model->load(kNobody);
    m_model->load(QString());
    QCOMPARE(spies.total(), 0);
    QCOMPARE(m_model->host(), kDen);
    QCOMPARE(m_model->rowCount(), 5);
}

void TestRemoteRecordingsModel::signalsOfAnotherBoxAreIgnored()
{
    BoxSource *den = add(kDen, kDenId);
    add(kAttic, kAtticId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    // The den was shown first, so its signals were connected to the model. Moving to the attic has
    // to drop those connections.
    m_model->load(kAttic);
    QVERIFY(finished.wait(5000));

    Spies spies(m_model.get());
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Emitted by hand with row 0, which also exists in the attic's list, so a connection left in
    // place would touch a real row there.
    emit den->recordingInserted(0);
    emit den->recordingRemoved(0);
    emit den->recordingUpdated(0);
    QSignalSpy denListed(den, &RecordingSource::refreshFinished);
    // A real listing and a real seen mark follow, since these send signals along other paths than
    // the three above.
    den->refresh();
    QVERIFY(denListed.wait(5000));
    den->markSeen({1, 2});
    QCOMPARE(spies.total(), 0);
    // Spies leaves dataChanged out, so it is checked on its own.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(names(*m_model), (QStringList{"att-a", "att-b"}));
}

void TestRemoteRecordingsModel::failedRefreshKeepsTheRows()
{
    add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    // Raises the device's instance before the listing is made to fail. The model must not take up
    // the new instance from a failed listing, so instanceChanged stays silent below.
    QVERIFY(m_sim.bumpInstance(kDen) != 0);

    // The simulator now answers the list request with an error, so the refresh fails although the
    // device can be reached.
    QVERIFY(m_sim.setFaults(kDen, {{"fail", QJsonObject{{"DVR_LIST", "BUSY"}}}}));
    QSignalSpy instance(m_model.get(), &RemoteRecordingsModel::instanceChanged);
    // Drops the result of the first load, so that index 0 below is the failed one.
    finished.clear();
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!finished.at(0).at(1).toString().isEmpty());
    QCOMPARE(m_model->rowCount(), 5);
    QCOMPARE(instance.size(), 0);
}

void TestRemoteRecordingsModel::rowSignals()
{
    add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));

    // A position report changes one row and names the three update roles.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Play id 2 is rec-b in row 1. The change is announced inside the call, so no wait is needed.
    m_manager->updatePosition(kDen, 2, 40);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    // Compared as a list, so the order of the roles counts too.
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
             (QList<int>{RemoteRecordingsModel::PositionRole, RemoteRecordingsModel::WatchedRole,
                         RemoteRecordingsModel::IsNewRole}));
    QCOMPARE(m_model->index(1, 0).data(RemoteRecordingsModel::PositionRole).toInt(), 40);

    // A delete removes its row; every row then re-announces onComputer; undo inserts it again.
    changed.clear();
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy counts(m_model.get(), &RemoteRecordingsModel::countChanged);
    QSignalSpy deleted(m_manager.get(), &SourceManager::deleteFinished);
    // Play id 3 is rec-c, third on the drive, so row 2 goes and rec-d and rec-e move up.
    m_manager->deleteRecordings(QStringLiteral("box:") + kDenId, {3});
    QVERIFY(deleted.wait(5000));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QVERIFY(counts.size() >= 1);
    QCOMPARE(names(*m_model), (QStringList{"rec-a", "rec-b", "rec-d", "rec-e"}));
    // Looks for one signal that spans the first to the last row and names exactly these two roles.
    // The last row is read when the lambda runs: row 3 after the delete, row 4 after the undo. A
    // signal for a single row does not match.
    const auto onComputerAnnounced = [&] {
        for (const QList<QVariant> &args : changed) {
            if (args.at(0).toModelIndex().row() == 0
                && args.at(1).toModelIndex().row() == m_model->rowCount() - 1
                && args.at(2).value<QList<int>>()
                        == QList<int>{RemoteRecordingsModel::OnComputerRole,
                                      RemoteRecordingsModel::CopyOnComputerRole})
                return true;
        }
        return false;
    };
    // The announcement may come after deleteFinished, so it is polled for instead of checked once.
    QTRY_VERIFY(onComputerAnnounced());

    changed.clear();
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy undone(m_manager.get(), &SourceManager::undoFinished);
    m_manager->undoDelete();
    QVERIFY(undone.wait(5000));
    // Polled as well, because the row may return after undoFinished has been sent.
    QTRY_COMPARE(inserted.size(), 1);
    // rec-c is back in its old place, not at the end of the list.
    QCOMPARE(names(*m_model), (QStringList{"rec-a", "rec-b", "rec-c", "rec-d", "rec-e"}));
    QTRY_VERIFY(onComputerAnnounced());
}

void TestRemoteRecordingsModel::removingTheShownBox()
{
    add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    // Raises the instance from 1 to 3, so the value that stays after the removal cannot be
    // mistaken for a starting value.
    QVERIFY(m_sim.bumpInstance(kDen, 2) != 0);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    QCOMPARE(m_model->instance(), 3);

    Spies spies(m_model.get());
    // All checks below run without an event loop in between, so the model has to let go of the box
    // inside this call.
    m_manager->removeBox(QStringLiteral("box:") + kDenId);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->host(), QString());
    // Rows and host are cleared, but the instance keeps its last value.
    QCOMPARE(m_model->instance(), 3);
    QCOMPARE(spies.host.size(), 1);
    QVERIFY(spies.count.size() >= 1);
    // Loading and offline are each announced once, although no listing was running and the box was
    // not offline.
    QCOMPARE(spies.loading.size(), 1);
    QCOMPARE(spies.offline.size(), 1);
    QVERIFY(!m_model->loading());
    QVERIFY(!m_model->offline());
    // An empty model has no row 0, so the index is invalid and so is the value read from it.
    QCOMPARE(m_model->index(0, 0).data(RemoteRecordingsModel::OnComputerRole), QVariant());
}

// A box that answers pings again lists itself; the model announces that it is loading.
void TestRemoteRecordingsModel::listingTheBoxStartsItselfIsAnnounced()
{
    BoxSource *den = add(kDen, kDenId);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));

    QList<bool> announced;
    // Stores what loading() returns at the moment of the signal, so the test also shows that the
    // state is already up to date when listeners hear of it.
    connect(m_model.get(), &RemoteRecordingsModel::loadingChanged, this,
            [&] { announced.append(m_model->loading()); });
    // Both pings are lost, and each is waited out before the next is sent. After the second one
    // the box counts as offline.
    QVERIFY(m_sim.setFaults(kDen, {{"drop_pings", 2}}));
    for (int i = 0; i < 2; ++i) {
        den->pingNow();
        QTRY_VERIFY(!den->isPinging());
    }
    QVERIFY(m_model->offline());
    // Going offline is not a listing, so loading has not been announced.
    QVERIFY(announced.isEmpty());

    finished.clear();
    // The third ping is answered and the box lists itself. Nobody calls load() here, so the model
    // can learn of the listing only from the box.
    den->pingNow();
    QVERIFY(finished.wait(5000));
    QVERIFY(!m_model->offline());
    // At least two announcements are expected, the first true and the last false. Repeated values
    // in between are allowed.
    QCOMPARE(announced.size() >= 2, true);
    QCOMPARE(announced.first(), true);
    QCOMPARE(announced.last(), false);
    QVERIFY(!m_model->loading());
}

void TestRemoteRecordingsModel::everyStateChangeAnnouncesOffline()
{
    add(kDen, kDenId);
    // Created before load(), so the signals sent during the call are counted too.
    QSignalSpy offline(m_model.get(), &RemoteRecordingsModel::offlineChanged);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    // Ready -> Loading, Loading -> Ready, and the one at the end of load().
    QCOMPARE(offline.size(), 3);
    QVERIFY(!m_model->offline());

    // A box that does not share its library is not offline.
    QVERIFY(m_sim.setFaults(kDen, {{"not_shared", true}}));
    offline.clear();
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    QCOMPARE(offline.size(), 3);
    QVERIFY(!m_model->offline());
    QCOMPARE(finished.last().at(0).toBool(), false);

    // An address nobody answers at is offline after its listing fails.
    add(kNobody, QString());
    // The box was added for an address without a device, so loadFinished reports the failure and
    // the model turns offline.
    m_model->load(kNobody);
    QVERIFY(finished.wait(5000));
    QVERIFY(m_model->offline());
}

// A local library holding rec-a under its own folder name and another recording with rec-b's
// event id alone (no channel, no start): only rec-a is on the computer.
void TestRemoteRecordingsModel::localCopies()
{
    // Chains the models as the device tab does: recordings model, filter, series list. A change in
    // the local library has to travel through all three.
    add(kDen, kDenId);
    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(m_model.get());
    QAbstractItemModelTester filterTester(&filter,
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    SeriesModel series;
    series.setSource(&filter);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    filter.setChip(RemoteRecordingsFilterModel::NotOnComputerChip);
    // There is no local library yet, so none of the five rows counts as being on the computer.
    QCOMPARE(filter.rowCount(), 5);

    const QString library = m_work.filePath(QStringLiteral("library"));
    QVERIFY(writeDrive(library,
                       {{"rec-a", "News", "Monday", {}},
                        {"Tuesday copy", "News", "Tuesday", R"("event_id":502)"},
                        {"Other", "Movie", "", R"("event_id":999)"}}));
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_manager->localSource()->setRoot(QUrl::fromLocalFile(library));
    // The library is read inside setRoot(), and a single signal covers all rows.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
             (QList<int>{RemoteRecordingsModel::OnComputerRole,
                         RemoteRecordingsModel::CopyOnComputerRole}));

    QList<bool> onComputer;
    for (int r = 0; r < m_model->rowCount(); ++r)
        onComputer.append(m_model->index(r, 0).data(RemoteRecordingsModel::OnComputerRole).toBool());
    // Only rec-a matches by folder name. The "Tuesday copy" shares event id 502 with rec-b, which
    // is not enough.
    QCOMPARE(onComputer, (QList<bool>{true, false, false, false, false}));
    // The chip was set before the library appeared, so the filter dropped rec-a because of the
    // announced role alone.
    QCOMPARE(names(filter), (QStringList{"rec-b", "rec-c", "rec-d", "rec-e"}));

    // One of the three News episodes is here: the series is not all on the computer until the
    // other two arrive under their folder names.
    filter.setChip(RemoteRecordingsFilterModel::AllChip);
    // Delivers the events queued so far, so the series list has taken in the chip change before it
    // is read.
    QCoreApplication::sendPostedEvents();
    // Looks the series up by key each time, since its row may move. Series id 77 is shared by
    // rec-a, rec-b and rec-c.
    const auto newsOnComputer = [&] {
        return series.index(series.indexOfKey("s:77"), 0).data(SeriesModel::AllOnComputerRole).toBool();
    };
    QVERIFY(!newsOnComputer());
    QVERIFY(writeDrive(library, {{"Wednesday", "News", "Wednesday", {}}}));
    m_manager->localSource()->refresh();
    QVERIFY(!newsOnComputer()); // another folder name and no event id: not recognised
    // rec-a is still in the library from the first write, so these two folders complete the
    // series.
    QVERIFY(writeDrive(library,
                       {{"rec-b", "News", "Tuesday", {}}, {"rec-c", "News", "Wednesday", {}}}));
    m_manager->localSource()->refresh();
    QCoreApplication::sendPostedEvents();
    QVERIFY(newsOnComputer());
}

// rec-b (event 502 on 7.1, starting 1709377200) against one local recording. Only its own folder
// name puts it on the computer (Download replaced by the check, hidden by "Not on this
// computer"); the same event on the same channel at the same start under another name is a
// likely copy that still offers Download; an event id with anything else differing is neither.
void TestRemoteRecordingsModel::localCopyMatches_data()
{
    // The first three columns describe the single local recording; the last two are the flags
    // expected for rec-b. No row expects both flags at once.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("channelId");
    QTest::addColumn<bool>("onComputer");
    QTest::addColumn<bool>("copy");

    const QString ch7 = "1000000000007001";
    // The folder name is enough by itself, with no event, channel or start to compare.
    QTest::newRow("same folder name") << "rec-b" << QByteArray() << QString() << true << false;
    QTest::newRow("same event id, no channel or start")
            << "Tuesday copy" << QByteArray(R"("event_id":502)") << QString() << false << false;
    QTest::newRow("same event id on another channel")
            << "Tuesday copy" << QByteArray(R"("event_id":502,"start_time":1709377200)")
            << "1000000000009001" << false << false;
    // The start is 604800 seconds later, exactly one week, as for a repeat in the same weekly
    // slot.
    QTest::newRow("same event id at another time")
            << "Tuesday copy" << QByteArray(R"("event_id":502,"start_time":1709982000)") << ch7
            << false << false;
    QTest::newRow("same event, channel and start under another folder name")
            << "Tuesday copy" << QByteArray(R"("event_id":502,"start_time":1709377200)") << ch7
            << false << true;
    // Event, channel and start agree as in the row above, but the folder name decides: on the
    // computer, and so not reported as a likely copy.
    QTest::newRow("the same under its own folder name")
            << "rec-b" << QByteArray(R"("event_id":502,"start_time":1709377200)") << ch7 << true
            << false;
}

void TestRemoteRecordingsModel::localCopyMatches()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, program);
    QFETCH(QString, channelId);
    QFETCH(bool, onComputer);
    QFETCH(bool, copy);

    add(kDen, kDenId);
    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(m_model.get());
    // Set before the rows arrive, so the filter has to follow the load as well as the later change
    // in the library.
    filter.setChip(RemoteRecordingsFilterModel::NotOnComputerChip);
    QSignalSpy finished(m_model.get(), &RemoteRecordingsModel::loadFinished);
    m_model->load(kDen);
    QVERIFY(finished.wait(5000));
    // The index stays usable after the library is set, because that changes only values and
    // neither adds, removes nor resets rows.
    const QModelIndex recB = m_model->index(1, 0);
    QCOMPARE(recB.data(RemoteRecordingsModel::DriveBasenameRole).toString(), QString("rec-b"));
    // Makes sure that rec-b really has a channel. Without one, the rows about another channel
    // would prove nothing.
    QCOMPARE(recB.data(RemoteRecordingsModel::ChannelRole).toString(), QString("7.1 (ATSC-1)"));

    // Each data row gets a directory of its own, so no folder from the row before can match.
    QTemporaryDir library;
    QVERIFY(writeDrive(library.path(), {{folder, "News", "Tuesday", program, channelId}}));
    m_manager->localSource()->setRoot(QUrl::fromLocalFile(library.path()));
    QCOMPARE(recB.data(RemoteRecordingsModel::OnComputerRole).toBool(), onComputer);
    QCOMPARE(recB.data(RemoteRecordingsModel::CopyOnComputerRole).toBool(), copy);
    // The filter goes by onComputer alone: a likely copy under another folder name stays in the
    // list.
    QCOMPARE(names(filter).contains("rec-b"), !onComputer);
}

QTEST_GUILESS_MAIN(TestRemoteRecordingsModel)
#include "tst_remoterecordingsmodel.moc"
