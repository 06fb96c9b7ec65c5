/*
 * Sends key strings to one device as fixed-size UDP datagrams and matches what comes back to the
 * key that caused it. sendKey checks host, address and length, sends, and files the key in
 * m_pending under its sequence id. Then onReadyRead or onTimeout, whichever comes first, takes the
 * entry out and reports the outcome; that removal keeps the other from reporting it again.
 */
#include "keysender.h"

#include "deviceaddress.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>

namespace tarsel {

namespace {
const QByteArray kMagic("Okey", 4);
}

QByteArray buildKeyRequest(quint8 sequenceId, const QByteArray &keyUtf8)
{
    // The zero fill also ends the key: with 320 bytes after the header and at most 255 of key, at
    // least 65 zero bytes follow it.
    QByteArray datagram(kKeyDatagramSize, '\0');
    datagram.replace(0, kMagic.size(), kMagic);
    datagram[4] = 1;
    datagram[5] = 0;
    datagram[6] = 0;
    datagram[7] = char(sequenceId);
    const QByteArray key = keyUtf8.left(kMaxKeyBytes); // a longer one never grows the datagram
    datagram.replace(kKeyOffset, key.size(), key);
    return datagram;
}

std::optional<KeyReply> parseKeyReply(const QByteArray &datagram)
{
    // The size is tested first because bytes 5 to 7 are read below. Byte 5 is 0 in a request built
    // above, so a request is not taken for a reply.
    if (datagram.size() < 8 || !datagram.startsWith(kMagic) || quint8(datagram[5]) != 1)
        return std::nullopt;
    return KeyReply{quint8(datagram[6]), quint8(datagram[7])};
}

KeySender::KeySender(QObject *parent, int replyTimeoutMs)
    : QObject(parent)
    , m_replyTimeoutMs(replyTimeoutMs)
{ }

void KeySender::setHost(const QString &host)
{
    if (host == m_host)
        return;
    m_host = host;
    // The name belongs to the old host. A caller that sets both must set the host first, or the
    // new name is wiped here.
    if (!m_deviceName.isEmpty()) {
        m_deviceName.clear();
        emit deviceNameChanged();
    }
    emit hostChanged();
}

void KeySender::setDeviceName(const QString &name)
{
    if (name == m_deviceName)
        return;
    m_deviceName = name;
    emit deviceNameChanged();
}

void KeySender::sendKey(const QString &keys)
{
    if (m_host.isEmpty()) {
        emit keyFailed(keys, tr("Choose a device first: click the gear at the top right."));
        return;
    }
    const QHostAddress address = parseDeviceAddress(m_host);
    if (address.isNull()) {
        emit keyFailed(keys,
                       tr("%1 isn't a usable address. Click the gear at the top right and "
                          "choose the device again.")
                               .arg(m_host));
        return;
    }
    const QByteArray utf8 = keys.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and are
    // refused.
    if (utf8.size() > kMaxKeyBytes) {
        emit keyFailed(keys, tr("That key sequence is too long to send."));
        return;
    }
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        // The device is on the local network: keys go to it directly.
        m_socket->setProxy(QNetworkProxy::NoProxy);
        connect(m_socket, &QUdpSocket::readyRead, this, &KeySender::onReadyRead);
    }
    // The first key gets id 1; after 255 the count goes on at 0.
    const quint8 id = ++m_sequenceId;
    const qint64 written = m_socket->writeDatagram(buildKeyRequest(id, utf8), address, kKeyPort);
    // A failed send returns before the key is filed, so no time-out reports it a second time.
    if (written != kKeyDatagramSize) {
        qInfo().noquote() << "KeySender: sending to" << m_host
                          << "failed:" << m_socket->errorString();
        emit keyFailed(keys,
                       tr("The key couldn't be sent from this computer. Check its network "
                          "connection, then try again."));
        return;
    }
    m_pending.insert(id, Pending{keys, address});
    emit keySent(keys);
    // A reply does not stop this timer; onTimeout returns early when the id is no longer pending.
    QTimer::singleShot(m_replyTimeoutMs, this, [this, id] { onTimeout(id); });
}

QString KeySender::canonicalAddress(const QString &text) const
{
    return canonicalDeviceAddress(text);
}

void KeySender::onTimeout(quint8 sequenceId)
{
    const auto it = m_pending.constFind(sequenceId);
    if (it == m_pending.cend())
        return;
    // Copied out first, because erase destroys the entry.
    const QString keys = it->keys;
    m_pending.erase(it);
    emit keyFailed(keys,
                   tr("%1 didn't answer. Check that it is switched on and on this network, "
                      "then try again.")
                           .arg(m_deviceName.isEmpty() ? m_host : m_deviceName));
}

void KeySender::onReadyRead()
{
    // One readyRead may stand for several datagrams, so the queue is read until empty.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        const std::optional<KeyReply> reply = parseKeyReply(datagram.data());
        if (!reply)
            continue;
        const auto it = m_pending.constFind(reply->sequenceId);
        // The tolerant comparison lets an IPv4 address match a sender given in IPv4-mapped IPv6
        // form.
        if (it == m_pending.cend()
            || !it->address.isEqual(datagram.senderAddress(), QHostAddress::TolerantConversion))
            continue;
        const QString keys = it->keys;
        m_pending.erase(it);
        if (reply->status == 0)
            emit keyAcknowledged(keys);
        else
            emit keyFailed(keys,
                           tr("%1 didn't understand that key.")
                                   .arg(m_deviceName.isEmpty() ? m_host : m_deviceName));
    }
}

} // namespace tarsel
