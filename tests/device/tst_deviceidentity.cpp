/*
 * Checks that DeviceIdentity gives one id in two forms, dashed text for display and a fixed-size
 * byte field for requests, and that formatDeviceId adds dashes only when the input is long enough.
 * One slot examines a DeviceIdentity object and the property QML sees; the other feeds the
 * formatter from a table of rows.
 */
#include "deviceidentity.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QTest>

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private slots:
    void readableIdAndField()
    {
        const DeviceIdentity identity;
        const QString id = identity.deviceId();
        QCOMPARE(id, QStringLiteral("9b1d-4c7e-2a58"));
        QVERIFY(QRegularExpression("^[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}$").match(id).hasMatch());

        // The field is the same 12 digits without the dashes, filled up with NUL bytes: 12 + 4 =
        // 16.
        const QByteArray field = identity.requesterId();
        QCOMPARE(field.size(), 16);
        QCOMPARE(field.left(12), QByteArray("9b1d4c7e2a58"));
        QCOMPARE(field.right(4), QByteArray(4, '\0'));

        // What QML reads.
        const QMetaProperty p = identity.metaObject()->property(
                identity.metaObject()->indexOfProperty("deviceId"));
        QVERIFY(p.isConstant());
        QVERIFY(!p.isWritable());
        QCOMPARE(p.read(&identity).toString(), id);
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12 characters") << "001122334455"
                                       << "0011-2233-4455";
        QTest::newRow("11 characters: unchanged") << "00112233445"
                                                  << "00112233445";
        QTest::newRow("8 characters: unchanged") << "deadbeef"
                                                 << "deadbeef";
        QTest::newRow("empty") << ""
                               << "";
        // Longer input is cut, not refused: 14 digits still give three groups of four, and the
        // final "66" is lost.
        QTest::newRow("14 characters: the last two dropped") << "00112233445566"
                                                             << "0011-2233-4455";
    }

    void formatting()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(formatDeviceId(raw), shown);
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
