#pragma once

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

struct RecordingInfo;

// Conversions of JSON values into record fields that the folder reader and the device list reader
// share. They convert the way a QVariant converts the value, so a number, a numeric string and a
// boolean all give what the metadata writers meant.

// A present, non-null value as an integer (numbers rounded, decimal strings parsed, true = 1,
// anything else 0); a missing or null value gives 0.
qint64 jsonWholeNumber(const QJsonValue &value);

// The value as text the way a variant writes it (the number 2 gives "2"); missing gives "".
QString jsonValueText(const QJsonValue &value);

// The value as a truth value (variant conversion); missing gives false.
bool jsonTruth(const QJsonValue &value);

// The whole part of a JSON number, truncated toward zero. False for anything but a finite number
// that fits in 64 bits.
bool jsonWholePart(const QJsonValue &value, qint64 *wholePart);

// Sets seasonEpisode, season and episode from the two texts: "S%1E%2" only when both are
// non-empty; each number only when its text reads as a decimal integer.
void setSeasonEpisode(RecordingInfo *info, const QString &seasonText, const QString &episodeText);
