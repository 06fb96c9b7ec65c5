#include "trash.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QDir>
#include <QFile>

namespace Platform {

bool restoreFromTrash(const QString &pathInTrash, const QString &originalPath)
{
    if (!QDir().rename(pathInTrash, originalPath))
        return false;
    // Without its "$I" record the Recycle Bin no longer lists the item.
    const QString recordPath = recycleBinRecordPath(pathInTrash);
    if (!recordPath.isEmpty())
        QFile::remove(recordPath);
    return true;
}

} // namespace Platform

#endif
