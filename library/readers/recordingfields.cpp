/*
 * Turns season and episode texts and epoch times into record fields. The date-time methods ask
 * Platform for the zone's offset at one instant and build a value with that fixed offset; when
 * Platform gives none, they take Qt's local time and freeze its offset, so both paths return the
 * same kind of value. The constructor loads the zone, so it comes before every conversion.
 * Midnights are cached in the object without a lock.
 */
#include "recordingfields.h"

#include "recordinginfo.h"

#include "localtime.h"

#include <QStringBuilder>

void setSeasonEpisode(RecordingInfo *info, const QString &seasonText, const QString &episodeText)
{
    // The texts are joined unparsed: "02" and "5" give "S02E5", while the numbers become 2 and 5.
    if (!seasonText.isEmpty() && !episodeText.isEmpty())
        info->seasonEpisode = QLatin1Char('S') % seasonText % QLatin1Char('E') % episodeText;
    // A text that does not parse leaves its field alone, so a fresh record keeps -1.
    bool ok = false;
    const int season = seasonText.toInt(&ok, 10);
    if (ok)
        info->season = season;
    const int episode = episodeText.toInt(&ok, 10);
    if (ok)
        info->episode = episode;
}

namespace {

QDateTime withOffset(const QDateTime &local)
{
    if (!local.isValid())
        return local;
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, local.offsetFromUtc());
}

// Rounds down for a positive b, where C++ division truncates: -1500 / 1000 is -1 with remainder
// -500, so 1 is taken off and the result is -2. Instants before 1970 thus look up the second they
// fall in.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

LocalTimes::LocalTimes()
{
    Platform::reloadTimeZone();
}

QDateTime LocalTimes::fromSecs(qint64 secondsSinceEpoch) const
{
    int offset = 0;
    if (!Platform::localUtcOffset(secondsSinceEpoch, &offset))
        return withOffset(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch));
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::OffsetFromUTC, offset);
}

QDateTime LocalTimes::fromMSecs(qint64 msecsSinceEpoch) const
{
    int offset = 0;
    if (!Platform::localUtcOffset(floorDiv(msecsSinceEpoch, 1000), &offset))
        return withOffset(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch));
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offset);
}

QDateTime LocalTimes::midnight(QDate date) const
{
    if (!date.isValid())
        return QDateTime();
    auto it = m_midnights.constFind(date.toJulianDay());
    if (it == m_midnights.cend())
        it = m_midnights.insert(date.toJulianDay(), computeMidnight(date));
    return *it;
}

QDateTime LocalTimes::computeMidnight(QDate date) const
{
    // The instant whose local time is 00:00 on date, when one offset holds for a day on either
    // side of it (no clock change near); otherwise Qt settles gaps and repeated hours.
    constexpr qint64 day = 86400;
    // The bound keeps days * 86400 far inside 64 bits: 2^40 days is about 9.5e16 seconds.
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    if (days < -(Q_INT64_C(1) << 40) || days > (Q_INT64_C(1) << 40))
        return withOffset(QDateTime(date, QTime(0, 0)));
    const qint64 utcMidnight = days * day;
    int guess = 0;
    int before = 0;
    int at = 0;
    int after = 0;
    // With an offset of -18000, local midnight is 18000 seconds after UTC midnight. The guess is
    // taken at UTC midnight, which may lie across a clock change, hence the check at the resulting
    // instant too.
    if (Platform::localUtcOffset(utcMidnight, &guess)
        && Platform::localUtcOffset(utcMidnight - guess - day, &before)
        && Platform::localUtcOffset(utcMidnight - guess, &at)
        && Platform::localUtcOffset(utcMidnight - guess + day, &after) && before == guess
        && at == guess && after == guess)
        return QDateTime::fromSecsSinceEpoch(utcMidnight - guess, Qt::OffsetFromUTC, guess);
    return withOffset(QDateTime(date, QTime(0, 0)));
}
