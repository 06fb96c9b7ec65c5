#include "discovery.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QThread>
#include <QUdpSocket>

namespace {

// Only used to learn which local address the system would leave the local network from: a UDP
// "connect" sends nothing.
const char kOutsideAddress[] = "192.0.2.1";
constexpr quint16 kOutsidePort = 1;
constexpr int kOutsideConnectMs = 200;
constexpr int kResendPauseMs = 100;
constexpr int kReceiveSliceMs = 250;

QString explicitSourceAddress()
{
    QUdpSocket probe;
    probe.connectToHost(QHostAddress(QString::fromLatin1(kOutsideAddress)), kOutsidePort);
    const bool connected = probe.waitForConnected(kOutsideConnectMs);
    if (connected || !probe.localAddress().isNull())
        return probe.localAddress().toString();
    return QStringLiteral("0.0.0.0");
}

void sendAll(QUdpSocket &socket, const QList<DiscoverTarget> &targets,
             const QList<QByteArray> &datagrams)
{
    for (qsizetype i = 0; i < targets.size(); ++i)
        socket.writeDatagram(datagrams.at(i), targets.at(i).destination, imgr::kPort);
}

bool acceptedType(quint8 type)
{
    return (type & ~quint8(imgr::kTypeAnswer)) == 0;
}

} // namespace

QList<DiscoverInterface> localInterfaces()
{
    QList<DiscoverInterface> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        DiscoverInterface d;
        d.label = iface.humanReadableName();
        d.up = iface.flags().testFlag(QNetworkInterface::IsUp);
        d.running = iface.flags().testFlag(QNetworkInterface::IsRunning);
        d.loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        d.entries = iface.addressEntries();
        out.append(d);
    }
    return out;
}

QList<DiscoverTarget> broadcastTargets(const QList<DiscoverInterface> &interfaces)
{
    QList<DiscoverTarget> targets;
    for (const DiscoverInterface &iface : interfaces) {
        if (!iface.up || !iface.running || iface.loopback)
            continue;
        for (const QNetworkAddressEntry &entry : iface.entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            QHostAddress destination = entry.broadcast();
            if (destination.isNull()) {
                const quint32 mask = entry.netmask().toIPv4Address();
                if (mask == 0)
                    continue;
                destination = QHostAddress((entry.ip().toIPv4Address() & mask) | ~mask);
            }
            targets.append({iface.label, entry.ip().toString(), destination});
        }
    }
    return targets;
}

QList<imgr::ImgrMsg> tnpDiscover(const QByteArray &deviceIdField, const QByteArray &name,
                                 unsigned int timeoutMs, std::atomic<bool> *cancel,
                                 const QHostAddress &target, const DiscoverOptions &options)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, imgr::kPort,
                     QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return {};

    QList<DiscoverTarget> targets;
    if (target == QHostAddress(QHostAddress::Broadcast))
        targets = broadcastTargets(localInterfaces());
    else
        targets.append({QStringLiteral("(explicit)"), explicitSourceAddress(), target});
    if (targets.isEmpty())
        qWarning("tnpDiscover: no eligible IPv4 interface to broadcast on");

    QList<QByteArray> datagrams;
    for (const DiscoverTarget &t : targets) {
        datagrams.append(imgr::encodeMsg(imgr::ImgrMsg(deviceIdField, name, t.sourceAddress)));
        socket.writeDatagram(datagrams.last(), t.destination, imgr::kPort);
        qInfo("tnpDiscover: DISCOVER on %s  src=%s  bcast=%s", t.label.toUtf8().constData(),
              t.sourceAddress.toUtf8().constData(), t.destination.toString().toUtf8().constData());
    }
    QThread::msleep(kResendPauseMs);
    sendAll(socket, targets, datagrams);

    QHash<QString, imgr::ImgrMsg> answers;
    const QDeadlineTimer deadline{qint64(timeoutMs)};
    while (!deadline.hasExpired()) {
        if (cancel && cancel->load())
            break;
        if (options.endOnInvalidSocket && !socket.isValid())
            break;
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            socket.waitForReadyRead(int(qMin<qint64>(left, kReceiveSliceMs)));
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            const QByteArray data = datagram.data();
            const QHostAddress sender = datagram.senderAddress();
            const QByteArray senderText = sender.toString().toUtf8();
            const uint senderPort = uint(qMax(datagram.senderPort(), 0));
            imgr::ImgrMsg msg;
            if (!imgr::decodeMsg(data, msg)) {
                if (options.logDatagrams)
                    qInfo("tnpDiscover: recv %d bytes from %s:%u (unparsable)", int(data.size()),
                          senderText.constData(), senderPort);
                continue;
            }
            const QString id = imgr::fieldToString(msg.deviceId);
            if (options.logDatagrams)
                qInfo("tnpDiscover: recv from %s:%u  type=%d  id=%s", senderText.constData(),
                      senderPort, int(msg.type), id.toUtf8().constData());
            if (!acceptedType(msg.type))
                continue;
            // A device names its own address; one that names another host's is not believed,
            // so no host can redirect a device to a different address.
            const QString claimed = imgr::fieldToString(msg.ip);
            if (!QHostAddress(claimed).isEqual(sender, QHostAddress::TolerantConversion)) {
                if (options.logDatagrams)
                    qWarning("tnpDiscover: answer from %s names ip=%s; dropped",
                             senderText.constData(), claimed.toUtf8().constData());
                continue;
            }
            answers.insert(id, msg);
        }
    }
    return answers.values();
}
