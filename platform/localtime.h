#pragma once

#include <QtGlobal>

// The system's local time zone as the C library keeps it, read without looking at the zone's
// files again for every conversion. Safe on any thread.
namespace Platform {

// Has the C library take a fresh look at the time zone setting (TZ, else the system's zone
// file). One call before a batch of localUtcOffset calls.
void reloadTimeZone();

// The offset of local time from UTC, in seconds, at the instant secondsSinceEpoch, as the zone
// last loaded gives it. False where the C library cannot tell (then convert another way).
bool localUtcOffset(qint64 secondsSinceEpoch, int *offsetSeconds);

} // namespace Platform
