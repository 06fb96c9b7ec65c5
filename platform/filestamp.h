#pragma once

#include <QString>
#include <QtGlobal>

// What a change check needs to know of a file or folder, in one system call where there is one,
// without the local-time conversion that QFileInfo's time stamps cost. Symbolic links are
// followed. Safe on any thread.
namespace Platform {

struct FileStamp
{
    bool exists = false;
    bool isDir = false;
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since 1970-01-01 UTC
};

FileStamp fileStamp(const QString &path);

} // namespace Platform
