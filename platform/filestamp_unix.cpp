/*
 * One stat call fills the whole stamp; any failure leaves exists false.
 */
#include "filestamp.h"

#ifndef Q_OS_WIN

#include <QFile>

#include <sys/stat.h>

namespace Platform {

FileStamp fileStamp(const QString &path)
{
    FileStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.isDir = S_ISDIR(st.st_mode);
    stamp.size = qint64(st.st_size);
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

} // namespace Platform

#endif
