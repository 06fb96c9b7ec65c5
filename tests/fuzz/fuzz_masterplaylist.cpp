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
    if (text.isEmpty())
        return 0;
    FUZZ_CHECK(text.contains(QLatin1String("#EXT-X-STREAM-INF")));

    // Every variant's URI that is a URL at all is absolute, so the local copy never points at a
    // local file.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QUrl next(lines.at(i + 1));
        if (lines.at(i).startsWith(QLatin1String("#EXT-X-STREAM-INF")) && next.isValid())
            FUZZ_CHECK(lines.at(i + 1).startsWith(QLatin1String("#EXT-X-STREAM-INF"))
                       || !next.isRelative());
    }

    // A rendition line comes back whole or not at all, never larger than the base URL per URI,
    // and the URI it names, if any, is absolute.
    for (const QString &line : QString::fromUtf8(body).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("#EXT-X-MEDIA:")))
            continue;
        loggedBytes = 0;
        const QString out = absolutizeMediaUri(line, base);
        FUZZ_CHECK(loggedBytes == 0);
        FUZZ_CHECK(out.size() <= (line.size() + 1) * (baseLength + 8));
        if (hlsAttribute(line, QStringLiteral("URI")).isEmpty()) {
            FUZZ_CHECK(out == line || out.isEmpty());
            continue;
        }
        const QUrl absolute(hlsAttribute(out, QStringLiteral("URI")));
        if (!out.isEmpty() && absolute.isValid())
            FUZZ_CHECK(!absolute.isRelative());
    }
    return 0;
}
