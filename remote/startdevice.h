#pragma once

#include "commandline.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

namespace tarsel {

class KeySender;
class Settings;

// The device Tarsel starts on, decided from its command line and the stored address.
struct StartDevice
{
    QString host; // the address to start on ("" when none is known)
    bool storeHost = false; // a new address came from the command line: store it, clear the name
    QStringList warnings; // lines to log, in order
};

// arguments: the whole argument list, the program name first. "--host <ip>" wins over a
// positional address; a value that is not an IP address is ignored and the stored one kept.
// Addresses follow the device address rule and are kept in their canonical text; a stored one
// that is no address gives no device.
StartDevice chooseStartDevice(const QStringList &arguments, const QString &storedIp);

// "--host <ip>", the switch chooseStartDevice reads.
QCommandLineOption hostOption();

// What "Tarsel --help" shows: the host switch and the positional address.
CommandLineUsage tarselUsage();

// Stores a new address (and an empty name) and gives the device to the key sender.
void applyStartDevice(const StartDevice &device, Settings &settings, KeySender &sender);

} // namespace tarsel
