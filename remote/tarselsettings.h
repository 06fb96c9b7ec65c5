#pragma once

#include <QObject>
#include <QString>

namespace tarsel {

// Tarsel's preferences: the last device used. Every access opens a fresh QSettings (organisation
// and application name of the program); nothing is cached.
class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastDeviceIp READ lastDeviceIp WRITE setLastDeviceIp NOTIFY lastDeviceIpChanged)
    Q_PROPERTY(QString lastDeviceName READ lastDeviceName WRITE setLastDeviceName
                   NOTIFY lastDeviceNameChanged)

public:
    explicit Settings(QObject *parent = nullptr);

    QString lastDeviceIp() const;
    void setLastDeviceIp(const QString &ip);
    QString lastDeviceName() const;
    void setLastDeviceName(const QString &name);

signals:
    void lastDeviceIpChanged();
    void lastDeviceNameChanged();
};

} // namespace tarsel
