#include "trash.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace Platform {

bool restoreFromTrash(const QString &pathInTrash, const QString &originalPath)
{
    // The record tells which item this trash name belongs to now. A trash that was emptied may
    // have given the name to another item since; only the item trashed from originalPath goes back.
    const QString recordPath = trashInfoPath(pathInTrash);
    if (recordPath.isEmpty())
        return false;
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return false;
    const QByteArray recordText = record.read(64 * 1024);
    record.close();

    const QString original = QFileInfo(originalPath).absoluteFilePath();
    // Items from other drives are recorded relative to the top folder of their drive.
    const QStorageInfo drive(QFileInfo(original).absolutePath());
    const QString topDir = drive.isValid() ? drive.rootPath() : QString();
    if (trashInfoOriginalPath(recordText, topDir) != QDir::cleanPath(original))
        return false;

    // QDir::rename refuses an existing target (and renames without replacing where the system
    // can), so nothing at originalPath is ever overwritten.
    if (!QDir().rename(pathInTrash, original))
        return false;
    QFile::remove(recordPath);
    return true;
}

} // namespace Platform

#endif
