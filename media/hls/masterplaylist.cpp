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
const QLatin1String kStreamInfWithList("#EXT-X-STREAM-INF:");
const QLatin1String kMedia("#EXT-X-MEDIA");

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

bool isNameCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// The attribute list after the tag name's colon, read by the HLS grammar alone: NAME=VALUE pairs
// separated by single commas, each NAME of upper-case letters, digits and '-', each VALUE either
// a quoted string (no double quote, CR or LF inside) or a non-empty run without double quotes,
// commas or white space, and no NAME twice. False for anything else: players read a line outside
// the grammar each in their own way, so such a line is not read at all.
bool parseAttributes(const QString &line, QList<Attribute> *out)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const qsizetype size = line.size();
    qsizetype pos = colon + 1;
    if (pos >= size)
        return false;
    QSet<QStringView> names; // a set: a list of many attributes costs no more than its length
    while (true) {
        const qsizetype nameStart = pos;
        while (pos < size && isNameCharacter(line.at(pos)))
            ++pos;
        if (pos == nameStart || pos >= size || line.at(pos) != QLatin1Char('='))
            return false;
        Attribute a;
        a.name = QStringView(line).mid(nameStart, pos - nameStart);
        ++pos;
        if (pos < size && line.at(pos) == QLatin1Char('"')) {
            qsizetype close = pos + 1;
            while (close < size && line.at(close) != QLatin1Char('"')) {
                if (line.at(close) == QLatin1Char('\r') || line.at(close) == QLatin1Char('\n'))
                    return false;
                ++close;
            }
            if (close >= size)
                return false;
            a.quoted = true;
            a.valueStart = pos + 1;
            a.valueEnd = close;
            pos = close + 1;
        } else {
            a.valueStart = pos;
            while (pos < size && line.at(pos) != QLatin1Char(',')) {
                const QChar c = line.at(pos);
                if (c == QLatin1Char('"') || c.isSpace())
                    return false;
                ++pos;
            }
            a.valueEnd = pos;
            if (a.valueEnd == a.valueStart)
                return false;
        }
        if (names.contains(a.name))
            return false;
        names.insert(a.name);
        out->append(a);
        if (pos == size)
            return true;
        if (line.at(pos) != QLatin1Char(','))
            return false; // text after a closing quote
        ++pos;
        if (pos == size)
            return false; // a trailing comma
    }
}

// A tag's name: "#EXT" and what follows up to its colon, of the grammar's characters only.
// Empty when the line is no well-formed tag.
QStringView tagName(const QString &line)
{
    if (!line.startsWith(QLatin1String("#EXT")))
        return {};
    qsizetype end = 4;
    while (end < line.size() && isNameCharacter(line.at(end)))
        ++end;
    if (end < line.size() && line.at(end) != QLatin1Char(':'))
        return {};
    return QStringView(line).left(end);
}

