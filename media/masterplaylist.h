#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The device's HLS master playlist, fetched and rewritten so that a local copy of it plays with
// every URI pointing back at the device.

struct HlsMasterResult
{
    bool ok = false;
    QString error; // empty on success
    QString text;  // the rewritten playlist, lines joined by LF; empty on failure
};

// Blocking GET of url with its own network manager; call it on a worker thread only.
HlsMasterResult fetchHlsMaster(const QUrl &url, int timeoutMs);

// The rewritten playlist, or an empty string when body is not a master playlist.
QString rewriteHlsMaster(const QByteArray &body, const QUrl &base);

// The value between the double quotes of attribute `name` in a tag line; empty when absent.
QString hlsAttribute(const QString &line, const QString &name);

// An "#EXT-X-MEDIA:" line with its URI attribute made absolute against base.
QString absolutizeMediaUri(const QString &line, const QUrl &base);
