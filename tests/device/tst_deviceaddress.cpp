#include "addresscases.h"
#include "deviceaddress.h"

#include <QtTest>

// The device address rule itself; the programs' own tests run the same table through every place
// an address enters them.
class TstDeviceAddress : public QObject
{
    Q_OBJECT

private slots:
    void rule_data() { addAddressRows(); }

    void rule()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QFETCH(bool, ipv4);
        QCOMPARE(canonicalDeviceAddress(text), canonical);
        const QHostAddress address = parseDeviceAddress(text);
        QCOMPARE(address.isNull(), canonical.isEmpty());
        if (!canonical.isEmpty()) {
            QCOMPARE(address.protocol() == QAbstractSocket::IPv4Protocol, ipv4);
            // The canonical text reads back as itself.
            QCOMPARE(canonicalDeviceAddress(canonical), canonical);
        }
    }
};

QTEST_GUILESS_MAIN(TstDeviceAddress)
#include "tst_deviceaddress.moc"
