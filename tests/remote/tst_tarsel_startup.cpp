#include "addresscases.h"
#include "keysender.h"
#include "startdevice.h"
#include "tarselsettings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace tarsel;

class TstTarselStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A QSettings built without arguments finds its store through these two names, so they
        // have to be set before init() or any Settings object touches it.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarsel"));
    }

    // Qt Test calls this before each data row too, so neither an earlier run nor the previous row
    // can leave an address behind.
    void init() { QSettings().clear(); }

    void settingsStoreOnlyChanges()
    {
        Settings settings;
        QSignalSpy ipSpy(&settings, &Settings::lastDeviceIpChanged);
        QSignalSpy nameSpy(&settings, &Settings::lastDeviceNameChanged);
        QCOMPARE(settings.lastDeviceIp(), QString());
        QCOMPARE(settings.lastDeviceName(), QString());

        settings.setLastDeviceIp(QStringLiteral("127.0.5.20"));
        settings.setLastDeviceIp(QStringLiteral("127.0.5.20"));
        settings.setLastDeviceName(QStringLiteral("Den"));
        settings.setLastDeviceName(QStringLiteral("Den"));
        settings.setLastDeviceName(QString());
        QCOMPARE(ipSpy.count(), 1);
        QCOMPARE(nameSpy.count(), 2);

        // Nothing is cached: another object, and QSettings itself, read the stored values.
        QCOMPARE(Settings().lastDeviceIp(), QStringLiteral("127.0.5.20"));
        QCOMPARE(QSettings(QStringLiteral("Orvane"), QStringLiteral("Tarsel"))
                         .value("lastDeviceIp")
                         .toString(),
                 QStringLiteral("127.0.5.20"));
        QSettings().setValue("lastDeviceName", QStringLiteral("Attic"));
        QCOMPARE(settings.lastDeviceName(), QStringLiteral("Attic"));
    }

    // Every address Tarsel starts on follows the device address rule: given as --host or
    // positionally, or stored by an earlier run.
    void addressRule_data() { addAddressRows(); }

    void addressRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const QString ignored =
                QStringLiteral("Ignoring device argument \"%1\": not an IP address").arg(text);
        for (const QStringList &arguments :
             {QStringList{"Tarsel", "--host", text}, QStringList{"Tarsel", text}}) {
            const StartDevice device = chooseStartDevice(arguments, QString());
            QCOMPARE(device.host, canonical);
            QCOMPARE(device.storeHost, !canonical.isEmpty());
            QCOMPARE(device.warnings,
                     canonical.isEmpty() && !text.isEmpty() ? QStringList{ignored} : QStringList());
        }
        const StartDevice stored = chooseStartDevice({"Tarsel"}, text);
        QCOMPARE(stored.host, canonical);
        QVERIFY(!stored.storeHost);
        QCOMPARE(stored.warnings.isEmpty(), !canonical.isEmpty() || text.trimmed().isEmpty());
        // The same address written otherwise is the stored device: its name stays.
        if (!canonical.isEmpty())
            QVERIFY(!chooseStartDevice({"Tarsel", "--host", text}, canonical).storeHost);
    }

    void startDevice_data()
    {
        QTest::addColumn<QString>("storedIp");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ipSignals");
        QTest::addColumn<int>("nameSignals");
        QTest::addColumn<QStringList>("warnings");

        const QString a = QStringLiteral("127.0.5.20");
        const QString b = QStringLiteral("127.0.5.21");
        const QString den = QStringLiteral("Den");
        const QStringList none;
        const auto args = [](std::initializer_list<const char *> list) {
            QStringList out{QStringLiteral("Tarsel")};
            for (const char *s : list)
                out << QString::fromUtf8(s);
            return out;
        };

        QTest::newRow("nothing given, nothing stored") << ""
                                                       << "" << args({}) << ""
                                                       << "" << 0 << 0 << none;
        QTest::newRow("nothing given: the stored device")
                << a << den << args({}) << a << den << 0 << 0 << none;
        QTest::newRow("first --host stores it, no name")
                << ""
                << "" << args({"--host", "127.0.5.20"}) << a << "" << 1 << 0 << none;
        QTest::newRow("same address keeps the name")
                << a << den << args({"--host", "127.0.5.20"}) << a << den << 0 << 0 << none;
        QTest::newRow("another address clears the name")
                << a << den << args({"--host", "127.0.5.21"}) << b << "" << 1 << 1 << none;
        QTest::newRow("another address, no name stored")
                << a << "" << args({"--host", "127.0.5.21"}) << b << "" << 1 << 0 << none;
        QTest::newRow("positional address")
                << a << den << args({"127.0.5.21"}) << b << "" << 1 << 1 << none;
        QTest::newRow("--host wins over positional")
                << ""
                << "" << args({"127.0.5.21", "--host", "127.0.5.20"}) << a << "" << 1 << 0 << none;
        QTest::newRow("empty --host falls back to positional")
                << a << den << args({"--host", "", "127.0.5.21"}) << b << "" << 1 << 1 << none;
        QTest::newRow("further positionals ignored")
                << ""
                << "" << args({"127.0.5.20", "127.0.5.21"}) << a << "" << 1 << 0 << none;
        QTest::newRow("IPv6 literal") << a << den << args({"--host", "::1"}) << "::1"
                                      << "" << 1 << 1 << none;
        QTest::newRow("host name keeps the stored device")
                << a << den << args({"--host", "tv.local"}) << a << den << 0 << 0
                << QStringList{QStringLiteral(
                           "Ignoring device argument \"tv.local\": not an IP address")};
        QTest::newRow("help is an unknown option")
                << a << den << args({"--help"}) << a << den << 0 << 0
                << QStringList{QStringLiteral("Unknown option 'help'.")};
        QTest::newRow("unknown option, address still used")
                << ""
                << "" << args({"--verbose", "127.0.5.21"}) << b << "" << 1 << 0
                << QStringList{QStringLiteral("Unknown option 'verbose'.")};
        QTest::newRow("--host without its value")
                << a << den << args({"--host"}) << a << den << 0 << 0
                << QStringList{QStringLiteral("Missing value after '--host'.")};
    }

    void startDevice()
    {
        QFETCH(QString, storedIp);
        QFETCH(QString, storedName);
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QFETCH(QString, name);
        QFETCH(int, ipSignals);
        QFETCH(int, nameSignals);
        QFETCH(QStringList, warnings);

        Settings settings;
        // The stored device is written before the spies are created; the other way round, these
        // two writes would be counted as signals.
        settings.setLastDeviceIp(storedIp);
        settings.setLastDeviceName(storedName);
        KeySender sender;
        QSignalSpy ipSpy(&settings, &Settings::lastDeviceIpChanged);
        QSignalSpy nameSpy(&settings, &Settings::lastDeviceNameChanged);

        // The stored address is read before anything is applied, because the choice depends on
        // comparing the given address with the old one.
        const StartDevice device = chooseStartDevice(arguments, settings.lastDeviceIp());
        QCOMPARE(device.warnings, warnings);
        applyStartDevice(device, settings, sender);

        // The sender must be set even when nothing new is stored, as with a start on the stored
        // device, and must agree with the settings afterwards.
        QCOMPARE(sender.host(), host);
        QCOMPARE(sender.deviceName(), name);
        QCOMPARE(settings.lastDeviceIp(), host);
        QCOMPARE(settings.lastDeviceName(), name);
        QCOMPARE(ipSpy.count(), ipSignals);
        QCOMPARE(nameSpy.count(), nameSignals);
    }
};

QTEST_GUILESS_MAIN(TstTarselStartup)
#include "tst_tarsel_startup.moc"
