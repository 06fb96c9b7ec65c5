/*
 * Label and numbers are decided separately: "2" with "5A" gives the label "S2E5A" and season 2,
 * while episode keeps the value it had.
 */
#include "recordingfields.h"

#include "recordinginfo.h"

#include <QStringBuilder>

void setSeasonEpisode(RecordingInfo *info, const QString &seasonText, const QString &episodeText)
{
    if (!seasonText.isEmpty() && !episodeText.isEmpty())
        info->seasonEpisode = QLatin1Char('S') % seasonText % QLatin1Char('E') % episodeText;
    bool ok = false;
    const int season = seasonText.toInt(&ok, 10);
    if (ok)
        info->season = season;
    const int episode = episodeText.toInt(&ok, 10);
    if (ok)
        info->episode = episode;
}
