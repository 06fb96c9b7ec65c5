/*
 * Feeds hand-built discovery answers to tarsel::RemoteDeviceModel and checks what its rows show:
 * their order, the grouped form of the device id, the value behind each role and the signals of a
 * reset. device() builds an answer, setDevices() hands over a whole list, and column(), data() or
 * deviceAt() reads the result back. Each test makes a model of its own, so no state passes between
 * cases. Where a QAbstractItemModelTester is attached, it is there before setDevices() runs, so a
 * breach of the item model protocol during the change fails the test as well.
 */
#include "tarseldevicemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tarsel;

namespace {

// A case names only the fields it is about and takes the defaults for the rest. Tuner count, flags
// and subscription are left as ImgrMsg sets them up; rolesAndDeviceAt fills them in itself.
imgr::ImgrMsg device(const QByteArray &name, const QByteArray &id = "00112233aabb",
                     const QByteArray &ip = "127.0.5.30")
{
    imgr::ImgrMsg msg;
    msg.type = imgr::kTypeAnswer;
    msg.name = name;
    msg.deviceId = id;
    msg.ip = ip;
    msg.model = "TN-4";
    return msg;
}

// Reads one role down all rows, so that comparing the list checks the row count together with the
// order.
QStringList column(const RemoteDeviceModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), role).toString();
    return out;
}

} // namespace

class TstTarselDeviceModel : public QObject
{
    Q_OBJECT

private slots:
    // sortOrder expects names in a locale's order, so the default locale is pinned here and the
    // machine's own settings don't come into it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void sortOrder_data()
    {
        QTest::addColumn<QList<imgr::ImgrMsg>>("devices");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ids");
        // By code points capitals come before small letters, which would give Bedroom, Den, attic.
        // The expected order starts with attic.
        QTest::newRow("locale order, not code points")
                << QList<imgr::ImgrMsg>{device("Den", "1"), device("attic", "2"),
                                        device("Bedroom", "3")}
                << QStringList{"attic", "Bedroom", "Den"} << QStringList{"2", "3", "1"};
        // With equal names the id decides: the Den ending in aabb moves ahead of the one ending in
        // aabc, though it was handed over second. Attic stays first despite its id "f", because
        // the name counts before the id.
        QTest::newRow("same name by raw id")
                << QList<imgr::ImgrMsg>{device("Den", "00112233aabc"),
                                        device("Den", "00112233aabb"), device("Attic", "f")}
                << QStringList{"Attic", "Den", "Den"}
                << QStringList{"f", "00112233aabb", "00112233aabc"};
        QTest::newRow("unnamed first") << QList<imgr::ImgrMsg>{device("Den", "1"), device("", "2")}
                                       << QStringList{"", "Den"} << QStringList{"2", "1"};
    }

    void sortOrder()
    {
        QFETCH(QList<imgr::ImgrMsg>, devices);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ids);
        RemoteDeviceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices(devices);
        QCOMPARE(column(model, RemoteDeviceModel::NameRole), names);
        // The names alone can't tell two rows called Den apart; the ids show which one came first.
        QCOMPARE(column(model, RemoteDeviceModel::DeviceIdRawRole), ids);
    }

    void deviceIdForm_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12 digits") << QByteArray("00112233aabb") << "0011-2233-aabb";
        QTest::newRow("8 characters unchanged") << QByteArray("0011aabb") << "0011aabb";
        QTest::newRow("14 characters cut") << QByteArray("00112233aabbcc") << "0011-2233-aabb";
        // The explicit size of 16 keeps the four NULs in the array. Built from the literal alone,
        // it would end at the first NUL and repeat the 12-digit case.
        QTest::newRow("up to the first NUL")
                << QByteArray("00112233aabb\0\0\0\0", 16) << "0011-2233-aabb";
    }

    void deviceIdForm()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, shown);
        RemoteDeviceModel model;
        model.setDevices({device("Den", raw)});
        QCOMPARE(model.data(model.index(0), RemoteDeviceModel::DeviceIdRole).toString(), shown);
        QCOMPARE(model.data(model.index(0), RemoteDeviceModel::DeviceIdRawRole).toString(),
                 imgr::fieldToString(raw));
    }

    void rolesAndDeviceAt()
    {
        // Eight bytes: D, 0xe9, n, a NUL and "junk". The name has to come out as three Latin-1
        // characters with nothing from behind the NUL.
        imgr::ImgrMsg msg = device(QByteArray("D\xe9n\0junk", 8), "00112233aabb", "127.0.5.31");
        msg.numTuners = 4;
        msg.flags = imgr::kFlagShareLibrary;
        // Any value other than 0 and 1 shows that the role yields a boolean: 7 must read as true,
        // not as a number.
        msg.subscription = 7;
        RemoteDeviceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices({msg});

        // Keyed by role name, so the same map serves for deviceAt() and, through roleNames(), for
        // data() role by role.
        const QVariantMap expected{
                {"name", QString::fromLatin1("D\xe9n")},
                {"deviceId", "0011-2233-aabb"},
                {"deviceIdRaw", "00112233aabb"},
                {"ip", "127.0.5.31"},
                {"deviceModel", "TN-4"},
                {"numTuners", 4},
                {"hasLibrary", true},
                {"hasTuner", false},
                {"subscription", true},
        };
        QCOMPARE(model.deviceAt(0), expected);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.size(), 9);
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            // Nine distinct keys within 257 to 265 leave no gap in the range. It starts at
            // Qt::UserRole + 1, which is 257.
            QVERIFY(it.key() >= 257 && it.key() <= 265);
            QCOMPARE(model.data(model.index(0), it.key()),
                     expected.value(QString::fromLatin1(it.value())));
        }
        QCOMPARE(roles.value(257), QByteArray("name"));
        QCOMPARE(roles.value(265), QByteArray("subscription"));

        // One role past the last, and the rows just before and after the only one, must give empty
        // results.
        QVERIFY(!model.data(model.index(0), 266).isValid());
        QVERIFY(model.deviceAt(-1).isEmpty());
        QVERIFY(model.deviceAt(1).isEmpty());
    }

    void everySweepResetsAndCounts()
    {
        RemoteDeviceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy count(&model, &RemoteDeviceModel::countChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QCOMPARE(model.count(), 0);

        model.setDevices({device("Den", "1"), device("Attic", "2")});
        // An identical list still counts as a sweep. The count goes 0, 2, 2, 0, yet three calls
        // must give three resets and three countChanged signals.
        model.setDevices({device("Den", "1"), device("Attic", "2")});
        QCOMPARE(model.count(), 2);
        model.setDevices({});
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(count.count(), 3);
        QCOMPARE(reset.count(), 3);
    }
};

QTEST_GUILESS_MAIN(TstTarselDeviceModel)
#include "tst_tarsel_devicemodel.moc"
