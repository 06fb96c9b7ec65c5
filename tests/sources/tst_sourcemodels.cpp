// The discovered-device model and the source list model over a source manager.

#include "boxsource.h"
#include "deviceidentity.h"
#include "remotedevicemodel.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Fills only what most rows need; flags, tuner count and subscription stay at the message's
// defaults, and a test that needs them sets them afterwards. The default address is shared, so
// devices in one list are told apart by id.
imgr::ImgrMsg device(const QByteArray &name, const QByteArray &id, const QByteArray &ip = "10.0.0.1")
{
    imgr::ImgrMsg m;
    m.type = imgr::kTypeAnswer;
    m.name = name;
    m.deviceId = id;
    m.ip = ip;
    return m;
}

// Reads the role from top to bottom in row order, so comparing the result with a list checks the
// order and the number of rows at once.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role).toString();
    return values;
}

// A manager with the discovered-device model over it, watched by the model tester.
struct DeviceModelFixture
{
    // The declaration order matters: each member takes a pointer to the one above it, and
    // destruction runs in reverse, so the tester goes before the model, the model before the
    // manager and the manager before the identity.
    DeviceIdentity identity;
    SourceManager manager{&identity};
    RemoteDeviceModel model{&manager};
    // In QtTest mode a broken model rule, such as a wrong signal around a reset, is reported as a
    // failure of the running test, even where the test itself compares nothing.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// A manager whose boxes are added first; list() then builds the source list over it.
struct SourceListFixture
{
    DeviceIdentity identity;
    SourceManager manager{&identity};
    // Empty until list() runs. Both pointers stand below the manager, so the tester and then the
    // model are destroyed while the manager still exists.
    std::unique_ptr<SourceListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Boxes added before this call are part of the model's first contents and cause no signals;
    // boxes added after it arrive as changes. Call it once per fixture: a second call would
    // destroy the model that the earlier reference points to.
    SourceListModel &list()
    {
        model = std::make_unique<SourceListModel>(&manager);
        tester = std::make_unique<QAbstractItemModelTester>(
                model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return *model;
    }
};

} // namespace

// Qt Test runs the private slots by name: initTestCase once before the tests, and a slot ending in
// _data before the slot it is named after, which then runs once for each row. Each test builds its
// own fixture, so no model or manager state passes between them.
class TestSourceModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void deviceOrder_data();
    void deviceOrder();
    void deviceRoles();
    void deviceIdDisplay_data();
    void deviceIdDisplay();
    void addedFollowsManager();
    void emptySweepEmptiesModel();

    void sourceRows();
    void renameIsOneRowChange();
    void addingAndRemovingBoxesResets();
    void nameForHost();
    void failedPingsMakeRowOffline();
};

