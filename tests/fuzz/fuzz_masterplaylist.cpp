// The device's HLS master playlist, rewritten so that a local copy of it plays from the device,
// and the check of a body without variants that the player would read from the device itself.
// Input: one byte choosing the playlist's URL, then the body the device sent.
//
// The oracles share nothing with the code under test: the copy is read back with a lenient
// attribute reader of this file's own (it finds every NAME=VALUE pair the way a loose player
// would: any case, blanks around names and '=') and checked against the HLS grammar with
// a pattern written from the grammar. With OMBREL_FUZZ_DUMP set to a folder, every copy is also
// written there as JSON for a second HLS parser (oracle/m3u8_oracle.mjs).
#include "fuzzcheck.h"

#include "hlsoracle.h"
#include "masterplaylist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

qsizetype loggedBytes = 0;

void countMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    loggedBytes += message.size();
}

const char *const kBases[] = {
        "http://192.168.1.50:8080/hls/7/master.m3u8",
        "http://[fe80::1]:8080/a/b/c/master.m3u8?session=12&x=%20",
        "http://10.0.0.2/master.m3u8",
        "https://device.local:443/stream/",
};

// An absolute http(s) URL on the base URL's host, as an independent reader takes the text.
bool onDevice(const QString &uri, const QUrl &base)
{
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && !url.isRelative()
            && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && url.host().compare(base.host(), Qt::CaseInsensitive) == 0;
}

// An attribute list as the grammar writes it: NAME=VALUE pairs joined by single commas, names of
// upper-case letters, digits and '-', values quoted or plain. (A scan rather than a pattern: a
// pattern engine gives up on lists of many thousand attributes.)
bool grammaticalList(QStringView s)
{
    const auto nameCharacter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    };
    const qsizetype n = s.size();
    qsizetype i = 0;
    if (n == 0)
        return false;
    for (;;) {
        qsizetype start = i;
        while (i < n && nameCharacter(s.at(i)))
            ++i;
        if (i == start || i >= n || s.at(i) != QLatin1Char('='))
            return false;
        ++i;
        if (i < n && s.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n && s.at(i) != QLatin1Char('"') && s.at(i) != QLatin1Char('\r')
                   && s.at(i) != QLatin1Char('\n'))
                ++i;
            if (i >= n)
                return false;
            ++i;
        } else {
            start = i;
            while (i < n && s.at(i) != QLatin1Char(',') && s.at(i) != QLatin1Char('"')
                   && !s.at(i).isSpace())
                ++i;
            if (i == start)
                return false;
        }
        if (i == n)
            return true;
        if (s.at(i) != QLatin1Char(',') || i + 1 == n)
            return false;
        ++i;
    }
}

// A line of the copy as the grammar allows it: a tag without value, the version, a tag with an
// attribute list, a comment, or a URI.
bool grammatical(const QString &line)
{
    static const QRegularExpression version(QStringLiteral("^#EXT-X-VERSION:[0-9]{1,9}$"));
    static const QRegularExpression tagName(QStringLiteral("^#EXT[A-Z0-9-]*$"));
    if (line.startsWith(QLatin1String("#EXT"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return tagName.match(line).hasMatch();
        return tagName.match(line.left(colon)).hasMatch()
                && (grammaticalList(QStringView(line).mid(colon + 1))
                    || version.match(line).hasMatch());
    }
    if (line.startsWith(QLatin1Char('#')))
        return !line.trimmed().startsWith(QLatin1String("#EXT"), Qt::CaseInsensitive);
    return line == line.trimmed();
}

void dump(const QByteArray &body, const QUrl &base, const QString &text)
{
    static const QByteArray folder = qgetenv("OMBREL_FUZZ_DUMP");
    if (folder.isEmpty())
        return;
    const QJsonObject record{{QStringLiteral("base"), base.toString()},
                             {QStringLiteral("host"), base.host()},
                             {QStringLiteral("text"), text}};
    const QString name = QString::fromLatin1(
            QCryptographicHash::hash(body + base.toEncoded(), QCryptographicHash::Sha1).toHex());
    QFile out(QDir(QString::fromLocal8Bit(folder)).filePath(name + QLatin1String(".json")));
    if (out.open(QIODevice::WriteOnly))
        out.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// Every line of a body the player would read from the device itself, as a lenient reader takes
// it: on the device or nothing.
bool independentlyOnDevice(const QByteArray &body, const QUrl &base)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString &raw : QString::fromUtf8(body).split(lineEnd)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char('#'))) {
            if (!onDevice(base.resolved(QUrl(line)).toString(QUrl::FullyEncoded), base))
                return false;
            continue;
        }
        if (line.startsWith(QLatin1String("#EXTINF"), Qt::CaseInsensitive)
            || !line.startsWith(QLatin1String("#EXT"), Qt::CaseInsensitive))
            continue;
        for (const auto &a : hlsoracle::lenientAttributes(line)) {
            if (a.first.endsWith(QLatin1String("URI"), Qt::CaseInsensitive) && !a.second.isEmpty()
                && !onDevice(base.resolved(QUrl(a.second)).toString(QUrl::FullyEncoded), base))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(countMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const QUrl base = QUrl(QString::fromLatin1(kBases[in.take<quint8>() % std::size(kBases)]));
    const QByteArray body = in.rest();

    // Pure text work: it never logs, and its output grows by at most the base URL per URI.
    loggedBytes = 0;
    const QString text = rewriteHlsMaster(body, base);
    const bool uris = hlsUrisOnHost(body, base);
    FUZZ_CHECK(loggedBytes == 0);
    const qsizetype baseLength = base.toString().size();
    FUZZ_CHECK(text.size() <= (body.size() + 1) * (baseLength + 8));
    dump(body, base, text);

    if (text.isEmpty()) {
        // No master: whatever the check lets through for the player, a lenient reader finds
        // nothing off the device in either.
        if (uris)
            FUZZ_CHECK(independentlyOnDevice(body, base));
        return 0;
    }

    // Every line of the copy follows the grammar; every URI a lenient reader finds in its tags,
    // and every variant's URI, names the device over http(s): the player fetches nothing else,
    // never a local file, and nothing relative to the copy's own folder.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        FUZZ_CHECK(grammatical(line));
        if (line.startsWith(QLatin1String("#EXT"), Qt::CaseInsensitive)) {
            // What any reader may take for a tag; other comments are no tag to anyone.
            for (const auto &a : hlsoracle::lenientAttributes(line)) {
                if (a.first.endsWith(QLatin1String("URI"), Qt::CaseInsensitive) && !a.second.isEmpty())
                    FUZZ_CHECK(onDevice(a.second, base));
            }
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            FUZZ_CHECK(onDevice(line, base));
        }
    }

    // A rendition line comes back written again or not at all, never larger than the base URL
    // per URI, and grammatical.
    for (const QString &line : QString::fromUtf8(body).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("#EXT-X-MEDIA:")))
            continue;
        loggedBytes = 0;
        const QString out = absolutizeMediaUri(line, base);
        FUZZ_CHECK(loggedBytes == 0);
        FUZZ_CHECK(out.size() <= (line.size() + 1) * (baseLength + 8));
        FUZZ_CHECK(out.isEmpty() || grammatical(out));
    }
    return 0;
}
