/*
 * Holds the library folder's recordings as rows and keeps them in step with the disk. A scan
 * replaces all rows at once and announces that, while trash, restore, delete and playback updates
 * change single rows and signal each index right after the change. A folder change seen by the
 * watcher starts a timer, the timer runs a scan that stays silent when nothing differs, and every
 * scan renews the watches. Indexes must stay valid throughout, so removals go from the last row to
 * the first and restore expects its entries in ascending order.
 */
#include "localsource.h"

#include "libraryscan.h"
#include "localrecordingreader.h"
#include "platform.h"
#include "trash.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

LocalSource::LocalSource(QObject *parent)
    : RecordingSource(parent)
{
    // Every start() begins the wait anew: changes at 0, 200 and 400 ms give one scan at about 900
    // ms with this interval.
    m_rescanTimer.setSingleShot(true);
    m_rescanTimer.setInterval(500);
    connect(&m_rescanTimer, &QTimer::timeout, this, [this] { scanRoot(false); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &LocalSource::onDirectoryChanged);
}

QString LocalSource::id() const
{
    return QStringLiteral("local");
}

QString LocalSource::displayName() const
{
    return tr("This Computer");
}

RecordingSource::Kind LocalSource::kind() const
{
    return Kind::Local;
}

namespace {

// What a row shows and the program acts on; equal rows need no announcement.
bool sameRows(const QList<RecordingInfo> &a, const QList<RecordingInfo> &b)
{
    // With both end iterators given, lists of different length are unequal, and order counts. A
    // silent scan also keeps the old rows when this returns true, so a change in a field left out
    // here isn't taken over until something else differs.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const RecordingInfo &x, const RecordingInfo &y) {
                          return x.path == y.path && x.name == y.name && x.title == y.title
                                  && x.duration == y.duration && x.position == y.position
                                  && x.watched == y.watched && x.hasPlaylist == y.hasPlaylist
                                  && x.recordedAt == y.recordedAt && x.eventId == y.eventId
                                  && x.channel == y.channel && x.posterUrl == y.posterUrl;
                      });
}

} // namespace

void LocalSource::refresh()
{
    scanRoot(true);
}

void LocalSource::scanRoot(bool announceAlways)
{
    LibraryScan scan;
    State state = State::Ready;
    // No root, or one that isn't a local file, gives an empty list in state Ready; Offline is kept
    // for a local folder that doesn't exist.
    if (m_root.isValid() && m_root.isLocalFile()) {
        scan = m_scanner.scan(m_root.toLocalFile());
        if (!scan.rootExists)
            state = State::Offline;
    } else {
        m_scanner.clear();
    }
    // Comes before the early return, because the library folder may have come or gone while the
    // rows stay equal, and m_rootSeen and the watches must follow it.
    watchRoot();
    if (!announceAlways && state == this->state() && scan.unreadable == m_unreadable
        && sameRows(scan.recordings, m_recordings))
        return;
    // Rows and unreadable folders are replaced before the state and the signals, so a slot that
    // reads them gets the new scan.
    m_recordings = std::move(scan.recordings);
    m_unreadable = std::move(scan.unreadable);
    setState(state);
    emit recordingsChanged();
    emit refreshFinished(true, QString());
}

void LocalSource::watchRoot()
{
    QString root;
    QString parent;
    if (m_root.isValid() && m_root.isLocalFile()) {
        root = QDir::cleanPath(QFileInfo(m_root.toLocalFile()).absoluteFilePath());
        parent = QFileInfo(root).path();
        // Climbs to the nearest folder that exists and stops at the top, where a path is its own
        // parent. For /media/usb/TV with usb not mounted as a folder, /media is watched.
        while (!QFileInfo(parent).isDir() && QFileInfo(parent).path() != parent)
            parent = QFileInfo(parent).path();
    }
    m_rootSeen = !root.isEmpty() && QFileInfo(root).isDir();
    QStringList wanted;
    if (m_rootSeen)
        wanted << root;
    // A library at the top of the file system is its own parent and is listed once.
    if (!parent.isEmpty() && parent != root)
        wanted << parent;
    m_watchedRoot = root;
    m_watchedParent = parent;
    // Only the difference is applied. The watcher drops a directory that is removed from disk, so
    // a library folder that came back is missing from this list and gets added again.
    const QStringList watched = m_watcher.directories();
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            m_watcher.removePath(path);
    }
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path) && !m_watcher.addPath(path))
            qWarning().noquote() << "LocalSource: can't watch" << path;
    }
}

void LocalSource::onDirectoryChanged(const QString &path)
{
    // The parent changes with every sibling of the library folder: only the library folder
    // coming or going matters there.
    if (path == m_watchedParent && path != m_watchedRoot
        && QFileInfo(m_watchedRoot).isDir() == m_rootSeen)
        return;
    m_rescanTimer.start();
}

void LocalSource::setRoot(const QUrl &url)
{
    if (url == m_root)
        return;
    m_root = url;
    refresh();
}

