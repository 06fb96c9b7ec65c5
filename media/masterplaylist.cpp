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

// A URI of the playlist as the player must see it: a relative reference resolved against the
// playlist's own URL, an absolute one as written.
QString absoluteUri(const QString &uri, const QUrl &base)
{
    const QUrl url(uri);
    if (!url.isRelative())
        return uri;
    return base.resolved(url).toString();
}

} // namespace

QString hlsAttribute(const QString &line, const QString &name)
{
    // The name is matched whole: it starts the attribute list or follows a separator, so "URI"
    // does not match the end of a longer name such as "SERVER-URI".
    static const QString pattern = QStringLiteral("(?:^|[:,])%1=\"([^\"]*)\"");
    const QRegularExpression attribute(pattern.arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = attribute.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString absolutizeMediaUri(const QString &line, const QUrl &base)
{
    const QString uri = hlsAttribute(line, QStringLiteral("URI"));
    if (uri.isEmpty())
        return line;
    const QString replacement = QStringLiteral("URI=\"%1\"").arg(absoluteUri(uri, base));
    const QRegularExpression attribute(QStringLiteral("(?:^|[:,])(URI=\"%1\")")
                                               .arg(QRegularExpression::escape(uri)));
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = attribute.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(line).mid(copied, match.capturedStart(1) - copied);
        out += replacement;
        copied = match.capturedEnd(1);
    }
    out += QStringView(line).mid(copied);
    return out;
}

QString rewriteHlsMaster(const QByteArray &body, const QUrl &base)
{
    const QStringList lines = splitLines(QString::fromUtf8(body));
    const bool isMaster = std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(kStreamInf);
    });
    if (!isMaster)
        return QString();

    QSet<QString> audioUris;
    for (const QString &line : lines) {
        if (line.startsWith(kMedia) && line.contains(QLatin1String("TYPE=AUDIO"))) {
            const QString uri = hlsAttribute(line, QStringLiteral("URI"));
            if (!uri.isEmpty())
                audioUris.insert(uri);
        }
    }

    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(kStreamInf)) {
            qsizetype uriLine = i + 1;
            while (uriLine < lines.size() && lines.at(uriLine).trimmed().isEmpty())
                ++uriLine;
            if (uriLine >= lines.size()) {
                out.append(line);
                continue;
            }
            const QString uri = lines.at(uriLine).trimmed();
            // A variant that only repeats an audio rendition would play as a second stream.
            if (!audioUris.contains(uri)) {
                out.append(line);
                out.append(absoluteUri(uri, base));
            }
            i = uriLine;
        } else if (line.startsWith(kMedia) && line.contains(QLatin1String("URI=\""))) {
            out.append(absolutizeMediaUri(line, base));
        } else {
            out.append(line);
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
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();

    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("master playlist fetch timed out after %1ms").arg(timeoutMs);
        return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
        return result;
    }
    const QString text = rewriteHlsMaster(reply->readAll(), url);
    if (text.isEmpty()) {
        result.error = QStringLiteral("response was not an HLS master playlist");
        return result;
    }
    result.ok = true;
    result.text = text;
    return result;
}