void TestSourceModels::initTestCase()
{
    // The device order follows the user's collation; the tests fix it to English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSourceModels::deviceOrder_data()
{
    // The column names and types here must match the QFETCH calls in deviceOrder, which look them
    // up by text at run time.
    QTest::addColumn<QList<imgr::ImgrMsg>>("devices");
    QTest::addColumn<QStringList>("expectedIds");

    // By code units the order would be Basement, Den, attic, since capitals have lower codes than
    // small letters. The locale's order is attic, Basement, Den, which gives the ids ending in 2,
    // 3, 1.
    QTest::newRow("names in the locale's order, not code-unit order")
            << QList<imgr::ImgrMsg>{device("Den", "000000000001"), device("attic", "000000000002"),
                                    device("Basement", "000000000003")}
            << QStringList{"000000000002", "000000000003", "000000000001"};
    // The devices go in opposite to the expected order, so a model that merely kept the incoming
    // order would fail.
    QTest::newRow("same name: by id text")
            << QList<imgr::ImgrMsg>{device("Den", "1b0000000000"), device("Den", "0a0000000000")}
            << QStringList{"0a0000000000", "1b0000000000"};
    // Ids compare by character code, unlike names: A is 65 and a is 97. Two ids that differ only
    // in case also remain two rows.
    QTest::newRow("same name: capital letters before small ones")
            << QList<imgr::ImgrMsg>{device("Den", "a10000000000"), device("Den", "A10000000000")}
            << QStringList{"A10000000000", "a10000000000"};
    QTest::newRow("an empty name sorts where the empty text does")
            << QList<imgr::ImgrMsg>{device("attic", "000000000001"), device("", "000000000002")}
            << QStringList{"000000000002", "000000000001"};
}

void TestSourceModels::deviceOrder()
{
    QFETCH(QList<imgr::ImgrMsg>, devices);
    QFETCH(QStringList, expectedIds);
    DeviceModelFixture f;
    f.model.setDevices(devices);
    // Compares raw ids because names repeat in some rows and could not show which device came
    // first.
    QCOMPARE(column(f.model, RemoteDeviceModel::DeviceIdRawRole), expectedIds);
}

void TestSourceModels::deviceRoles()
{
    DeviceModelFixture f;
    RemoteDeviceModel &model = f.model;

    // The explicit length of 8 keeps the zero byte and the text behind it in the array; without it
    // the array would end at the zero byte. The model must cut the name there and show Den.
    imgr::ImgrMsg d = device(QByteArray("Den\0junk", 8), "5e7f000003a1", "127.0.3.9");
    d.model = "SIMTUNER";
    d.flags = imgr::kFlagShareLibrary | imgr::kFlagShareTuner;
    d.numTuners = 4;
    d.subscription = 1;
    // The zero byte comes first here, so the name reads as empty. This device therefore sorts to
    // row 0 although it is passed second.
    imgr::ImgrMsg bare = device(QByteArray("\0Den", 4), "5e7f000003a2", "127.0.3.10");
    model.setDevices({d, bare});

    const QModelIndex first = model.index(0, 0);
    QCOMPARE(first.data(RemoteDeviceModel::NameRole).toString(), QString());
    const QModelIndex den = model.index(1, 0);
    QCOMPARE(den.data(RemoteDeviceModel::NameRole).toString(), QStringLiteral("Den"));
    QCOMPARE(den.data(RemoteDeviceModel::IpRole).toString(), QStringLiteral("127.0.3.9"));
    QCOMPARE(den.data(RemoteDeviceModel::DeviceModelRole).toString(), QStringLiteral("SIMTUNER"));
    QCOMPARE(den.data(RemoteDeviceModel::NumTunersRole).toInt(), 4);
    QCOMPARE(den.data(RemoteDeviceModel::HasLibraryRole).toBool(), true);
    QCOMPARE(den.data(RemoteDeviceModel::HasTunerRole).toBool(), true);
    QCOMPARE(den.data(RemoteDeviceModel::SubscriptionRole).toBool(), true);
    // The second device had no flags or subscription set, so these roles must not carry over
    // values from the other row.
    QCOMPARE(first.data(RemoteDeviceModel::HasLibraryRole).toBool(), false);
    QCOMPARE(first.data(RemoteDeviceModel::SubscriptionRole).toBool(), false);
    // One past the last role, and the standard display role below, give an invalid value: the
    // model answers to its own roles only.
    QVERIFY(!den.data(RemoteDeviceModel::AddedRole + 1).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());

    const QHash<int, QByteArray> names = model.roleNames();
    // The numbers are written out on purpose: Qt::UserRole is 256, so the roles run from 257 to
    // 266, and shifting the enumeration makes this fail.
    QCOMPARE(names.value(257), QByteArray("name"));
    QCOMPARE(names.value(266), QByteArray("added"));
}

void TestSourceModels::deviceIdDisplay_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");
    // Twelve characters are split into groups of four: 5e7f, 0000 and 03a1, joined by hyphens.
    QTest::newRow("twelve digits") << QByteArray("5e7f000003a1") << QStringLiteral("5e7f-0000-03a1");
    QTest::newRow("ten characters stay as they are")
            << QByteArray("5e7f000003") << QStringLiteral("5e7f000003");
    // The last four characters, ffff, are left out of the shown form but stay in the raw role.
    QTest::newRow("sixteen characters: the first twelve")
            << QByteArray("5e7f000003a1ffff") << QStringLiteral("5e7f-0000-03a1");
}

void TestSourceModels::deviceIdDisplay()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    DeviceModelFixture f;
    RemoteDeviceModel &model = f.model;
    model.setDevices({device("Den", raw)});
    // The shown form can be the same for two different ids, so the raw role has to return the full
    // text unchanged.
    QCOMPARE(model.index(0, 0).data(RemoteDeviceModel::DeviceIdRole).toString(), shown);
    QCOMPARE(model.index(0, 0).data(RemoteDeviceModel::DeviceIdRawRole).toString(),
             QString::fromLatin1(raw));
}

void TestSourceModels::addedFollowsManager()
{
    DeviceModelFixture f;
    RemoteDeviceModel &model = f.model;
    SourceManager &manager = f.manager;
    model.setDevices({device("attic", "5e7f000003a1", "127.0.3.1"),
                      device("Den", "5e7f000003a2", "127.0.3.2")});
    QCOMPARE(model.index(0, 0).data(RemoteDeviceModel::AddedRole).toBool(), false);

    // The spy starts after setDevices, so it counts only what the manager's change causes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    manager.addBox(QStringLiteral("127.0.3.1"), QStringLiteral("attic"),
                   QStringLiteral("5e7f000003a1"), 2);
    // One signal covers all rows, 0 to 1, and names only the added role, although just the attic
    // row gets a new value. The size is compared first because a failed QCOMPARE leaves the test
    // before at(0) would read an empty list.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{RemoteDeviceModel::AddedRole});
    QCOMPARE(model.index(0, 0).data(RemoteDeviceModel::AddedRole).toBool(), true);
    QCOMPARE(model.index(1, 0).data(RemoteDeviceModel::AddedRole).toBool(), false);

    // A box remembered by address alone counts as this device until it learns another id.
    manager.addBox(QStringLiteral("127.0.3.2"), QString(), QString(), -1);
    QCOMPARE(model.index(1, 0).data(RemoteDeviceModel::AddedRole).toBool(), true);
}

