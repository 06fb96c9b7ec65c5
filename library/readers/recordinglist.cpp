/*
 * Parses a JSON listing into recording records. The payload passes size and container limits
 * before it is parsed, one array is chosen from the document, and its objects that have a play id
 * key are converted one by one. Conversion walks the members of an entry once, matches keys
 * against a sorted table and hands values to the shared field conversions through a thin view.
 * Fields that depend on several members are put together after that walk. One context serves the
 * whole list, so the zone is loaded once and repeated poster texts are parsed once.
 */
#include "recordinglist.h"

#include "recordingfields.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringBuilder>

namespace {

// A string as it stands, a number as its rounded whole value; anything else gives "".
template <typename Value>
QString text(const Value &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // A fraction is rounded here, so 5.5 gives "6", where jsonValueText would give "5.5".
        return QString::number(jsonWholeNumber(value));
    default:
        return QString();
    }
}

// Reads seconds since the epoch. A string must be a whole decimal number, while a JSON number just
// loses its fraction: 1700000000.9 reads as 1700000000. Other types give a null date-time.
template <typename Value>
QDateTime startTime(const Value &value, const LocalTimes &times)
{
    qint64 seconds = 0;
    if (value.type() == QJsonValue::String) {
        bool ok = false;
        seconds = value.toString().toLongLong(&ok, 10);
        if (!ok)
            return QDateTime();
    } else if (!jsonWholePart(value, &seconds)) {
        return QDateTime();
    }
    // Zero and negative times mean an unknown start, not a date in 1970 or before.
    return seconds > 0 ? times.fromSecs(seconds) : QDateTime();
}

// The canonical "MMM d, yyyy" text ("Mar 5, 2024"), read without the general date parser; false
// for anything else, which then goes through QLocale. Both give the same date for such a text.
bool readCanonicalAirDate(const QString &text, QDate *date)
{
    // Three letters per month, so month m, counted from 0, starts at 3 * m: "Mar" is found at 6, m
    // is 2 and month becomes 3.
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // "Mar 5, 2024" has 11 characters and "Mar 15, 2024" has 12. This check comes first because
    // the fixed positions read below rely on that length.
    const int n = int(text.size());
    if (n < 11 || n > 12 || text.at(3) != QLatin1Char(' '))
        return false;
    int month = 0;
    for (int m = 0; m < 12 && !month; ++m) {
        if (text.at(0) == QLatin1Char(months[3 * m]) && text.at(1) == QLatin1Char(months[3 * m + 1])
            && text.at(2) == QLatin1Char(months[3 * m + 2]))
            month = m + 1;
    }
    if (!month)
        return false;
    auto digit = [&](int i) { return text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9'; };
    auto value = [&](int i) { return text.at(i).unicode() - '0'; };
    int pos = 4;
    // A leading zero is not canonical, so "Mar 05, 2024" is left to QLocale.
    if (!digit(pos) || value(pos) == 0)
        return false;
    int day = value(pos++);
    if (digit(pos))
        day = day * 10 + value(pos++);
    // After the day exactly a comma, a space and four year digits must remain. For "Mar 5, 2024"
    // pos is 5 here and 5 + 6 is 11, the full length. Testing the length before the two characters
    // keeps both reads inside the text.
    if (day > 31 || pos + 6 != n || text.at(pos) != QLatin1Char(',')
        || text.at(pos + 1) != QLatin1Char(' '))
        return false;
    int year = 0;
    for (int i = pos + 2; i < n; ++i) {
        if (!digit(i))
            return false;
        year = year * 10 + value(i);
    }
    if (year < 1000)
        return false;
    *date = QDate(year, month, day);
    // The day was only checked against 31, so "Feb 30, 2024" also gets here and stores an invalid
    // QDate. The caller must test the date even after true.
    return true;
}

// Gives local midnight of the date in the text, or a null value when it is not a string or names
// no real date.
template <typename Value>
QDateTime airDate(const Value &value, const LocalTimes &times)
{
    if (value.type() != QJsonValue::String)
        return QDateTime();
    // Runs of white space shrink to one space, so padded texts can still take the fast path.
    const QString simplified = value.toString().simplified();
    if (simplified.isEmpty())
        return QDateTime();
    QDate date;
    if (!readCanonicalAirDate(simplified, &date))
        date = QLocale::c().toDate(simplified, QStringLiteral("MMM d, yyyy"));
    return date.isValid() ? times.midnight(date) : QDateTime();
}

// The keys of a list entry that the reader uses, in ascending order, as a parsed JSON object
// keeps its members.
enum Key {
    AirDate,
    ChanMajor,
    ChanMinor,
    Description,
    DrivePath,
    Duration,
    Encrypted,
    EpisodeNum,
    EventId,
    Name,
    NumBytes,
    NumSeconds,
    Partial,
    PlayId,
    PlayState,
    Position,
    Poster,
    ProgramId,
    Protocol,
    RecordId,
    Recording,
    SeasonNum,
    SeriesId,
    StartTime,
    ThumbName,
    Title,
    // Serves both as the size of the name table and as the answer for a key that is not used.
    KeyCount
};

// The table is indexed by Key, so a new key must go into the enum and this list at the same place,
// in ascending order. The names are QCborValue objects so that they compare directly with the
// map's keys; they are built once, on the first call.
const QCborValue *keyNames()
{
    static const QCborValue names[KeyCount] = {
            QLatin1String("air_date"),   QLatin1String("chan_major"),
            QLatin1String("chan_minor"), QLatin1String("description"),
            QLatin1String("drive_path"), QLatin1String("duration"),
            QLatin1String("encrypted"),  QLatin1String("episode_num"),
            QLatin1String("event_id"),   QLatin1String("name"),
            QLatin1String("num_bytes"),  QLatin1String("num_seconds"),
            QLatin1String("partial"),    QLatin1String("play_id"),
            QLatin1String("play_state"), QLatin1String("position"),
            QLatin1String("poster"),     QLatin1String("program_id"),
            QLatin1String("protocol"),   QLatin1String("record_id"),
            QLatin1String("recording"),  QLatin1String("season_num"),
            QLatin1String("series_id"),  QLatin1String("start_time"),
            QLatin1String("thumb_name"), QLatin1String("title"),
    };
    return names;
}

// The key of a member, looked for from `next` on (members come in key order) and then from the
// start; KeyCount for a key the reader does not use.
int keyOf(const QCborValue &key, int *next)
{
    const QCborValue *names = keyNames();
    // The first pass runs from next to the end, the second over the names before it. After
    // "duration" (5) next is 6, so a following "encrypted" matches at the first comparison. An
    // unused key is compared with every name and leaves next where it was, so keys in another
    // order are still found, only more slowly.
    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? *next : 0;
        const int to = pass == 0 ? int(KeyCount) : *next;
        for (int k = from; k < to; ++k) {
            if (names[k] == key) {
                *next = k + 1;
                return k;
            }
        }
    }
    return KeyCount;
}

