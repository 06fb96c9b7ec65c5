// The device's HLS master playlist, rewritten so that a local copy of it plays from the device.
// Input: one byte choosing the playlist's URL, then the body the device sent.
#include "fuzzcheck.h"

#include "masterplaylist.h"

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

// An absolute http(s) URL on the base URL's host.
bool onDevice(const QString &uri, const QUrl &base)
{
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && url.host() == base.host();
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
    FUZZ_CHECK(loggedBytes == 0);
    const qsizetype baseLength = base.toString().size();
    FUZZ_CHECK(text.size() <= (body.size() + 1) * (baseLength + 8));

    // Every URI left in the copy's tags and variants names the device over http(s): the player
    // fetches nothing else, and never a local file. (Comments stay as written.)
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QLatin1String("#EXT"))) {
            const QString uri = hlsAttribute(line, QStringLiteral("URI"));
            if (!uri.isEmpty())
                FUZZ_CHECK(onDevice(uri, base));
        } else if (!line.startsWith(QLatin1Char('#')) && !line.trimmed().isEmpty() && i > 0
                   && lines.at(i - 1).startsWith(QLatin1String("#EXT-X-STREAM-INF"))) {
            FUZZ_CHECK(onDevice(line, base));
        }
    }

    // A rendition line comes back rewritten or not at all, never larger than the base URL per
    // URI, and the URI it names, if any, is on the device.
    for (const QString &line : QString::fromUtf8(body).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("#EXT-X-MEDIA:")))
            continue;
        loggedBytes = 0;
        const QString out = absolutizeMediaUri(line, base);
        FUZZ_CHECK(loggedBytes == 0);
        FUZZ_CHECK(out.size() <= (line.size() + 1) * (baseLength + 8));
        const QString uri = hlsAttribute(out, QStringLiteral("URI"));
        if (!uri.isEmpty())
            FUZZ_CHECK(onDevice(uri, base));
    }
    return 0;
}
