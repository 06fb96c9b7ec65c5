/*
 * Holds the two rules that decide whether a recording counts as seen.
 */
#include "recordinginfo.h"

bool isPlayedState(const QString &playState)
{
    return playState.compare(QLatin1String("played"), Qt::CaseInsensitive) == 0;
}

bool isWatched(bool played, int duration, int position)
{
    // With duration 3600, position 3590 is watched and 3589 is not.
    return played || (duration >= 1 && qint64(position) >= qint64(duration) - 10);
}