// A value of the parsed document through the QJsonValue interface that the field conversions use.
// The document's storage is read in place: QCborValue shares it with the QJsonDocument, and its
// keys compare without being copied into strings.
class JsonView
{
public:
    // Only a reference is kept, so the value must outlive the view.
    explicit JsonView(const QCborValue &value)
        : m_value(value)
    { }

    QJsonValue::Type type() const
    {
        // QJsonValue has one number type, so integers and doubles both report Double; the
        // conversions then tell them apart through toInteger.
        switch (m_value.type()) {
        case QCborValue::Integer:
        case QCborValue::Double:
            return QJsonValue::Double;
        case QCborValue::False:
        case QCborValue::True:
            return QJsonValue::Bool;
        case QCborValue::String:
            return QJsonValue::String;
        case QCborValue::Null:
            return QJsonValue::Null;
        case QCborValue::Array:
            return QJsonValue::Array;
        case QCborValue::Map:
            return QJsonValue::Object;
        default:
            return QJsonValue::Undefined;
        }
    }
    bool toBool() const { return m_value.isTrue(); }
    qint64 toInteger(qint64 defaultValue) const
    {
        // An integer is returned with all its 64 bits. A double goes through QJsonValue, which
        // gives defaultValue when there is a fraction; exactInteger relies on that to notice 2.5.
        return m_value.isInteger() ? m_value.toInteger()
                                   : QJsonValue(m_value.toDouble()).toInteger(defaultValue);
    }
    double toDouble() const { return m_value.toDouble(); }
    QString toString() const { return m_value.toString(); }
    // The shared conversions use this for types they have no case for, such as a boolean in
    // jsonValueText or a string in jsonTruth.
    operator QJsonValue() const { return m_value.toJsonValue(); }

private:
    const QCborValue &m_value;
};

// What the entries of one list share: the local time zone, and the poster URLs already parsed
// (a device names one poster per series).
struct ListContext
{
    // Making the context loads the zone, so one context should serve a whole list.
    LocalTimes times;
    QHash<QString, QUrl> posters;

