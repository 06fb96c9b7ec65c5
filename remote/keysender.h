#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

namespace tarsel {

// The key datagram: 328 bytes, "Okey", version 1, request flag 0, sequence id, key string.
constexpr quint16 kKeyPort = 31063;
constexpr int kKeyDatagramSize = 328;
constexpr int kKeyOffset = 8;
constexpr int kMaxKeyBytes = 255;
constexpr int kKeyReplyTimeoutMs = 2000;

// Builds the request for one key string (its UTF-8 bytes, at most kMaxKeyBytes).
QByteArray buildKeyRequest(quint8 sequenceId, const QByteArray &keyUtf8);

struct KeyReply
{
    quint8 status = 0;
    quint8 sequenceId = 0;
};

// A reply as the key service sends it; nothing for short datagrams, another magic or a request.
std::optional<KeyReply> parseKeyReply(const QByteArray &datagram);

// Sends one key string per datagram to the current device and reports each key's outcome once:
// keyFailed at once, or keySent followed by keyAcknowledged or keyFailed.
// Thread contract: GUI thread only (sends, replies and time-outs all run there).
class KeySender : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)

public:
    explicit KeySender(QObject *parent = nullptr, int replyTimeoutMs = kKeyReplyTimeoutMs);

    QString host() const { return m_host; }
    void setHost(const QString &host);
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name);

    Q_INVOKABLE void sendKey(const QString &keys);
    // The canonical text of a device address typed or stored, "" when the text is none (the
    // device address rule).
    Q_INVOKABLE QString canonicalAddress(const QString &text) const;

signals:
    void hostChanged();
    void deviceNameChanged();
    void keySent(const QString &keys);
    void keyAcknowledged(const QString &keys);
    void keyFailed(const QString &keys, const QString &reason);

private slots:
    void onReadyRead();

private:
    // A key waiting for its reply, with the address it went to: only that address may answer it.
    struct Pending
    {
        QString keys;
        QHostAddress address;
    };

    void onTimeout(quint8 sequenceId);

    QUdpSocket *m_socket = nullptr;
    QString m_host;
    QString m_deviceName;
    quint8 m_sequenceId = 0;
    QHash<quint8, Pending> m_pending;
    int m_replyTimeoutMs;
};

} // namespace tarsel
