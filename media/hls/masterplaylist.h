#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The device's HLS master playlist, fetched and rewritten so that a local copy of it plays with
// every URI pointing back at the device. Only http(s) URIs on the device's own host survive the
// rewrite: a variant, rendition or other tag naming anything else is dropped, and so is every
// line that does not follow the HLS grammar.

struct HlsMasterResult
{
    bool ok = false;
    QString error; // empty on success
    QString text; // the rewritten playlist, lines joined by LF; empty on failure
    // The device answered with a master playlist that must not be played: none of its variants
    // may be, or it is over the size cap. Its URL must not be handed to the player either.
    bool refused = false;
};

// The largest master playlist body fetched; a longer one fails the fetch.
constexpr qint64 kHlsMasterMaxBytes = 1 << 20;

// Blocking GET of url with its own network manager; call it on a worker thread only. URIs are
// resolved against the URL the body came from (after redirects) and kept only on url's host.
HlsMasterResult fetchHlsMaster(const QUrl &url, int timeoutMs);

// The rewritten playlist, or an empty string when body is not a master playlist. deviceHost is
// the only host URIs may name; empty = base's host.
QString rewriteHlsMaster(const QByteArray &body, const QUrl &base,
                         const QString &deviceHost = QString());

// Whether every URI of a body that is no master playlist (a media playlist, or whatever else the
// device answered) names http(s) on deviceHost (empty = base's host) once resolved against base:
// its URI lines and the URI attributes of its tags. A tag outside the attribute-list grammar that
// mentions a URI fails too.
bool hlsUrisOnHost(const QByteArray &body, const QUrl &base, const QString &deviceHost = QString());

// The value between the double quotes of attribute `name` in a tag line; empty when absent,
// unquoted, or when the line's attribute list does not follow the grammar. Quoted values may
// hold commas.
QString hlsAttribute(const QString &line, const QString &name);

// A tag line with an attribute list, written again from its attributes with every URI attribute
// (any name ending in "URI") made absolute against base; an empty string when the list
// does not follow the HLS attribute-list grammar (upper-case names, quoted strings without
// quotes inside, no white space, single commas, no name twice) or when a URI names something
// other than http(s) on deviceHost (empty = base's host).
QString absolutizeMediaUri(const QString &line, const QUrl &base,
                           const QString &deviceHost = QString());
