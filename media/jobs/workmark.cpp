#include "workmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

WorkMark::WorkMark() = default;

WorkMark::~WorkMark()
{
    release();
}

WorkMark::Claim WorkMark::claim(const QString &workPath)
{
    release();
    auto lock = std::make_unique<QLockFile>(markPath(workPath));
    // Only a dead owner makes a mark stale, never its age: an export may run for hours.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return Claimed;
    }
    return lock->error() == QLockFile::LockFailedError ? HeldElsewhere : Unmarked;
}

void WorkMark::release()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

QString downloadStagingParent(const QString &libraryRoot)
{
    return libraryRoot + QStringLiteral("/.ombrel-dl");
}

namespace {

// The work of every mark in folder whose name ends with suffix plus ".lock" and whose owner is
// gone, removed with remove(workPath); each such work's path is appended to removed.
template <typename Remove>
void clearMarkedIn(const QString &folder, const QString &suffix, Remove remove, QStringList &removed)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QStringList marks = dir.entryList({QLatin1Char('*') + WorkMark::markPath(suffix)},
                                            QDir::Files | QDir::Hidden);
    for (const QString &markName : marks) {
        const QString markFile = dir.filePath(markName);
        const QString work = markFile.chopped(WorkMark::markPath(QString()).size());
        QLockFile lock(markFile);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        const QFileInfo info(work);
        if (info.exists() || info.isSymLink()) {
            remove(work);
            removed.append(work);
        }
        lock.unlock();
    }
}

} // namespace

QStringList clearAbandonedWork(const QString &libraryRoot, const QStringList &exportDirs)
{
    QStringList removed;
    if (!libraryRoot.isEmpty()) {
        const QString staging = downloadStagingParent(libraryRoot);
        clearMarkedIn(
                staging, QString(),
                [](const QString &work) {
                    // A link is removed as a link; its target is not ours.
                    if (QFileInfo(work).isDir() && !QFileInfo(work).isSymLink())
                        QDir(work).removeRecursively();
                    else
                        QFile::remove(work);
                },
                removed);
        QDir(libraryRoot).rmdir(QStringLiteral(".ombrel-dl"));
    }
    QStringList seen;
    for (const QString &folder : exportDirs) {
        const QString clean = QDir::cleanPath(folder);
        if (folder.isEmpty() || seen.contains(clean))
            continue;
        seen.append(clean);
        clearMarkedIn(
                clean, QStringLiteral(".mp4.part"),
                [](const QString &work) {
                    if (!QFileInfo(work).isDir() || QFileInfo(work).isSymLink())
                        QFile::remove(work);
                },
                removed);
    }
    return removed;
}
