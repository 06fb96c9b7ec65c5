/*
 * Builds the stamp through QFileInfo; a missing path returns the defaults.
 */
#include "filestamp.h"

#ifdef Q_OS_WIN

#include <QDateTime>
#include <QFileInfo>

namespace Platform {

FileStamp fileStamp(const QString &path)
{
    FileStamp stamp;
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.isDir = info.isDir();
    stamp.size = info.size();
    // Milliseconds scaled to nanoseconds, so finer detail is lost: 1500 ms gives 1500000000.
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return stamp;
}

} // namespace Platform

#endif
