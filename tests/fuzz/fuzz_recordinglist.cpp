// A device's recording list (the DVR_LIST reply), JSON from the network.
#include "fuzzcheck.h"

#include "recordinglist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));

    bool readable = true;
    const QList<RecordingInfo> list = parseRecordingList(payload, &readable);

    // A payload it cannot read gives no records, and every record needs an object of its own.
    if (!readable)
        FUZZ_CHECK(list.isEmpty());
    FUZZ_CHECK(list.size() <= payload.count('{'));

    for (const RecordingInfo &r : list) {
        // Texts come from the payload; none is longer than it.
        for (const QString *text : {&r.name, &r.title, &r.description, &r.channel, &r.thumbName,
                                    &r.driveBasename})
            FUZZ_CHECK(text->size() <= payload.size() + 32);
        FUZZ_CHECK(!r.driveBasename.contains(QLatin1Char('/')));
        FUZZ_CHECK(r.isSeries == (r.seriesId != 0));
        FUZZ_CHECK(r.seasonEpisode.isEmpty() || r.seasonEpisode.startsWith(QLatin1Char('S')));
    }

    // A list of entries reads in the order of the document, one record per object, with the
    // texts the plain JSON reader finds there.
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        qsizetype k = 0;
        for (const QJsonValue &element : array) {
            if (!element.isObject())
                continue;
            FUZZ_CHECK(k < list.size());
            const QJsonObject entry = element.toObject();
            const RecordingInfo &r = list.at(k++);
            if (entry.value(QLatin1String("name")).isString())
                FUZZ_CHECK(r.name == entry.value(QLatin1String("name")).toString());
            if (entry.value(QLatin1String("title")).isString())
                FUZZ_CHECK(r.title == entry.value(QLatin1String("title")).toString());
            if (entry.value(QLatin1String("description")).isString())
                FUZZ_CHECK(r.description == entry.value(QLatin1String("description")).toString());
        }
        FUZZ_CHECK(k == list.size());
    }
    return 0;
}
