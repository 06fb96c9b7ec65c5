#pragma once

#include <QByteArray>
#include <QString>

// The platform's trash: the Recycle Bin on Windows, the freedesktop trash elsewhere.
// All functions are synchronous file-system calls; they run on the caller's thread.
namespace Platform {

// Moves a file or folder to the trash. True when the trash took it, with *pathInTrash set to
// where it now lies. Never deletes anything: an item the trash refuses stays where it is.
bool moveToTrash(const QString &path, QString *pathInTrash);

// Moves an item that moveToTrash put at pathInTrash back to originalPath and removes the trash's
// record of it. Never replaces anything at originalPath. False when nothing was moved: the rename
// failed, or (freedesktop trash) the item's record is missing or names another path, so that a
// trash name emptied and reused by another item never brings a stranger's folder back.
bool restoreFromTrash(const QString &pathInTrash, const QString &originalPath);

// The Recycle Bin's record of an item: for a name beginning with "$R", the file in the same
// folder named "$I" followed by the rest of the name; empty for any other name.
QString recycleBinRecordPath(const QString &pathInTrash);

// The freedesktop record of an item in <trash>/files: <trash>/info/<name>.trashinfo; empty when
// the item does not lie directly in a folder named "files".
QString trashInfoPath(const QString &pathInTrash);

// The cleaned absolute path that a .trashinfo record names in its "[Trash Info]" group; a relative
// Path is taken inside topDir. Empty when the record names no path.
QString trashInfoOriginalPath(const QByteArray &record, const QString &topDir);

} // namespace Platform