int LocalSource::rowForPath(const QString &path) const
{
    for (int row = 0; row < m_recordings.size(); ++row) {
        if (m_recordings.at(row).path == path)
            return row;
    }
    return -1;
}

bool LocalSource::markPlaylistGenerated(const QString &path)
{
    const int row = rowForPath(path);
    if (row < 0)
        return false;
    m_recordings[row].hasPlaylist = true;
    emit recordingUpdated(row);
    return true;
}

// Changes the row in memory and announces it; nothing is written to disk here.
void LocalSource::updatePosition(const QString &path, int seconds, bool played)
{
    const int row = rowForPath(path);
    if (row < 0)
        return;
    RecordingInfo &info = m_recordings[row];
    info.position = seconds;
    info.watched = isWatched(played, info.duration, seconds);
    emit recordingUpdated(row);
}

bool LocalSource::moveToTrash(const QString &path, QString *trashPath)
{
    return Platform::moveToTrash(path, trashPath);
}

// With rows A, B, C, D, the paths D, B, B give 3, 1: duplicates collapse in the set and a path
// without a row is ignored.
QList<int> LocalSource::rowsDownward(const QStringList &paths) const
{
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    QList<int> rows;
    for (int row = int(m_recordings.size()) - 1; row >= 0; --row) {
        if (wanted.contains(m_recordings.at(row).path))
            rows.append(row);
    }
    return rows;
}

LocalRemoveResult LocalSource::remove(const QStringList &paths)
{
    LocalRemoveResult result;
    // Downward, each entry to the front: removed ends in ascending order and every row is the
    // index the recording had before the whole operation.
    for (const int row : rowsDownward(paths)) {
        // A copy, since the row it comes from is taken out below.
        const QString path = m_recordings.at(row).path;
        QString trashPath;
        // The trash's own report isn't enough: the row goes only when the folder is really gone
        // from its path.
        if (moveToTrash(path, &trashPath) && !QFileInfo::exists(path)) {
            // Taking rows 1 and 3 handles 3 first, and prepending leaves 1, 3, the order in which
            // restore can reinsert them.
            result.removed.prepend(RemovedRecording{row, m_recordings.at(row), trashPath});
            m_recordings.removeAt(row);
            emit recordingRemoved(row);
            continue;
        }
        // The trash refused: tell a folder that another program holds from a drive without a trash.
        const QString probe = path + QLatin1String(".ombrel-check");
        // Asked before the trial rename, which would fail in a folder that can't be changed too
        // and make it look as if a program held the recording.
        if (!Platform::canChangeFolder(QFileInfo(path).absolutePath())) {
            result.readOnly.append(path);
        } else if (!QDir().rename(path, probe)) {
            result.inUse.append(path);
        } else if (QDir().rename(probe, path)) {
            result.noTrash.append(path);
        } else {
            qWarning().noquote() << "LocalSource: couldn't rename" << probe << "back";
            result.inUse.append(path);
        }
    }
    return result;
}

int LocalSource::restore(const QList<RemovedRecording> &removed, QList<RemovedRecording> *failed)
{
    int restored = 0;
    for (const RemovedRecording &entry : removed) {
        const QString path = entry.recording.path;
        // Entries with no known place in the trash, or whose path is taken again, are skipped
        // without going to failed, as a later try has no use for them. The link test is needed
        // besides exists(), which follows links and says false for a broken one.
        if (entry.trashPath.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (!Platform::restoreFromTrash(entry.trashPath, path)) {
            qWarning().noquote() << "LocalSource: couldn't restore" << entry.trashPath;
            if (failed)
                failed->append(entry);
            continue;
        }
        RecordingInfo info;
        // The folder is read afresh; the record from before the delete serves only when that
        // fails.
        if (!readLocalRecording(path, &info))
            info = entry.recording;
        // The list may have shrunk since the delete: row 8 in a list of 5 becomes 5, the end. With
        // former rows 1 and 3, putting 1 back first makes 3 the right index again.
        const int row = qBound(0, entry.row, int(m_recordings.size()));
        m_recordings.insert(row, std::move(info));
        emit recordingInserted(row);
        ++restored;
    }
    return restored;
}

QStringList LocalSource::deletePermanently(const QStringList &paths)
{
    QStringList failed;
    // The rescan after a failure waits until this loop is done, because it replaces m_recordings
    // and the remaining indexes would no longer fit.
    for (const int row : rowsDownward(paths)) {
        const QString path = m_recordings.at(row).path;
        // A linked folder loses the link alone: nothing is removed through it.
        const bool deleted = QFileInfo(path).isSymLink() ? QFile::remove(path) || QDir().rmdir(path)
                                                         : QDir(path).removeRecursively();
        if (deleted) {
            m_recordings.removeAt(row);
            emit recordingRemoved(row);
        } else {
            failed.append(path);
        }
    }
    // A partly deleted folder may no longer be a readable recording.
    if (!failed.isEmpty())
        refresh();
    return failed;
}
