// The stream URL of a device's DVR_START reply (JSON from the network) and whether it may be
// played. Input: the reply's payload.
// Oracle: the payload's "url" found by a scan of this target's own over Qt's plain JSON value
// tree, and the URL's form checked with a pattern of its own.
#include "fuzzcheck.h"

#include "remoteplayback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString url = playbackUrlOf(payload);
    FUZZ_CHECK(url.size() <= payload.size());

    // The url member of a top-level object, when it is a string; nothing else.
    const QVariantMap map = QJsonDocument::fromJson(payload).toVariant().toMap();
    const QVariant member = map.value(QStringLiteral("url"));
    FUZZ_CHECK(url == (member.typeId() == QMetaType::QString ? member.toString() : QString()));

    // Played only when it names a host over http(s): never a local file or another scheme.
    if (isStreamUrl(url)) {
        static const QRegularExpression form(QStringLiteral("^https?://[^/?#]+"),
                                             QRegularExpression::CaseInsensitiveOption);
        FUZZ_CHECK(form.match(url.trimmed()).hasMatch());
        const QUrl parsed(url);
        FUZZ_CHECK(!parsed.isLocalFile() && !parsed.host().isEmpty());
    }
    return 0;
}
