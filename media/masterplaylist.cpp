#include "masterplaylist.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QLatin1String kStreamInf("#EXT-X-STREAM-INF");
const QLatin1String kMedia("#EXT-X-MEDIA:");

QStringList splitLines(const QString &text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

// One attribute of a tag's attribute list: its name and where its value lies in the line
// (without the quotes of a quoted value).
struct Attribute
{
    QStringView name;
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    bool quoted = false;
};

// The attribute list after the tag name's colon: NAME=VALUE pairs separated by commas, where a
// quoted value runs to the next double quote and may hold commas. False when a quoted value is
// not closed.
bool parseAttributes(const QString &line, QList<Attribute> *out)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    const qsizetype size = line.size();
    qsizetype pos = colon + 1;
    while (pos < size) {
        const qsizetype nameStart = pos;
        while (pos < size && line.at(pos) != QLatin1Char('=') && line.at(pos) != QLatin1Char(','))
            ++pos;
        Attribute a;
        a.name = QStringView(line).mid(nameStart, pos - nameStart);
        if (pos < size && line.at(pos) == QLatin1Char('=')) {
            ++pos;
            if (pos < size && line.at(pos) == QLatin1Char('"')) {
                const qsizetype close = line.indexOf(QLatin1Char('"'), pos + 1);
                if (close < 0)
                    return false;
                a.quoted = true;
                a.valueStart = pos + 1;
                a.valueEnd = close;
                pos = close + 1;
                // Anything up to the next comma belongs to this attribute.
                while (pos < size && line.at(pos) != QLatin1Char(','))
                    ++pos;
            } else {
                a.valueStart = pos;
                while (pos < size && line.at(pos) != QLatin1Char(','))
                    ++pos;
                a.valueEnd = pos;
            }
        } else {
            a.valueStart = a.valueEnd = pos;
        }
        out->append(a);
        ++pos;  // the comma
    }
    return true;
}

bool isUriAttribute(QStringView name)
{
    return name == QLatin1String("URI") || name.endsWith(QLatin1String("-URI"));
}

// A URI of the playlist as the player must see it: resolved against the playlist's own URL,
// and only when it names http(s) on the device's host; empty otherwise.
QString deviceUri(const QString &uri, const QUrl &base, const QString &host)
{
    const QUrl url(uri);
    if (!url.isValid())
        return QString();
    const QUrl absolute = url.isRelative() ? base.resolved(url) : url;
    const QString scheme = absolute.scheme().toLower();
    if (!absolute.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || absolute.host().isEmpty() || absolute.host().compare(host, Qt::CaseInsensitive) != 0)
        return QString();
    // Written fully encoded: the player reads exactly the URL whose host was checked here.
    return absolute.toString(QUrl::FullyEncoded);
}

QString hostOf(const QUrl &base, const QString &deviceHost)
{
    return deviceHost.isEmpty() ? base.host() : deviceHost;
}

// A variant's URI line: the next line that is neither blank nor a tag or comment, before the
// next variant tag; -1 when there is none.
qsizetype variantUriLine(const QStringList &lines, qsizetype tag)
{
    for (qsizetype i = tag + 1; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(kStreamInf))
            return -1;
        if (!trimmed.startsWith(QLatin1Char('#')))
            return i;
    }
    return -1;
}

} // namespace

QString hlsAttribute(const QString &line, const QString &name)
{
    QList<Attribute> attributes;
    if (!parseAttributes(line, &attributes))
        return QString();
    for (const Attribute &a : attributes) {
        if (a.name == name)
            return a.quoted ? line.mid(a.valueStart, a.valueEnd - a.valueStart) : QString();
    }
    return QString();
}

QString absolutizeMediaUri(const QString &line, const QUrl &base, const QString &deviceHost)
{
    QList<Attribute> attributes;
    if (!parseAttributes(line, &attributes))
        return QString();
    const QString host = hostOf(base, deviceHost);
    QString out;
    qsizetype copied = 0;
    for (const Attribute &a : attributes) {
        if (!isUriAttribute(a.name))
            continue;
        if (!a.quoted)
            return QString();
        const QString uri = line.mid(a.valueStart, a.valueEnd - a.valueStart);
        if (uri.isEmpty())
            continue;  // names nothing
        const QString absolute = deviceUri(uri, base, host);
        if (absolute.isEmpty())
            return QString();
        out += QStringView(line).mid(copied, a.valueStart - copied);
        out += absolute;
        copied = a.valueEnd;
    }
    out += QStringView(line).mid(copied);
    return out;
}

