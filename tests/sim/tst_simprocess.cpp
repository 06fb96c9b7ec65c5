// The shared C++ helper that other suites use to run the simulator: start, control commands,
// request log, stop. Addresses 127.0.9.60 to 127.0.9.69.

#include "simprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

namespace {

const QString kAddress = QStringLiteral("127.0.9.60");

// A bare 64-byte request header as a client writes one.
QByteArray header(quint16 api, quint32 p0)
{
    // Starting from 64 zero bytes means every field not written below is sent as zero. The
    // replacements are as long as what they replace, so the size stays 64 and the later offsets
    // hold.
    QByteArray h(64, '\0');
    h.replace(0, 4, "TNrp");
    h[6] = 16;
    h.replace(8, 12, "9b1d4c7e2a58");
    qToBigEndian<quint16>(1, h.data() + 24);
    qToBigEndian<quint16>(api, h.data() + 26);
    // The first parameter sits at offset 28 in network byte order: header(1, 1) puts 00 00 00 01
    // there.
    qToBigEndian<quint32>(p0, h.data() + 28);
    return h;
}

// Makes one exchange on a fresh connection and returns at most the first 64 bytes of the reply. An
// empty result means that no connection was made or nothing came back.
QByteArray tcpExchange(const QString &address, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(address, 31065);
    if (!s.waitForConnected(2000))
        return {};
    s.write(request);
    s.waitForBytesWritten(2000);
    QByteArray reply;
    // TCP may deliver the header in pieces, so this gathers until 64 bytes are in. The 2000 ms
    // limit applies to each wait, not to the whole read, and a timeout or a close ends the loop
    // with what has arrived.
    while (reply.size() < 64 && s.waitForReadyRead(2000))
        reply += s.readAll();
    return reply.left(64);
}

} // namespace

// QtTest runs initTestCase first, and the recording it makes in m_dir serves the first test. Each
// test starts its own simulator, so no device state passes between them.
class TestSimProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        // An empty summary is how a failed recording shows; the reason is then in error.
        const QJsonObject summary = SimProcess::makeRecording(
                m_dir.filePath(QStringLiteral("drive/Rec1")),
                {QStringLiteral("--length"), QStringLiteral("2.002"), QStringLiteral("--size"),
                 QStringLiteral("64x36")},
                &error);
        QVERIFY2(!summary.isEmpty(), qPrintable(error));
        QCOMPARE(summary.value(QStringLiteral("atsc")).toInt(), 1);
    }

    void startsAndAnnouncesItsDevices()
    {
        SimProcess sim;
        const QJsonObject dev{{QStringLiteral("address"), kAddress},
                              {QStringLiteral("device_id"), QStringLiteral("a1b2c3d4e5f6")},
                              {QStringLiteral("name"), QStringLiteral("Den")},
                              {QStringLiteral("drive"), m_dir.filePath(QStringLiteral("drive"))}};
        QVERIFY2(sim.start({{QStringLiteral("devices"), QJsonArray{dev}}}),
                 qPrintable(sim.errorString()));
        QVERIFY(sim.isRunning());
        QCOMPARE(sim.devices().size(), 1);
        QCOMPARE(sim.devices().first().deviceId, QStringLiteral("a1b2c3d4e5f6"));
        QVERIFY(sim.httpPort(kAddress) > 0);
        QCOMPARE(sim.httpPort(), sim.httpPort(kAddress));

        // A request shows in the log with the requester's raw fields.
        const QByteArray reply = tcpExchange(kAddress, header(1, 1));
        QCOMPARE(reply.left(4), QByteArray("TNrp"));
        QCOMPARE(reply.mid(8, 12), QByteArray("a1b2c3d4e5f6"));
        // Only one exchange has been made so far, so exactly one entry must match this kind and
        // address.
        const QList<QJsonObject> listed = sim.requests(QStringLiteral("tnp-tcp"), kAddress);
        QCOMPARE(listed.size(), 1);
        const QJsonObject hdr = listed.first().value(QStringLiteral("header")).toObject();
        // The log holds the requester's id from bytes 8 to 19 of the request, while the reply
        // carried the device's own id in that place.
        QCOMPARE(hdr.value(QStringLiteral("device_id")).toString(), QStringLiteral("9b1d4c7e2a58"));
        QCOMPARE(hdr.value(QStringLiteral("p")).toArray().first().toInt(), 1);

        // Switches and commands go through the control channel.
        const int mark = sim.requestCount();
        QVERIFY(sim.setFaults(kAddress, {{QStringLiteral("not_shared"), true}}));
        // In a reply, offset 28 holds the result: 11 while the switch is on, 0 once it is off.
        QCOMPARE(qFromBigEndian<quint32>(tcpExchange(kAddress, header(1, 1)).constData() + 28), 11u);
        QCOMPARE(sim.requestsSince(mark, QStringLiteral("tnp-tcp")).size(), 1);
        // A default QJsonValue is null, which clears the switch.
        QVERIFY(sim.setFaults(kAddress, {{QStringLiteral("not_shared"), QJsonValue()}}));
        QCOMPARE(qFromBigEndian<quint32>(tcpExchange(kAddress, header(1, 1)).constData() + 28), 0u);
        // The instance goes from 1 to 2 here, and the reset below brings it back to 1.
        QCOMPARE(sim.bumpInstance(kAddress), 2u);
        QCOMPARE(sim.state(kAddress).value(QStringLiteral("instance")).toInt(), 2);
        QVERIFY(sim.reset(kAddress));
        QCOMPARE(sim.state(kAddress).value(QStringLiteral("instance")).toInt(), 1);
        QVERIFY(sim.overrideRecording(kAddress, QStringLiteral("Rec1"),
                                      {{QStringLiteral("recording"), true}}));
        QVERIFY(!sim.command({{QStringLiteral("cmd"), QStringLiteral("no such")}})
                         .value(QStringLiteral("ok"))
                         .toBool());

        sim.stop();
        QVERIFY(!sim.isRunning());
        // With the simulator stopped nothing accepts the connection, so the helper returns empty.
        QVERIFY(tcpExchange(kAddress, header(1, 1)).isEmpty());
    }

    void reportsAnAddressInUse()
    {
        const QJsonObject dev{{QStringLiteral("address"), QStringLiteral("127.0.9.61")}};
        const QJsonObject cfg{{QStringLiteral("devices"), QJsonArray{dev}}};
        SimProcess first;
        QVERIFY2(first.start(cfg), qPrintable(first.errorString()));
        // The first simulator must still be running here, since it is what holds the address the
        // second one fails to bind.
        SimProcess second;
        QVERIFY(!second.start(cfg));
        QVERIFY2(second.errorString().contains(QStringLiteral("cannot bind")),
                 qPrintable(second.errorString()));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSimProcess)
#include "tst_simprocess.moc"
