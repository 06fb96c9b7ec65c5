#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cmath>
#include <limits>

struct RecordingInfo;

// Conversions of JSON values into record fields that the folder reader and the device list reader
// share. They convert the way a QVariant converts the value, so a number, a numeric string and a
// boolean all give what the metadata writers meant. Each takes a QJsonValue or, without copying
// it, a QJsonValueConstRef from an object's iterator.

namespace RecordingFieldsDetail {

// The variant conversion of a double to an integer: rounded half away from zero. A value outside
// the 64-bit range gives 0, as a missing value does: clamping or wrapping would give every such
// id one shared bogus value (one series for unrelated recordings).
inline qint64 roundedDouble(double d)
{
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
        return 0;
    return qRound64(d);
}

// A JSON number as an exact integer, when it has no fraction. Integers keep all 64 bits; going
// through double would round ids above 2^53.
template <typename Value>
bool exactInteger(const Value &value, qint64 *integer)
{
    *integer = value.toInteger(0);
    return *integer != 0 || value.toDouble() == 0.0;
}

} // namespace RecordingFieldsDetail

// A present, non-null value as an integer (numbers rounded, decimal strings parsed, true = 1,
// anything else 0); a missing or null value gives 0.
template <typename Value>
qint64 jsonWholeNumber(const Value &value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        qint64 integer = 0;
        if (RecordingFieldsDetail::exactInteger(value, &integer))
            return integer;
        return RecordingFieldsDetail::roundedDouble(value.toDouble());
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String: {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

// A count of seconds (a length or a position) as an int; one outside 0 .. 2^31 - 1 is unknown
// (0): narrowed, 2^32 + 100 would read as 100.
inline int secondsOrUnknown(qint64 seconds)
{
    return seconds >= 0 && seconds <= std::numeric_limits<int>::max() ? int(seconds) : 0;
}

// jsonWholeNumber as a count of seconds (secondsOrUnknown).
template <typename Value>
int jsonSeconds(const Value &value)
{
    return secondsOrUnknown(jsonWholeNumber(value));
}

// The value as text the way a variant writes it (the number 2 gives "2"); missing gives "".
template <typename Value>
QString jsonValueText(const Value &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QString();
    case QJsonValue::Double: {
        qint64 integer = 0;
        if (RecordingFieldsDetail::exactInteger(value, &integer))
            return QString::number(integer);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QJsonValue(value).toVariant().toString();
    }
}

// The value as a truth value (variant conversion); missing gives false.
template <typename Value>
bool jsonTruth(const Value &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    default:
        return QJsonValue(value).toVariant().toBool();
    }
}

// The whole part of a JSON number, truncated toward zero. False for anything but a finite number
// that fits in 64 bits.
template <typename Value>
bool jsonWholePart(const Value &value, qint64 *wholePart)
{
    if (value.type() != QJsonValue::Double)
        return false;
    if (RecordingFieldsDetail::exactInteger(value, wholePart))
        return true;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return false;
    *wholePart = qint64(std::trunc(d));
    return true;
}

// Sets seasonEpisode, season and episode from the two texts: "S%1E%2" only when both are
// non-empty; each number only when its text reads as a decimal integer.
void setSeasonEpisode(RecordingInfo *info, const QString &seasonText, const QString &episodeText);

// Local date-times for the readers: for every instant the same date, time of day and offset from
// UTC as Qt's local time gives, made without the C library looking at the system's zone file again
// for each value (which costs a file system lookup per conversion while TZ is unset). The zone is
// read once, when the object is made. Where the offset is 0 the values are in UTC.
// Thread contract: one object per batch of conversions (a listing, a scan), on one thread.
class LocalTimes
{
public:
    LocalTimes();

    QDateTime fromSecs(qint64 secondsSinceEpoch) const;
    QDateTime fromMSecs(qint64 msecsSinceEpoch) const;
    // 00:00 local time on date; on a date whose midnight the clocks skip, the time Qt gives.
    QDateTime midnight(QDate date) const;

private:
    QDateTime computeMidnight(QDate date) const;

    // Lists repeat their air dates.
    mutable QHash<qint64, QDateTime> m_midnights; // by Julian day
};