QString rewriteHlsMaster(const QByteArray &body, const QUrl &base, const QString &deviceHost)
{
    const QStringList lines = splitLines(QString::fromUtf8(body));
    const bool isMaster = std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(kStreamInf);
    });
    if (!isMaster)
        return QString();
    const QString host = hostOf(base, deviceHost);

    QSet<QString> audioUris;
    for (const QString &line : lines) {
        if (line.startsWith(kMedia) && line.contains(QLatin1String("TYPE=AUDIO"))) {
            const QString uri = hlsAttribute(line, QStringLiteral("URI"));
            if (!uri.isEmpty())
                audioUris.insert(uri);
        }
    }

    // A tag line with its URI attributes on the device, or nothing.
    auto appendTag = [&](QStringList *out, const QString &line) {
        const QString rewritten = absolutizeMediaUri(line, base, host);
        if (!rewritten.isEmpty())
            out->append(rewritten);
    };

    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(kStreamInf)) {
            const qsizetype uriLine = variantUriLine(lines, i);
            if (uriLine < 0) {
                appendTag(&out, line);
                continue;
            }
            // Tags standing between the variant and its URI keep their place before it.
            for (qsizetype j = i + 1; j < uriLine; ++j) {
                if (!lines.at(j).trimmed().isEmpty())
                    appendTag(&out, lines.at(j));
            }
            const QString uri = lines.at(uriLine).trimmed();
            const QString absolute = deviceUri(uri, base, host);
            const QString tag = absolutizeMediaUri(line, base, host);
            // A variant that only repeats an audio rendition would play as a second stream; one
            // that names anything off the device is not played at all.
            if (!audioUris.contains(uri) && !absolute.isEmpty() && !tag.isEmpty()) {
                out.append(tag);
                out.append(absolute);
            }
            i = uriLine;
        } else if (line.startsWith(QLatin1Char('#'))) {
            if (line.startsWith(QLatin1String("#EXT")))
                appendTag(&out, line);
            else
                out.append(line);  // a comment
        } else if (line.trimmed().isEmpty()) {
            out.append(line);
        } else {
            // A URI line that belongs to no variant: a player may still open it.
            const QString absolute = deviceUri(line.trimmed(), base, host);
            if (!absolute.isEmpty())
                out.append(absolute);
        }
    }
    return out.join(QLatin1Char('\n'));
}

HlsMasterResult fetchHlsMaster(const QUrl &url, int timeoutMs)
{
    HlsMasterResult result;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Past the cap the body is not held any further: the fetch ends at the first report of it.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64 total) {
                         if (received > kHlsMasterMaxBytes || total > kHlsMasterMaxBytes) {
                             tooLarge = true;
                             loop.quit();
                         }
                     });
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();

    if (tooLarge || (reply->isFinished() && reply->bytesAvailable() > kHlsMasterMaxBytes)) {
        // Played directly instead, the same body would be read whole inside the player.
        reply->abort();
        result.refused = true;
        result.error = QStringLiteral("master playlist larger than %1 bytes")
                               .arg(kHlsMasterMaxBytes);
        return result;
    }
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("master playlist fetch timed out after %1ms").arg(timeoutMs);
        return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
        return result;
    }
    // After a redirect, relative URIs belong to the URL that answered; only the device's own host
    // may be named either way.
    const QString text = rewriteHlsMaster(reply->readAll(), reply->url(), url.host());
    if (text.isEmpty()) {
        result.error = QStringLiteral("response was not an HLS master playlist");
        return result;
    }
    // A kept variant is always its tag followed at once by its URI line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool playable = false;
    for (qsizetype i = 0; i + 1 < lines.size() && !playable; ++i)
        playable = lines.at(i).startsWith(kStreamInf) && !lines.at(i + 1).isEmpty()
                && !lines.at(i + 1).startsWith(QLatin1Char('#'));
    if (!playable) {
        result.refused = true;
        result.error = QStringLiteral("master playlist names no stream on the device");
        return result;
    }
    result.ok = true;
    result.text = text;
    return result;
}