    QUrl posterUrl(const QString &text)
    {
        // The cache key is the unparsed text: two spellings of one address are two entries.
        auto it = posters.constFind(text);
        if (it == posters.cend())
            it = posters.insert(text, QUrl(text, QUrl::TolerantMode));
        return *it;
    }
};

// A play id is a whole number in 1..4294967295, as a JSON number or a decimal string; anything
// else (a fraction, a value out of range that would wrap onto another id, a truth value) is 0,
// no id at all.
quint32 playIdOf(const QCborValue &value)
{
    qint64 id = 0;
    if (value.isInteger()) {
        id = value.toInteger();
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        // The range test comes first because converting a double outside the 64-bit range is
        // undefined; written as a negation, it also turns NaN away. The round trip then finds
        // fractions: 2.5 becomes 2, which differs, so the id is 0.
        if (!(d >= 1 && d <= 4294967295.0) || d != double(qint64(d)))
            return 0;
        id = qint64(d);
    } else if (value.isString()) {
        bool ok = false;
        id = value.toString().toLongLong(&ok, 10);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // Integers and strings get their range check here, before narrowing: 4294967297 would
    // otherwise become 1.
    return id >= 1 && id <= qint64(0xFFFFFFFFu) ? quint32(id) : 0;
}

// Tests for the key, not for a usable value: an entry whose play_id is null still gets a record,
// with playId 0.
bool hasPlayId(const QCborMap &entry)
{
    static const QCborValue key(QLatin1String("play_id"));
    return entry.contains(key);
}

// The arrays and objects of a JSON text outside its strings, counted up to `limit` + 1. Each
// costs a container while the document is parsed, whatever it holds.
qsizetype countContainers(const QByteArray &json, qsizetype limit)
{
    qsizetype n = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            // The character after a backslash is skipped, so \" does not end a string, while in
            // \\" the second backslash is the skipped one and the quote does end it. The text
            // {"a":"[\"{"} therefore counts 1.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '{' || c == '[') && ++n > limit) {
            break;
        }
    }
    return n;
}

// Converts one entry. Members that feed a combined field are held in locals, because the loop
// meets them in key order: "duration" comes before "num_seconds", and "play_state" before
// "position". Missing members leave the defaults of RecordingInfo.
RecordingInfo readEntry(const QCborMap &entry, ListContext &context)
{
    RecordingInfo r;
    QString seasonText;
    QString episodeText;
    QString protocol;
    QString playState;
    qint64 major = 0;
    qint64 minor = 0;
    qint64 numSeconds = 0;
    qint64 duration = 0;
    bool hasNumSeconds = false;

    // One pass over the members, converting each value where it lies.
    int next = 0;
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        const int key = keyOf(it.key(), &next);
        if (key == KeyCount)
            continue;
        // The view refers to this local, which therefore has to live through the whole switch.
        const QCborValue value = it.value();
        const JsonView v(value);
        switch (Key(key)) {
        case Name:
            r.name = text(v);
            break;
        case Title:
            r.title = text(v);
            break;
        case Description:
            r.description = text(v);
            break;
        case SeasonNum:
            // Unlike text(), jsonValueText does not round, so the label shows a fractional number
            // as it came.
            seasonText = jsonValueText(v);
            break;
        case EpisodeNum:
            episodeText = jsonValueText(v);
            break;
        case StartTime:
            r.recordedAt = startTime(v, context.times);
            break;
        case AirDate:
            r.airDate = airDate(v, context.times);
            break;
        case SeriesId:
            r.seriesId = jsonWholeNumber(v);
            break;
        case EventId:
            r.eventId = jsonWholeNumber(v);
            break;
        case ProgramId:
            r.programId = jsonWholeNumber(v);
            break;
        case ChanMajor:
            major = jsonWholeNumber(v);
            break;
        case ChanMinor:
            minor = jsonWholeNumber(v);
            break;
        case Protocol:
            protocol = text(v);
            break;
        case NumSeconds:
            // A num_seconds that is present and not null takes precedence over duration, even at
            // 0: with num_seconds 0 and duration 1800 the length is 0, which means unknown.
            hasNumSeconds = v.type() != QJsonValue::Null;
            numSeconds = jsonWholeNumber(v);
            break;
        case Duration:
            duration = jsonWholeNumber(v);
            break;
        case PlayId:
            r.playId = playIdOf(value);
            break;
        case RecordId:
            r.entryId = quint32(jsonWholeNumber(v));
            break;
        case Position:
            r.position = jsonSeconds(v);
            break;
        case ThumbName:
            r.thumbName = text(v);
            break;
        case Poster: {
            const QString poster = text(v);
            // An empty text leaves the URL empty and stays out of the cache.
            if (!poster.isEmpty())
                r.posterUrl = context.posterUrl(poster);
            break;
        }
        case DrivePath:
            r.driveBasename = text(v);
            // Keeps what follows the last slash: "/rec/abc" gives "abc". Without a slash
            // lastIndexOf gives -1, so 0 characters are removed and the text stays whole.
            r.driveBasename.remove(0, r.driveBasename.lastIndexOf(QLatin1Char('/')) + 1);
            break;
        case NumBytes:
            r.numBytes = jsonWholeNumber(v);
            break;
        case Recording:
            r.isRecording = jsonTruth(v);
            break;
        case Encrypted:
            r.isEncrypted = jsonTruth(v);
            break;
        case Partial:
            r.isPartial = jsonTruth(v);
            break;
        case PlayState:
            playState = text(v);
            break;
        // Already skipped before the switch; listed so that the switch names every enumerator.
        case KeyCount:
            break;
        }
    }

    setSeasonEpisode(&r, seasonText, episodeText);
    r.isSeries = r.seriesId != 0;
    // Without a positive major number the channel stays empty, and sameBroadcast then never
    // matches the record. With 7, 1 and "ATSC-1" the text is "7.1 (ATSC-1)"; the space matters,
    // since sameBroadcast takes the number from the part before it.
    if (major > 0) {
        if (protocol.isEmpty())
            r.channel = QString::number(major) % QLatin1Char('.') % QString::number(minor);
        else
            r.channel = QString::number(major) % QLatin1Char('.') % QString::number(minor)
                    % QLatin1String(" (") % protocol % QLatin1Char(')');
    }
    // The match is exact, letter case included; other protocols leave the version at -1.
    if (protocol == QLatin1String("ATSC-3"))
        r.atscVersion = 3;
    else if (protocol == QLatin1String("ATSC-1"))
        r.atscVersion = 1;
    r.duration = secondsOrUnknown(hasNumSeconds ? numSeconds : duration);
    // Needs the final duration and position, so it comes last.
    r.watched = isWatched(isPlayedState(playState), r.duration, r.position);
    return r;
}

