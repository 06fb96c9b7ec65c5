#pragma once

#include <QHostAddress>
#include <QString>

// The one rule for a device address that comes from a person or a file (a typed address, a
// command-line argument, a remembered device). Blanks around the text are ignored. IPv4 is four
// decimal parts 0-255 without leading zeros, and neither 0.0.0.0, the broadcast address nor a
// multicast address; IPv6 is what QHostAddress reads (a scope too), neither :: nor multicast.
// Short forms, octal and hexadecimal parts and host names are refused, so a text never names a
// host other than the one it reads as. Pure and reentrant.

// The address, or a null QHostAddress when the text is none.
QHostAddress parseDeviceAddress(const QString &text);
// The canonical text of the address (QHostAddress::toString), or an empty string.
QString canonicalDeviceAddress(const QString &text);
