#include "localtime.h"

#ifndef Q_OS_WIN

#include <ctime>
#include <limits>

namespace Platform {

void reloadTimeZone()
{
    tzset();
}

bool localUtcOffset(qint64 secondsSinceEpoch, int *offsetSeconds)
{
    if (secondsSinceEpoch < std::numeric_limits<time_t>::min()
        || secondsSinceEpoch > std::numeric_limits<time_t>::max())
        return false;
    // localtime_r, unlike localtime and mktime, does not reload the zone on each call.
    const time_t t = time_t(secondsSinceEpoch);
    tm local{};
    if (!localtime_r(&t, &local))
        return false;
    *offsetSeconds = int(local.tm_gmtoff);
    return true;
}

} // namespace Platform

#endif
