#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The id shown as "xxxx-xxxx-xxxx": a text of fewer than 12 characters comes back unchanged,
// characters after the twelfth are dropped.
QString formatDeviceId(const QString &id);

// The requester id that every request and discovery datagram of the program carries. It is an
// identity shared by every copy of the program, not a secret, and never stored anywhere.
class DeviceIdentity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId CONSTANT)

public:
    explicit DeviceIdentity(QObject *parent = nullptr);

    // The requester id in three groups of four joined by "-".
    QString deviceId() const;
    // The 16-byte device-ID field: the id's 12 characters in Latin-1, then four NUL bytes.
    QByteArray requesterId() const;

    static constexpr const char *kRequesterId = "9b1d4c7e2a58";
};
