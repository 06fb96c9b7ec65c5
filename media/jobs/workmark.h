#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// Marks work that is under way on disk (a download's staging folder, an export's part file) as
// this process's own: a lock file beside it, the work's path plus ".lock", that names the
// process. Another instance on the same profile sees the mark and leaves the work alone; once the
// owner is gone (killed, crashed) the mark is stale and the next start clears the work
// (clearAbandonedWork). Thread contract: a WorkMark is used by one thread at a time.
class WorkMark
{
public:
    enum Claim {
        Claimed, // the mark is this process's until release()
        HeldElsewhere, // a running process owns the work
        Unmarked // the mark could not be written; the work goes on without one
    };

    WorkMark();
    ~WorkMark();
    WorkMark(const WorkMark &) = delete;
    WorkMark &operator=(const WorkMark &) = delete;

    // Takes the mark of workPath, replacing a stale one. A mark held already is released first.
    Claim claim(const QString &workPath);
    // Removes the mark (nothing when none is held). Remove the work itself first.
    void release();

    static QString markPath(const QString &workPath) { return workPath + QStringLiteral(".lock"); }

private:
    std::unique_ptr<QLockFile> m_lock;
};

// The staging folder of one download: inside the library's ".ombrel-dl".
QString downloadStagingParent(const QString &libraryRoot);

// Removes what runs that no longer exist left behind: staging folders in the library's
// ".ombrel-dl" (and that folder when it ends up empty) and export part files ("*.mp4.part") in
// the given export folders. Only work that carries a mark is touched, and only when no running
// process holds it: another instance keeps its own, and nothing unmarked is ever deleted.
// Returns the paths of the work removed.
QStringList clearAbandonedWork(const QString &libraryRoot, const QStringList &exportDirs);
