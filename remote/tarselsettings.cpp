/*
 * Reads and writes the preferences straight through QSettings. The two text setters go through
 * writeText, whose result tells them whether to emit their change signal; the window geometry is
 * written without a comparison and has no signal.
 */
#include "tarselsettings.h"

#include <QSettings>

namespace tarsel {

namespace {
const char kLastDeviceIp[] = "lastDeviceIp";
const char kLastDeviceName[] = "lastDeviceName";
const char kWindowGeometry[] = "windowGeometry";

QString readText(const char *key)
{
    return QSettings().value(QLatin1String(key)).toString();
}

// Stores the value when it differs from the stored one; true when it did.
bool writeText(const char *key, const QString &value)
{
    QSettings settings;
    // A missing key reads as empty text, so storing "" under it writes nothing and emits nothing.
    if (settings.value(QLatin1String(key)).toString() == value)
        return false;
    settings.setValue(QLatin1String(key), value);
    return true;
}
} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent)
{ }

QString Settings::lastDeviceIp() const
{
    return readText(kLastDeviceIp);
}

void Settings::setLastDeviceIp(const QString &ip)
{
    if (writeText(kLastDeviceIp, ip))
        emit lastDeviceIpChanged();
}

QString Settings::lastDeviceName() const
{
    return readText(kLastDeviceName);
}

void Settings::setLastDeviceName(const QString &name)
{
    if (writeText(kLastDeviceName, name))
        emit lastDeviceNameChanged();
}

QRect Settings::windowGeometry() const
{
    // A missing value gives an invalid rectangle, which placeWindow treats as nothing remembered.
    return QSettings().value(QLatin1String(kWindowGeometry)).toRect();
}

void Settings::setWindowGeometry(const QRect &geometry)
{
    QSettings().setValue(QLatin1String(kWindowGeometry), geometry);
}

} // namespace tarsel