// Picks the array of entries. A top-level array is taken as it is; in an object the first array in
// key order wins, even an empty one, so {"b":[1],"a":[]} gives the empty a. An object without
// arrays is treated as a single entry. A document that failed to parse gives an empty array.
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

QList<RecordingInfo> parseRecordingList(const QByteArray &payload, RecordingListStatus *status)
{
    RecordingListStatus dummy = RecordingListStatus::Read;
    RecordingListStatus &outcome = status ? *status : dummy;
    // Set ahead of the checks, so that both early returns below report it.
    outcome = RecordingListStatus::TooLarge;
    // Checked before parsing: the parsed document is what costs memory.
    if (payload.size() > kMaxListPayload
        || countContainers(payload, kMaxListContainers) > kMaxListContainers)
        return {};

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    const bool readable = error.error == QJsonParseError::NoError
            && (doc.isArray() || doc.isObject());
    const QCborArray list = QCborArray::fromJsonArray(chooseList(doc));
    // Counts all elements, including those that would be skipped later.
    if (list.size() > kMaxListEntries)
        return {};
    // An unreadable payload does not return early: its list is empty, so the loop does nothing and
    // the result is empty with this status.
    outcome = readable ? RecordingListStatus::Read : RecordingListStatus::Unreadable;
    ListContext context;
    QList<RecordingInfo> result;
    result.reserve(list.size());
    for (const QCborValue &element : list) {
        // Elements that are not objects are dropped without affecting the status.
        if (!element.isMap())
            continue;
        const QCborMap entry = element.toMap();
        if (hasPlayId(entry))
            result.append(readEntry(entry, context));
    }
    // The reservation covered every element; this gives back the room of the skipped ones.
    result.squeeze();
    return result;
}

// Reduces the status to a flag: a payload that is too large and one that cannot be parsed both
// give false. A list that was read but holds no recordings gives true, which tells it apart from a
// failure.
QList<RecordingInfo> parseRecordingList(const QByteArray &payload, bool *readable)
{
    RecordingListStatus status = RecordingListStatus::Read;
    QList<RecordingInfo> list = parseRecordingList(payload, &status);
    if (readable)
        *readable = status == RecordingListStatus::Read;
    return list;
}
