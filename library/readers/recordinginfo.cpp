/*
 * Holds the rules that decide whether a recording counts as watched and whether two records
 * describe one broadcast.
 */
#include "recordinginfo.h"

bool isPlayedState(const QString &playState)
{
    return playState.compare(QLatin1String("played"), Qt::CaseInsensitive) == 0;
}

bool isWatched(bool played, int duration, int position)
{
    // With a duration of 1800, positions from 1790 on count as watched.
    return played || (duration >= 1 && qint64(position) >= qint64(duration) - 10);
}

namespace {

// "7.1" of "7.1 (ATSC-1)" or of "7.1": the readers add the standard in their own words.
QString channelNumber(const QString &channel)
{
    return channel.section(QLatin1Char(' '), 0, 0);
}

} // namespace

bool sameBroadcast(const RecordingInfo &a, const RecordingInfo &b)
{
    // A zero id in b needs no test: it differs from a's non-zero one.
    if (a.eventId == 0 || a.eventId != b.eventId)
        return false;
    const QString channel = channelNumber(a.channel);
    if (channel.isEmpty() || channel != channelNumber(b.channel))
        return false;
    // Starts 59 seconds apart agree in either order; 60 do not.
    return a.recordedAt.isValid() && b.recordedAt.isValid()
            && qAbs(a.recordedAt.secsTo(b.recordedAt)) < 60;
}
