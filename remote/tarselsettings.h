#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include "windowfit.h"

namespace tarsel {

// The window's first and smallest size, where the screen has room for them.
inline constexpr WindowSizes kWindowSizes{QSize(340, 920), QSize(220, 560)};

// Tarsel's preferences: the last device used. Every access opens a fresh QSettings (organisation
// and application name of the program); nothing is cached.
class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastDeviceIp READ lastDeviceIp WRITE setLastDeviceIp NOTIFY lastDeviceIpChanged)
    Q_PROPERTY(QString lastDeviceName READ lastDeviceName WRITE setLastDeviceName NOTIFY
                       lastDeviceNameChanged)

public:
    explicit Settings(QObject *parent = nullptr);

    QString lastDeviceIp() const;
    void setLastDeviceIp(const QString &ip);
    QString lastDeviceName() const;
    void setLastDeviceName(const QString &name);
    // The window's geometry when the last run ended; invalid before the first.
    QRect windowGeometry() const;
    void setWindowGeometry(const QRect &geometry);

signals:
    void lastDeviceIpChanged();
    void lastDeviceNameChanged();
};

} // namespace tarsel