// URI and every name that ends in it ("SERVER-URI", but also "XURI"): a reader that looks for
// the letters may take any of them for one.
bool isUriAttribute(QStringView name)
{
    return name.endsWith(QLatin1String("URI"));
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
    if (!absolute.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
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
    const QStringView name = tagName(line);
    QList<Attribute> attributes;
    if (name.isEmpty() || name.size() == line.size() || !parseAttributes(line, &attributes))
        return QString();
    const QString host = hostOf(base, deviceHost);
    // Written again from what was read, so that every reader of the copy reads the same.
    QString out = name.toString() + QLatin1Char(':');
    bool first = true;
    for (const Attribute &a : std::as_const(attributes)) {
        QString value = line.mid(a.valueStart, a.valueEnd - a.valueStart);
        if (isUriAttribute(a.name)) {
            if (!a.quoted)
                return QString();
            if (!value.isEmpty()) {
                value = deviceUri(value, base, host);
                if (value.isEmpty())
                    return QString();
            }
        }
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += a.name;
        out += QLatin1Char('=');
        if (a.quoted)
            out += QLatin1Char('"') + value + QLatin1Char('"');
        else
            out += value;
    }
    return out;
}

namespace {

bool isVariantTag(const QString &line)
{
    return tagName(line) == kStreamInf;
}

// A tag line as the copy holds it: a tag without a value as it stands, the version with its
// number, any other with its attribute list written again and every URI on the device; empty
// (dropped) for a line that is none of these.
QString copyTag(const QString &line, const QUrl &base, const QString &host)
{
    const QStringView name = tagName(line);
    if (name.isEmpty())
        return QString();
    // A variant's attribute list is what makes it one (its bandwidth is required): a bare variant
    // tag is read by some players as a variant and by others not at all, so it goes.
    if (name.size() == line.size())
        return name == kStreamInf ? QString() : line;
    if (name == QLatin1String("#EXT-X-VERSION")) {
        const QStringView value = QStringView(line).mid(name.size() + 1);
        const bool digits = !value.isEmpty() && value.size() <= 9
                && std::all_of(value.begin(), value.end(), [](QChar c) {
                       return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                   });
        return digits ? line : QString();
    }
    return absolutizeMediaUri(line, base, host);
}

// A line that some reader may take for a tag without it being a well-formed one: it is dropped
// rather than kept as a comment.
bool looksLikeTag(const QString &line)
{
    return line.trimmed().startsWith(QLatin1String("#EXT"), Qt::CaseInsensitive);
}

} // namespace

QString rewriteHlsMaster(const QByteArray &body, const QUrl &base, const QString &deviceHost)
{
    const QStringList lines = splitLines(QString::fromUtf8(body));
    const bool isMaster = std::any_of(lines.cbegin(), lines.cend(), isVariantTag);
    if (!isMaster)
        return QString();
    const QString host = hostOf(base, deviceHost);

    QSet<QString> audioUris;
    for (const QString &line : lines) {
        QList<Attribute> attributes;
        if (tagName(line) != kMedia || !parseAttributes(line, &attributes))
            continue;
        QString type;
        QString uri;
        for (const Attribute &a : std::as_const(attributes)) {
            const QString value = line.mid(a.valueStart, a.valueEnd - a.valueStart);
            if (a.name == QLatin1String("TYPE") && !a.quoted)
                type = value;
            else if (a.name == QLatin1String("URI") && a.quoted)
                uri = value;
        }
        if (type == QLatin1String("AUDIO") && !uri.isEmpty())
            audioUris.insert(uri);
    }

    // A tag line written again with its URI attributes on the device, or nothing; a comment as
    // it stands unless it could pass for a tag.
    auto appendTag = [&](QStringList *out, const QString &line) {
        if (!line.startsWith(QLatin1String("#EXT")) && line.startsWith(QLatin1Char('#'))
            && !looksLikeTag(line)) {
            out->append(line);
            return;
        }
        const QString rewritten = copyTag(line, base, host);
        if (!rewritten.isEmpty())
            out->append(rewritten);
    };

    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (isVariantTag(line)) {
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
            const QString tag = copyTag(line, base, host);
            // A variant that only repeats an audio rendition would play as a second stream; one
            // that names anything off the device is not played at all.
            if (!audioUris.contains(uri) && !absolute.isEmpty() && !tag.isEmpty()) {
                out.append(tag);
                out.append(absolute);
            }
            i = uriLine;
        } else if (line.trimmed().startsWith(QLatin1Char('#'))) {
            appendTag(&out, line);
        } else if (line.trimmed().isEmpty()) {
            out.append(QString()); // blank, whatever white space it held
        } else {
            // A URI line that belongs to no variant: a player may still open it.
            const QString absolute = deviceUri(line.trimmed(), base, host);
            if (!absolute.isEmpty())
                out.append(absolute);
        }
    }
    return out.join(QLatin1Char('\n'));
}

bool hlsUrisOnHost(const QByteArray &body, const QUrl &base, const QString &deviceHost)
{
    const QString host = hostOf(base, deviceHost);
    for (const QString &line : splitLines(QString::fromUtf8(body))) {
        // Readers differ in what white space they skip: each line is read as the most lenient
        // one would.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!trimmed.startsWith(QLatin1Char('#'))) {
            if (deviceUri(trimmed, base, host).isEmpty())
                return false;
            continue;
        }
        if (!looksLikeTag(trimmed))
            continue; // a comment
        const QStringView name = tagName(trimmed);
        // A segment's title is free text.
        if (name == QLatin1String("#EXTINF"))
            continue;
        QList<Attribute> attributes;
        if (name.isEmpty() || name.size() == trimmed.size()
            || !parseAttributes(trimmed, &attributes)) {
            // Outside the grammar, only a line that cannot name a URI is harmless.
            if (trimmed.contains(QLatin1String("URI"), Qt::CaseInsensitive))
                return false;
            continue;
        }
        for (const Attribute &a : std::as_const(attributes)) {
            if (!isUriAttribute(a.name))
                continue;
            const QString value = trimmed.mid(a.valueStart, a.valueEnd - a.valueStart);
            if (!a.quoted || (!value.isEmpty() && deviceUri(value, base, host).isEmpty()))
                return false;
        }
    }
    return true;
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
        result.error = QStringLiteral("master playlist larger than %1 bytes").arg(kHlsMasterMaxBytes);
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
    const QByteArray body = reply->readAll();
    const QString text = rewriteHlsMaster(body, reply->url(), url.host());
    if (text.isEmpty()) {
        // Without a variant the player is handed the device's own URL and reads this very body:
        // it may name nothing but the device either.
        if (!hlsUrisOnHost(body, reply->url(), url.host())) {
            result.refused = true;
            result.error = QStringLiteral("it names a file or server other than the device");
            return result;
        }
        result.error = QStringLiteral("response was not an HLS master playlist");
        return result;
    }
    // A kept variant is always its tag followed at once by its URI line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool playable = false;
    for (qsizetype i = 0; i + 1 < lines.size() && !playable; ++i)
        playable = lines.at(i).startsWith(kStreamInfWithList) && !lines.at(i + 1).isEmpty()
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
