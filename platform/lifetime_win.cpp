#include "lifetime.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

namespace Platform {

bool onTerminationRequest(QObject *, std::function<void(int)>)
{
    // Closing the window is the way out here.
    return false;
}

void endWithProgram(QProcess &) { }

} // namespace Platform

#endif
