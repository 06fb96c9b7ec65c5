// A device's recording list (the DVR_LIST reply), JSON from the network.
#include "fuzzcheck.h"

#include "recordinglist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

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
        for (const QString *text :
             {&r.name, &r.title, &r.description, &r.channel, &r.thumbName, &r.driveBasename})
            FUZZ_CHECK(text->size() <= payload.size() + 32);
        FUZZ_CHECK(!r.driveBasename.contains(QLatin1Char('/')));
        FUZZ_CHECK(r.isSeries == (r.seriesId != 0));
        FUZZ_CHECK(r.seasonEpisode.isEmpty() || r.seasonEpisode.startsWith(QLatin1Char('S')));
    }

    // A list of entries reads in the order of the document: the records are objects of the
    // list, one each, in order (entries that are no recording may be left out), with the texts
    // the plain JSON reader finds there.
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (doc.isArray()) {
        const auto matches = [](const QJsonObject &entry, const RecordingInfo &r) {
            for (const auto &[key, text] : {std::pair{"name", &r.name}, std::pair{"title", &r.title},
                                            std::pair{"description", &r.description}}) {
                const QJsonValue value = entry.value(QLatin1String(key));
                if (value.isString() && value.toString() != *text)
                    return false;
            }
            // Lengths and positions, decoded here: a whole number of seconds within an int,
            // anything else unknown (0); num_seconds, when present and not null, wins.
            const auto seconds = [](const QJsonValue &value) {
                if (!value.isDouble())
                    return -1.0; // not decoded here
                const double d = std::round(value.toDouble());
                return d >= 0 && d <= 2147483647.0 ? d : 0.0;
            };
            const QJsonValue numSeconds = entry.value(QLatin1String("num_seconds"));
            const double length = seconds(numSeconds.isUndefined() || numSeconds.isNull()
                                                  ? entry.value(QLatin1String("duration"))
                                                  : numSeconds);
            if (length >= 0 && r.duration != int(length))
                return false;
            const double position = seconds(entry.value(QLatin1String("position")));
            if (position >= 0 && r.position != int(position))
                return false;
            return true;
        };
        qsizetype k = 0;
        for (const QJsonValue &element : doc.array()) {
            if (k < list.size() && element.isObject() && matches(element.toObject(), list.at(k)))
                ++k;
        }
        FUZZ_CHECK(k == list.size());
    }
    return 0;
}
