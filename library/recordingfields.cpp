#include "recordingfields.h"

#include "recordinginfo.h"

#include <QVariant>

#include <cmath>

qint64 jsonWholeNumber(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return 0;
    default:
        return value.toVariant().toLongLong();
    }
}

QString jsonValueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

bool jsonTruth(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    return value.toVariant().toBool();
}

bool jsonWholePart(const QJsonValue &value, qint64 *wholePart)
{
    if (!value.isDouble())
        return false;
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong) {
        // Integers keep all 64 bits; going through double would round ids above 2^53.
        *wholePart = v.toLongLong();
        return true;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return false;
    *wholePart = qint64(std::trunc(d));
    return true;
}

void setSeasonEpisode(RecordingInfo *info, const QString &seasonText, const QString &episodeText)
{
    if (!seasonText.isEmpty() && !episodeText.isEmpty())
        info->seasonEpisode = QLatin1Char('S') + seasonText + QLatin1Char('E') + episodeText;
    bool ok = false;
    const int season = seasonText.toInt(&ok, 10);
    if (ok)
        info->season = season;
    const int episode = episodeText.toInt(&ok, 10);
    if (ok)
        info->episode = episode;
}
