#pragma once

#include "recordinginfo.h"

#include <QByteArray>
#include <QList>

// How far a device's recording list could be read.
enum class RecordingListStatus {
    Read, // a JSON array or object, read into records
    Unreadable, // not a JSON array or object
    TooLarge, // past kMaxListPayload bytes, kMaxListEntries entries or kMaxListContainers
              // arrays and objects; nothing was read
};

// Bounds on one listing. A drive holds a few thousand recordings at most; the bounds keep a
// hostile list from costing more than a few hundred MiB while it is read.
inline constexpr qsizetype kMaxListPayload = 32 * 1024 * 1024;
inline constexpr qsizetype kMaxListEntries = 100000;
inline constexpr qsizetype kMaxListContainers = 4 * kMaxListEntries;

// Reads a device's recording list (the DVR_LIST reply payload, JSON) into records, in the order
// of the document. Pure and total: a payload it cannot use gives an empty or shorter list.
// An entry without a "play_id" member is not a recording and is left out; one whose play id is
// not a whole number in 1..4294967295 is kept with playId 0 (it has no usable id).
// `status` says whether the payload could be read at all.
QList<RecordingInfo> parseRecordingList(const QByteArray &payload, RecordingListStatus *status);
// The same; when `readable` is given, it says whether the payload was read (a JSON array or
// object within the bounds).
QList<RecordingInfo> parseRecordingList(const QByteArray &payload, bool *readable = nullptr);
