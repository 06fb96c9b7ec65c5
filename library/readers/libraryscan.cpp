/*
 * Turns a library root into a sorted list of recordings while reading as few metadata databases as
 * possible. For each folder listed by subFolders, scan compares the file stamps with those kept
 * from the last run, then either copies the kept record or calls readLocalRecordingFolder. If
 * nothing differs, even the sort is skipped and the last list is returned. The kept records,
 * folder list and result belong to one root and are replaced together at the end of a scan.
 */
#include "libraryscan.h"

#include "filestamp.h"
#include "localrecordingreader.h"
#include "recordingfields.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

bool libraryLessThan(const RecordingInfo &a, const RecordingInfo &b)
{
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    // "news" and "News" count as the same name here, so season and then episode decide between
    // them.
    if (byName != 0)
        return byName < 0;
    if (a.season != b.season)
        return a.season < b.season;
    return a.episode < b.episode;
}

QList<RecordingInfo> scanLocalFolder(const QString &rootPath)
{
    // A new scanner has no kept records, so each call reads all the databases.
    LibraryScanner scanner;
    return scanner.scan(rootPath).recordings;
}

void LibraryScanner::clear()
{
    // These go together: m_lastRecordings is only valid for the folders and records it was built
    // from.
    m_kept.clear();
    m_lastRecordings.clear();
    m_lastFolders.clear();
    m_root.clear();
}

namespace {

struct Folder
{
    QString name;
    bool isLink = false;
};

// The direct, non-hidden sub-folders of root (links to folders included), by name ascending in
// UTF-16 code units (uppercase before lowercase); a link whose target is another listed folder,
// or the target of an earlier link, is left out.
QList<Folder> subFolders(const QString &root)
{
    QList<Folder> folders;
    // No QDir::Hidden: dot folders such as the download staging folder stay out.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        folders.append(Folder{it.fileName(), it.fileInfo().isSymLink()});
    }
    std::sort(folders.begin(), folders.end(),
              [](const Folder &a, const Folder &b) { return a.name < b.name; });

    // Resolving paths costs file system calls, so it is done only if there is a link to check.
    if (std::none_of(folders.cbegin(), folders.cend(), [](const Folder &f) { return f.isLink; }))
        return folders;
    // Link targets are compared as canonical paths, so the real folders need the same form. If the
    // root is itself a link to /data/tv, its folder A has to be entered as /data/tv/A.
    QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!canonicalRoot.endsWith(QLatin1Char('/')))
        canonicalRoot += QLatin1Char('/');
    // All real folders are collected before any link is judged, so a link that sorts ahead of its
    // target is still dropped.
    QSet<QString> real;
    for (const Folder &f : std::as_const(folders)) {
        if (!f.isLink)
            real.insert(canonicalRoot + f.name);
    }
    QList<Folder> kept;
    kept.reserve(folders.size());
    for (const Folder &f : std::as_const(folders)) {
        if (f.isLink) {
            const QString target = QFileInfo(root + QLatin1Char('/') + f.name).canonicalFilePath();
            // The canonical path is empty when the target no longer exists.
            if (target.isEmpty() || real.contains(target))
                continue;
            // If A and B both link to the same outside folder, A is kept and B finds its target
            // already listed.
            real.insert(target);
        }
        kept.append(f);
    }
    return kept;
}

} // namespace

LibraryScan LibraryScanner::scan(const QString &rootPath)
{
    LibraryScan result;
    const Platform::FileStamp rootStamp = Platform::fileStamp(rootPath);
    if (!rootStamp.exists || !rootStamp.isDir) {
        qWarning().noquote() << "scanLocalFolder: library root does not exist:" << rootPath;
        // If the root comes back later, for example a drive mounted again, everything is read
        // afresh.
        clear();
        return result;
    }
    result.rootExists = true;
    if (rootPath != m_root) {
        clear();
        m_root = rootPath;
    }

    const QList<Folder> folders = subFolders(rootPath);
    QString base = QDir(rootPath).absolutePath();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/'); // a drive's or the file system's root ends in one already
    const LocalTimes times;
    constexpr qint64 kSettleNs = Q_INT64_C(2000000000);
    // Milliseconds are scaled to nanoseconds to match the stamps, then 2 seconds are taken off. A
    // folder changed 1 second ago is not settled, so the next scan reads it again even if its
    // stamps look the same.
    const qint64 settledBefore = QDateTime::currentMSecsSinceEpoch() * 1000000 - kSettleNs;
    // Built anew instead of updating m_kept, so folders that are gone drop out and previous stays
    // valid throughout the loop.
    QHash<QString, Kept> kept;
    kept.reserve(folders.size());
    QStringList folderPaths;
    folderPaths.reserve(folders.size());
    QList<RecordingInfo> recordings;
    recordings.reserve(folders.size());
    bool allReused = true;

    for (const Folder &folder : folders) {
        const QString path = base + folder.name;
        folderPaths.append(path);
        const Platform::FileStamp folderStamp = Platform::fileStamp(path);
        const Platform::FileStamp dbStamp = Platform::fileStamp(path
                                                                + QLatin1String("/tn_metadata.db"));
        Kept entry;
        entry.folderModifiedNs = folderStamp.modifiedNs;
        entry.dbSize = dbStamp.size;
        entry.dbModifiedNs = dbStamp.modifiedNs;
        entry.settled = folderStamp.modifiedNs < settledBefore && dbStamp.modifiedNs < settledBefore;

        const auto previous = m_kept.constFind(path);
        const bool known = previous != m_kept.cend();
        if (!dbStamp.exists) {
            // Not a recording; nothing to read.
        } else if (known && previous->settled && previous->folderModifiedNs == entry.folderModifiedNs
                   && previous->dbSize == entry.dbSize
                   && previous->dbModifiedNs == entry.dbModifiedNs) {
            entry.readable = previous->readable;
            entry.recording = previous->recording;
            entry.info = previous->info;
        } else {
            QString warning;
            const FolderRead outcome = readLocalRecordingFolder(path, &entry.info, times, &warning);
            entry.recording = outcome == FolderRead::Recording;
            entry.readable = outcome != FolderRead::Unreadable;
            // Once for a folder: not again while it stays as unreadable as it was.
            const bool reported = known && !previous->readable
                    && previous->folderModifiedNs == entry.folderModifiedNs
                    && previous->dbSize == entry.dbSize
                    && previous->dbModifiedNs == entry.dbModifiedNs;
            if (!warning.isEmpty() && !reported)
                qWarning().noquote() << warning;
            if (!entry.recording)
                entry.info = RecordingInfo();
            allReused = false;
        }
        // Catches a database that has disappeared. That case takes the first branch, which leaves
        // allReused alone, and the folder list is unchanged, so without this test the last result
        // would still contain the recording.
        if (!known || previous->recording != entry.recording)
            allReused = false;

        if (entry.recording)
            recordings.append(entry.info);
        else if (!entry.readable)
            result.unreadable.append(path);
        kept.insert(path, std::move(entry));
    }

    // Every folder as it was: the last result is this one's, already in order.
    if (allReused && folderPaths == m_lastFolders) {
        result.recordings = m_lastRecordings;
    } else {
        // The input is in folder name order, and a stable sort keeps that order for records that
        // compare equal.
        std::stable_sort(recordings.begin(), recordings.end(), libraryLessThan);
        result.recordings = std::move(recordings);
    }
    m_kept = std::move(kept);
    m_lastFolders = std::move(folderPaths);
    m_lastRecordings = result.recordings;
    return result;
}
