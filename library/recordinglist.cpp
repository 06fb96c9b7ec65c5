/*
 * Turns the JSON payload of a recording list into records in a single pass, with no state kept
 * between calls. The payload is parsed, the array holding the entries is picked out, and each
 * object in it is converted member by member. Small converters absorb missing or oddly typed
 * members, so one bad member empties its own field and not the whole record.
 */
#include "recordinglist.h"

#include "recordingfields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// A string as it stands, a number as its rounded whole value; anything else gives "".
QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(jsonWholeNumber(value));
    return QString();
}

// Takes seconds since the epoch as a number or a decimal string. A number loses its fraction, so
// 1700000000.9 counts as 1700000000; the same text as a string does not parse and gives an invalid
// time.
QDateTime startTime(const QJsonValue &value)
{
    qint64 seconds = 0;
    if (value.isString()) {
        bool ok = false;
        seconds = value.toString().toLongLong(&ok, 10);
        if (!ok)
            return QDateTime();
    } else if (!jsonWholePart(value, &seconds)) {
        return QDateTime();
    }
    // Zero and negative values count as no time, not as a date in 1970 or before.
    return seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds) : QDateTime();
}

QDateTime airDate(const QJsonValue &value)
{
    if (!value.isString())
        return QDateTime();
    const QString simplified = value.toString().simplified();
    if (simplified.isEmpty())
        return QDateTime();
    // The C locale keeps month names English whatever the user's language, so "Jan 5, 2024" reads
    // the same everywhere.
    const QDate date = QLocale::c().toDate(simplified, QStringLiteral("MMM d, yyyy"));
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

// Null falls through to the second name just as a missing member does, but 0 does not: num_seconds
// 0 beside duration 60 gives 0.
QJsonValue firstPresent(const QJsonObject &object, QLatin1String first, QLatin1String second)
{
    const QJsonValue value = object.value(first);
    if (!value.isUndefined() && !value.isNull())
        return value;
    return object.value(second);
}

RecordingInfo readEntry(const QJsonObject &o)
{
    RecordingInfo r;
    r.name = text(o.value(QLatin1String("name")));
    r.title = text(o.value(QLatin1String("title")));
    r.description = text(o.value(QLatin1String("description")));
    setSeasonEpisode(&r, jsonValueText(o.value(QLatin1String("season_num"))),
                     jsonValueText(o.value(QLatin1String("episode_num"))));
    r.recordedAt = startTime(o.value(QLatin1String("start_time")));
    r.airDate = airDate(o.value(QLatin1String("air_date")));
    r.seriesId = jsonWholeNumber(o.value(QLatin1String("series_id")));
    r.isSeries = r.seriesId != 0;
    r.eventId = jsonWholeNumber(o.value(QLatin1String("event_id")));
    r.programId = jsonWholeNumber(o.value(QLatin1String("program_id")));

    const qint64 major = jsonWholeNumber(o.value(QLatin1String("chan_major")));
    const qint64 minor = jsonWholeNumber(o.value(QLatin1String("chan_minor")));
    const QString protocol = text(o.value(QLatin1String("protocol")));
    // Major 7, minor 1 and protocol "ATSC-3" give "7.1 (ATSC-3)"; without a protocol it is "7.1".
    // A missing minor reads as 0, and without a positive major the channel stays unset.
    if (major > 0) {
        r.channel = protocol.isEmpty()
                ? QStringLiteral("%1.%2").arg(major).arg(minor)
                : QStringLiteral("%1.%2 (%3)").arg(major).arg(minor).arg(protocol);
    }
    if (protocol == QLatin1String("ATSC-3"))
        r.atscVersion = 3;
    else if (protocol == QLatin1String("ATSC-1"))
        r.atscVersion = 1;

    r.duration = int(jsonWholeNumber(
            firstPresent(o, QLatin1String("num_seconds"), QLatin1String("duration"))));
    // Ids are unsigned 32-bit on the device; the variant conversion keeps those above 2^31.
    r.playId = quint32(jsonWholeNumber(o.value(QLatin1String("play_id"))));
    r.entryId = quint32(jsonWholeNumber(o.value(QLatin1String("record_id"))));
    r.position = int(jsonWholeNumber(o.value(QLatin1String("position"))));
    r.thumbName = text(o.value(QLatin1String("thumb_name")));
    const QString poster = text(o.value(QLatin1String("poster")));
    if (!poster.isEmpty())
        r.posterUrl = QUrl(poster, QUrl::TolerantMode);
    const QString drivePath = text(o.value(QLatin1String("drive_path")));
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. BoxSource matches rows
    // and seen marks by this name.
    if (!drivePath.isEmpty())
        r.driveBasename = drivePath.mid(drivePath.lastIndexOf(QLatin1Char('/')) + 1);
    r.numBytes = jsonWholeNumber(o.value(QLatin1String("num_bytes")));
    r.isRecording = jsonTruth(o.value(QLatin1String("recording")));
    r.isEncrypted = jsonTruth(o.value(QLatin1String("encrypted")));
    r.isPartial = jsonTruth(o.value(QLatin1String("partial")));
    // Needs duration and position, so it comes after both are set.
    r.watched = isWatched(isPlayedState(text(o.value(QLatin1String("play_state")))), r.duration,
                          r.position);
    return r;
}

// Accepts a bare array, an object wrapping one, or a single entry as an object. With arrays under
// "b" and "a", the one under "a" is taken, even when empty.
QJsonArray chooseList(const QJsonDocument &doc)
{
    if (doc.isArray())
        return doc.array();
    if (!doc.isObject())
        return QJsonArray();
    const QJsonObject object = doc.object();
    // QJsonObject keeps its members in ascending key order.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isArray())
            return it.value().toArray();
    }
    return QJsonArray{object};
}

} // namespace

QList<RecordingInfo> parseRecordingList(const QByteArray &payload)
{
    // A payload that fails to parse gives a null document, which chooseList turns into an empty
    // array.
    const QJsonArray list = chooseList(QJsonDocument::fromJson(payload));
    QList<RecordingInfo> result;
    result.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (element.isObject())
            result.append(readEntry(element.toObject()));
    }
    return result;
}