void TestSourceModels::emptySweepEmptiesModel()
{
    DeviceModelFixture f;
    RemoteDeviceModel &model = f.model;
    SourceManager &manager = f.manager;
    QSignalSpy count(&model, &RemoteDeviceModel::countChanged);
    model.setDevices({device("Den", "5e7f000003a1")});
    model.setDevices({device("Den", "5e7f000003a1")});
    // The same one-device list was set twice, so countChanged follows each setDevices call and not
    // only a different number of rows.
    QCOMPARE(count.size(), 2);
    model.setDevices({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(count.size(), 3);

    // Nothing listed: a change of the sources signals nothing.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // With no rows there is no first or last index that dataChanged could carry.
    manager.addBox(QStringLiteral("127.0.3.1"), QString(), QString(), -1);
    QCOMPARE(changed.size(), 0);
}

void TestSourceModels::sourceRows()
{
    SourceListFixture f;
    f.manager.addBox(QStringLiteral("127.0.3.1"), QStringLiteral("Den"),
                     QStringLiteral("5e7f000003a1"), 2);
    f.manager.addBox(QStringLiteral("127.0.3.2"), QString(), QString(), -1);
    SourceListModel &model = f.list();

    // The two boxes plus the local source, which holds row 0; the boxes follow in the order they
    // were added.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.count(), 3);
    // A new model starts at revision 1, whatever the manager already holds; later tests count on
    // from there.
    QCOMPARE(model.revision(), 1);
    const QModelIndex local = model.index(0, 0);
    QCOMPARE(local.data(SourceListModel::SourceIdRole).toString(), QStringLiteral("local"));
    QCOMPARE(local.data(SourceListModel::KindRole).toString(), QStringLiteral("local"));
    QCOMPARE(local.data(SourceListModel::HostRole).toString(), QString());
    QCOMPARE(local.data(SourceListModel::NumTunersRole).toInt(), -1);
    QCOMPARE(local.data(SourceListModel::NewCountRole).toInt(), 0);
    QCOMPARE(local.data(SourceListModel::OfflineRole).toBool(), false);

    const QModelIndex den = model.index(1, 0);
    // The source id is built from the device id when there is one. Without one, as in row 2, it is
    // built from the address: box:ip-127.0.3.2.
    QCOMPARE(den.data(SourceListModel::SourceIdRole).toString(), QStringLiteral("box:5e7f000003a1"));
    QCOMPARE(den.data(SourceListModel::DisplayNameRole).toString(), QStringLiteral("Den"));
    QCOMPARE(den.data(SourceListModel::KindRole).toString(), QStringLiteral("box"));
    QCOMPARE(den.data(SourceListModel::StateRole).toInt(), 0);
    QCOMPARE(den.data(SourceListModel::HostRole).toString(), QStringLiteral("127.0.3.1"));
    QCOMPARE(den.data(SourceListModel::NumTunersRole).toInt(), 2);

    const QModelIndex bare = model.index(2, 0);
    QCOMPARE(bare.data(SourceListModel::SourceIdRole).toString(), QStringLiteral("box:ip-127.0.3.2"));
    // With neither an alias nor a device name, the address serves as the shown name.
    QCOMPARE(bare.data(SourceListModel::DisplayNameRole).toString(), QStringLiteral("127.0.3.2"));
    QCOMPARE(bare.data(SourceListModel::NumTunersRole).toInt(), -1);

    QVERIFY(!den.data(SourceListModel::NewCountRole + 1).isValid());
    // Row 3 is past the end, so index() gives an invalid index, and data() on that returns an
    // invalid value.
    QVERIFY(!model.index(3, 0).data(SourceListModel::SourceIdRole).isValid());
    QCOMPARE(model.roleNames().value(264), QByteArray("newCount"));
}

void TestSourceModels::renameIsOneRowChange()
{
    SourceListFixture f;
    SourceManager &manager = f.manager;
    const QString id = manager.addBox(QStringLiteral("127.0.3.1"), QStringLiteral("Den"),
                                      QStringLiteral("5e7f000003a1"), 2);
    // Built after the box is added, so the box is already row 1 and the revision is still 1.
    SourceListModel &model = f.list();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy revision(&model, &SourceListModel::revisionChanged);

    // The outer spaces are trimmed before the alias is kept, as the comparison with Living room
    // below shows.
    manager.renameBox(id, QStringLiteral("  Living room  "));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    const QList<int> roles = changed.at(0).at(2).value<QList<int>>();
    // The role list must name what changed. An empty list would mean every role to a view, and
    // this check rejects that too.
    QVERIFY(roles.contains(SourceListModel::DisplayNameRole));
    QVERIFY(!roles.contains(SourceListModel::SourceIdRole));
    QVERIFY(!roles.contains(SourceListModel::KindRole));
    QCOMPARE(revision.size(), 1);
    QCOMPARE(model.revision(), 2);
    QCOMPARE(model.index(1, 0).data(SourceListModel::DisplayNameRole).toString(),
             QStringLiteral("Living room"));

    // The same alias again changes nothing; an empty one gives the device's name back.
    manager.renameBox(id, QStringLiteral("Living room"));
    QCOMPARE(changed.size(), 1);
    // Spaces alone trim to an empty alias, which uncovers the name given to addBox.
    manager.renameBox(id, QStringLiteral("   "));
    QCOMPARE(model.index(1, 0).data(SourceListModel::DisplayNameRole).toString(),
             QStringLiteral("Den"));
}

void TestSourceModels::addingAndRemovingBoxesResets()
{
    SourceListFixture f;
    SourceManager &manager = f.manager;
    SourceListModel &model = f.list();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy count(&model, &SourceListModel::countChanged);
    QCOMPARE(model.rowCount(), 1);

    const QString id = manager.addBox(QStringLiteral("127.0.3.1"), QString(),
                                      QStringLiteral("5e7f000003a1"), -1);
    // A new box is announced as a reset, not as a row insertion, together with one countChanged
    // and one new revision.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(count.size(), 1);
    QCOMPARE(model.revision(), 2);
    QCOMPARE(model.rowCount(), 2);

    // Remembering a known device again is no new row.
    manager.addBox(QStringLiteral("127.0.3.5"), QString(), QStringLiteral("5e7f000003a1"), -1);
    QCOMPARE(reset.size(), 1);

    // A QPointer turns null when its object is destroyed, which lets the test see the moment of
    // deletion. It is fetched before the box is removed.
    QPointer<BoxSource> box = manager.boxForId(id);
    manager.removeBox(id);
    QCOMPARE(reset.size(), 2);
    QCOMPARE(count.size(), 2);
    // The move to another address above changed the row twice: address and shown name.
    QCOMPARE(model.revision(), 5);
    QCOMPARE(model.rowCount(), 1);
    // The box object outlives the signal and goes with the next turn of the event loop.
    QVERIFY(box);
    // QTRY_VERIFY runs the event loop while it waits, which the deferred deletion needs.
    QTRY_VERIFY(!box);
}

void TestSourceModels::nameForHost()
{
    SourceListFixture f;
    f.manager.addBox(QStringLiteral("127.0.3.1"), QStringLiteral("Den"), QString(), -1);
    SourceListModel &model = f.list();
    QCOMPARE(model.nameForHost(QStringLiteral("127.0.3.1")), QStringLiteral("Den"));
    // An address that belongs to no box comes back as it is, so callers have text to show.
    QCOMPARE(model.nameForHost(QStringLiteral("127.0.3.99")), QStringLiteral("127.0.3.99"));
    // The local row has an empty host as well, yet an empty host must give empty text and not that
    // row's name.
    QCOMPARE(model.nameForHost(QString()), QString());
}

void TestSourceModels::failedPingsMakeRowOffline()
{
    // Nothing listens at this address: every ping goes unanswered.
    SourceListFixture f;
    // QTRY_COMPARE waits five seconds by default, so with these timings the row has to go offline
    // within that time.
    f.manager.setBoxTiming({200, 100, 500});
    const QString id = f.manager.addBox(QStringLiteral("127.0.3.250"), QString(), QString(), -1);
    SourceListModel &model = f.list();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The spy and the revision are taken before startAll, so every change it leads to is counted.
    const int before = model.revision();
    f.manager.startAll();
    QTRY_COMPARE(model.index(1, 0).data(SourceListModel::OfflineRole).toBool(), true);
    // 2 is the number of the Offline state as the row reports it; the next line checks the box
    // itself.
    QCOMPARE(model.index(1, 0).data(SourceListModel::StateRole).toInt(), 2);
    QCOMPARE(f.manager.boxForId(id)->state(), RecordingSource::State::Offline);
    // Exactly one change: failed pings before the switch to offline must not signal by themselves,
    // and the switch must not signal twice.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.revision(), before + 1);
}

// Builds a main with a QCoreApplication, which supplies the event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSourceModels)
#include "tst_sourcemodels.moc"
