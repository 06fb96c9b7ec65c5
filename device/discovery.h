#pragma once

#include "imgrmsg.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

#include <atomic>

// The discovery sweep: DISCOVER datagrams to every eligible IPv4 interface (or to one address),
// then the devices' answers until a deadline or a cancel.

struct DiscoverTarget
{
    QString label; // the interface's human-readable name, or "(explicit)"
    QString sourceAddress; // the local IPv4 address text the DISCOVER carries
    QHostAddress destination;
};

// What the target building needs to know of one network interface.
struct DiscoverInterface
{
    QString label;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QNetworkAddressEntry> entries;
};

// The interfaces of this machine as the system reports them.
QList<DiscoverInterface> localInterfaces();
// One target per IPv4 entry of every interface that is up, running and not loopback: the entry's
// broadcast address, else the one its netmask gives; an entry with netmask 0 is skipped.
QList<DiscoverTarget> broadcastTargets(const QList<DiscoverInterface> &interfaces);

// How one program's sweep differs from the other's; the default is Ombrel's.
struct DiscoverOptions
{
    bool logDatagrams = true; // one info line per received datagram
    bool endOnInvalidSocket = false; // end listening at once when the socket is no longer valid

    // The remote-control program's sweep: quiet about each datagram, ending early on a socket
    // that has become invalid.
    static DiscoverOptions remoteControl() { return {false, true}; }
};

// The most devices one sweep keeps; past it the rest of the sweep's datagrams are dropped
// undecoded.
constexpr int kMaxSweepDevices = 256;

// Blocks for about 100 ms plus `timeoutMs`. `cancel` (may be null) ends the listening when it
// becomes true. `target` QHostAddress::Broadcast sweeps every eligible interface; any other
// address gets the DISCOVERs alone. An answer is kept only when its type is 2 or 0 and its `ip`
// text is the address it came from (an empty or 0.0.0.0 `ip` is replaced by that address); a
// later answer with the same device-id text replaces an earlier one. A send that fails costs
// only that target's DISCOVER. Empty, with a warning, when UDP port 31064 cannot be bound.
QList<imgr::ImgrMsg> tnpDiscover(const QByteArray &deviceIdField, const QByteArray &name,
                                 unsigned int timeoutMs, std::atomic<bool> *cancel,
                                 const QHostAddress &target,
                                 const DiscoverOptions &options = DiscoverOptions());
