#include "discovery.h"

#include "deviceaddress.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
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
    probe.setProxy(QNetworkProxy::NoProxy);
    probe.connectToHost(QHostAddress(QString::fromLatin1(kOutsideAddress)), kOutsidePort);
    const bool connected = probe.waitForConnected(kOutsideConnectMs);
    if (connected || !probe.localAddress().isNull())
        return probe.localAddress().toString();
    return QStringLiteral("0.0.0.0");
}

// Devices are on the local network and reached directly, whatever proxy the application has.
bool bindDiscoveryPort(QUdpSocket &socket)
{
    socket.setProxy(QNetworkProxy::NoProxy);
    return socket.bind(QHostAddress::AnyIPv4, imgr::kPort,
                       QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

// Sends each target its DISCOVER; a target whose send fails is logged the first time only.
void sendAll(QUdpSocket &socket, const QList<DiscoverTarget> &targets,
             const QList<QByteArray> &datagrams, QList<bool> &failed)
{
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (socket.state() != QAbstractSocket::BoundState && !bindDiscoveryPort(socket))
            return;
        const DiscoverTarget &t = targets.at(i);
        if (socket.writeDatagram(datagrams.at(i), t.destination, imgr::kPort) >= 0 || failed[i])
            continue;
        failed[i] = true;
        qWarning("tnpDiscover: DISCOVER on %s to %s failed: %s", t.label.toUtf8().constData(),
                 t.destination.toString().toUtf8().constData(),
                 socket.errorString().toUtf8().constData());
    }
}

// Moves every datagram pending on `socket` (which may be unbound) to `out`; a flood is cut off
// at what one sweep could keep.
void drain(QUdpSocket &socket, QList<QNetworkDatagram> &out)
{
    while (socket.state() == QAbstractSocket::BoundState && socket.hasPendingDatagrams()) {
        QNetworkDatagram datagram = socket.receiveDatagram();
        if (out.size() < 4 * kMaxSweepDevices)
            out.append(std::move(datagram));
    }
}

bool acceptedType(quint8 type)
{
    return (type & ~quint8(imgr::kTypeAnswer)) == 0;
}

// The answers of one sweep, one per device-id text, at most kMaxSweepDevices of them.
class DiscoverAnswers
{
public:
    explicit DiscoverAnswers(bool logDatagrams)
        : m_log(logDatagrams)
    { }

    // Reads every datagram pending on `socket`, which may be unbound.
    void readAll(QUdpSocket &socket)
    {
        while (socket.state() == QAbstractSocket::BoundState && socket.hasPendingDatagrams())
            take(socket.receiveDatagram());
    }

    QList<imgr::ImgrMsg> values() const { return m_answers.values(); }

    void take(const QNetworkDatagram &datagram)
    {
        if (m_full)
            return;
        const QByteArray data = datagram.data();
        const QHostAddress sender = datagram.senderAddress();
        const QByteArray senderText = sender.toString().toUtf8();
        const uint senderPort = uint(qMax(datagram.senderPort(), 0));
        imgr::ImgrMsg msg;
        if (!imgr::decodeMsg(data, msg)) {
            if (m_log)
                qInfo("tnpDiscover: recv %d bytes from %s:%u (unparsable)", int(data.size()),
                      senderText.constData(), senderPort);
            return;
        }
        const QString id = imgr::fieldToString(msg.deviceId);
        if (m_log)
            qInfo("tnpDiscover: recv from %s:%u  type=%d  id=%s", senderText.constData(),
                  senderPort, int(msg.type), id.toUtf8().constData());
        if (!acceptedType(msg.type))
            return;
        // A device is taken at the address it answered from. The address it names is not
        // believed, so no host can redirect a device to a different address; but one with two
        // addresses, or seen through a bridge, names another than its sender and is kept.
        const QString claimed = imgr::fieldToString(msg.ip);
        if (claimed.isEmpty() || claimed == QLatin1String("0.0.0.0")) {
            msg.ip = sender.toString().toLatin1();
        } else if (!parseDeviceAddress(claimed).isEqual(sender, QHostAddress::TolerantConversion)) {
            if (m_log)
                qInfo("tnpDiscover: answer from %s names ip=%s; taken at %s",
                      senderText.constData(), claimed.toUtf8().constData(), senderText.constData());
            msg.ip = sender.toString().toLatin1();
        }
        if (!m_answers.contains(id) && m_answers.size() >= kMaxSweepDevices) {
            // A host flooding distinct answers: the rest of the sweep is read and dropped.
            m_full = true;
            qWarning("tnpDiscover: more than %d devices answered; further answers ignored",
                     int(kMaxSweepDevices));
            return;
        }
        m_answers.insert(id, msg);
    }

private:
    QHash<QString, imgr::ImgrMsg> m_answers;
    bool m_log;
    bool m_full = false;
};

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
    // The listener only ever receives. A failed send leaves an error behind in the socket that
    // sent, and Qt closes that socket at its next wait, so the DISCOVERs go out from a second
    // socket on the same port: devices answer to the port a DISCOVER came from.
    QUdpSocket listener;
    if (!bindDiscoveryPort(listener)) {
        qWarning("tnpDiscover: UDP port %u is in use by another program; no discovery",
                 unsigned(imgr::kPort));
        return {};
    }
    QUdpSocket sender;
    bindDiscoveryPort(sender);

    QList<DiscoverTarget> targets;
    if (target == QHostAddress(QHostAddress::Broadcast))
        targets = broadcastTargets(localInterfaces());
    else
        targets.append({QStringLiteral("(explicit)"), explicitSourceAddress(), target});
    if (targets.isEmpty())
        qWarning("tnpDiscover: no eligible IPv4 interface to broadcast on");

    QList<QByteArray> datagrams;
    QList<bool> failed(targets.size(), false);
    for (const DiscoverTarget &t : targets) {
        datagrams.append(imgr::encodeMsg(imgr::ImgrMsg(deviceIdField, name, t.sourceAddress)));
        qInfo("tnpDiscover: DISCOVER on %s  src=%s  bcast=%s", t.label.toUtf8().constData(),
              t.sourceAddress.toUtf8().constData(), t.destination.toString().toUtf8().constData());
    }
    sendAll(sender, targets, datagrams, failed);

    // Answers that reach the sending socket are taken out before it closes, and read only once
    // listening begins, like those waiting in the listener; later ones reach the listener alone.
    QList<QNetworkDatagram> early;
    drain(sender, early);
    QThread::msleep(kResendPauseMs);
    sendAll(sender, targets, datagrams, failed);
    drain(sender, early);
    sender.close();

    DiscoverAnswers answers(options.logDatagrams);
    const QDeadlineTimer deadline{qint64(timeoutMs)};
    while (!deadline.hasExpired()) {
        if (cancel && cancel->load())
            break;
        for (const QNetworkDatagram &datagram : std::as_const(early))
            answers.take(datagram);
        early.clear();
        if (listener.state() != QAbstractSocket::BoundState) {
            // Never expected, as the listener sends nothing; still, an unbound socket is not
            // polled until the deadline.
            if (options.endOnInvalidSocket || !bindDiscoveryPort(listener)) {
                qWarning("tnpDiscover: lost UDP port %u; listening ends early",
                         unsigned(imgr::kPort));
                break;
            }
        }
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            listener.waitForReadyRead(int(qMin<qint64>(left, kReceiveSliceMs)));
        answers.readAll(listener);
    }
    return answers.values();
}
