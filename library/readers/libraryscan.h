#pragma once

#include "recordinginfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The library order: name ignoring case (case-folded UTF-16, not locale-aware), then season, then
// episode (-1 before 0 and 1). Records equal in all three keep their order under a stable sort.
bool libraryLessThan(const RecordingInfo &a, const RecordingInfo &b);

// Reads every direct, non-hidden sub-folder of rootPath that is a readable recording, in the
// library order (folder names case-sensitive ascending where the order leaves a tie). A folder
// reached through a symbolic link is read once, however many names lead to it. Synchronous;
// changes nothing on disk.
QList<RecordingInfo> scanLocalFolder(const QString &rootPath);

// One scan of a library root.
struct LibraryScan
{
    QList<RecordingInfo> recordings; // as scanLocalFolder gives them
    QStringList unreadable; // folders whose metadata could not be read, in name order
    bool rootExists = false;
};

// Scans one library again and again: a folder whose tn_metadata.db has the size and modification
// time it had at the last scan, in a folder whose own modification time is unchanged too (so no
// playlist or poster came or went), keeps the record read then, without opening the database
// again; a folder changed in the seconds before a scan is read again at the next. The result is
// the one a fresh scan gives. An unreadable folder is logged when it is read,
// so once while it stays unchanged.
// Thread contract: one thread at a time.
class LibraryScanner
{
public:
    LibraryScan scan(const QString &rootPath);
    // Forgets every kept record.
    void clear();

private:
    struct Kept
    {
        qint64 folderModifiedNs = 0;
        qint64 dbSize = 0;
        qint64 dbModifiedNs = 0;
        bool readable = true;
        bool recording = false;
        // Changed long enough before the scan that a later change shows in the time stamps,
        // however coarse the file system's clock.
        bool settled = false;
        RecordingInfo info;
    };
    QString m_root;
    QHash<QString, Kept> m_kept; // by folder path
    QStringList m_lastFolders;
    QList<RecordingInfo> m_lastRecordings;
};
