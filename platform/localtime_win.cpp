#include "localtime.h"

#ifdef Q_OS_WIN

namespace Platform {

void reloadTimeZone() { }

bool localUtcOffset(qint64, int *)
{
    // The C library here has no offset of its own; Qt converts.
    return false;
}

} // namespace Platform

#endif
