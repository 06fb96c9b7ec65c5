#pragma once

#include "libraryscan.h"
#include "recordingsource.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <QStringList>
#include <QUrl>

// What LocalSource::remove did with the folders it was given.
struct LocalRemoveResult
{
    QList<RemovedRecording> removed; // now in the trash, ascending former rows
    QStringList inUse; // could not even be renamed: another program holds them
    QStringList readOnly; // could not be renamed: a read-only drive or no permission
    QStringList noTrash; // not in use, but the trash did not take them
};

// The "This Computer" source: the recordings of the library folder, in the library order.
// Every path match is exact, case-sensitive equality with a row's path.
// The library folder itself is watched (not the recording folders in it): a folder added,
// renamed or removed there, or the library folder itself renamed, removed or unmounted, rescans
// it shortly after. Its nearest existing parent is watched too, for the library folder coming
// and going by name; a change there rescans only when the library folder came or went.
// Thread contract: GUI thread only; scans, trash moves and deletes are synchronous.
class LocalSource : public RecordingSource
{
    Q_OBJECT

public:
    explicit LocalSource(QObject *parent = nullptr);

    QString id() const override;
    QString displayName() const override;
    Kind kind() const override;

    // Rescans the library folder; reports success even for a missing folder (state Offline).
    // Folders whose metadata is unchanged since the last scan keep their records.
    void refresh() override;

    // How long after a change of the library folder it is rescanned, gathering a burst of
    // changes into one scan.
    void setRescanDelay(int ms) { m_rescanTimer.setInterval(ms); }

    // The folders of the last scan whose metadata could not be read, in name order.
    QStringList unreadableFolders() const { return m_unreadable; }

    QUrl root() const { return m_root; }
    // A different URL is stored and rescanned; an equal one does nothing.
    void setRoot(const QUrl &url);

    // The first row with that path gets hasPlaylist; false when no row matched.
    bool markPlaylistGenerated(const QString &path);

    // Moves the folders of the matching rows to the trash; rows that went are taken out.
    LocalRemoveResult remove(const QStringList &paths);
    // Brings removed folders back from the trash and reinserts their rows; returns how many.
    // The number restored; the entries whose move back failed (and may succeed later) go to
    // *failed when given.
    int restore(const QList<RemovedRecording> &removed, QList<RemovedRecording> *failed = nullptr);
    // Deletes the matching folders with all their contents; returns the folders that failed.
    QStringList deletePermanently(const QStringList &paths);

public slots:
    // The first row with that path takes the stored resume position and its watched state.
    void updatePosition(const QString &path, int seconds, bool played);

protected:
    // The platform trash; a test double may refuse.
    virtual bool moveToTrash(const QString &path, QString *trashPath);

private:
    int rowForPath(const QString &path) const;
    // The rows whose path is one of paths, from the last to the first: taking a row out leaves
    // the indexes of the rows still to come unchanged.
    QList<int> rowsDownward(const QStringList &paths) const;

    // Watches the library folder (when it exists) and its nearest existing parent.
    void watchRoot();
    void onDirectoryChanged(const QString &path);
    // Scans the library folder; with announceAlways false, a result equal to the rows held
    // (the program's own delete, for one) changes and announces nothing.
    void scanRoot(bool announceAlways);

    QUrl m_root;
    LibraryScanner m_scanner;
    QFileSystemWatcher m_watcher;
    QString m_watchedRoot; // the library folder's clean path; empty for none
    QString m_watchedParent; // its nearest existing parent folder
    bool m_rootSeen = false; // the library folder existed at the last scan
    QTimer m_rescanTimer;
    QStringList m_unreadable;
};
