#pragma once

#include "recordinginfo.h"

#include <QByteArray>
#include <QList>

// Reads a device's recording list (the DVR_LIST reply payload, JSON) into records, in the order
// of the document. Pure and total: a payload it cannot use gives an empty or shorter list.
// When `readable` is given, it says whether the payload was a JSON array or object at all.
QList<RecordingInfo> parseRecordingList(const QByteArray &payload, bool *readable = nullptr);
