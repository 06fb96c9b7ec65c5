#pragma once

#include "recordinginfo.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class BoxSource;
class LocalSource;
class RecordingSource;

// Deletes recordings from the library or from a box, keeps the last delete for one level of
// undo, and says in one sentence or a few how each delete and undo went.
// Thread contract: GUI thread only; a box runs its deletes and restores in its own tasks and
// reports them here through its signals.
class DeleteWithUndo : public QObject
{
    Q_OBJECT

public:
    explicit DeleteWithUndo(LocalSource *local, QObject *parent = nullptr);

    // The streaming session's last stop request, which a box delete waits for before it sends
    // anything; unset until the session exists.
    void setLastStopRequest(std::function<QFuture<void>()> hook)
    {
        m_lastStopRequest = std::move(hook);
    }
    // Waits for the resume state's pending position write before a local delete; unset until the
    // resume state exists.
    void setWaitForPendingWrite(std::function<void()> hook)
    {
        m_waitForPendingWrite = std::move(hook);
    }

    // Takes the box's delete and restore results from now on.
    void follow(BoxSource *box);

    // `source` is the library (ids are folder paths), a box (ids are play ids) or null for a
    // source that is gone.
    void deleteRecordings(RecordingSource *source, const QVariantList &ids);
    void undoDelete();
    void deletePermanently(const QStringList &paths);

signals:
    void deleteFinished(const QString &message, bool canUndo, bool isError,
                        const QStringList &noTrash);
    void undoFinished(bool ok, const QString &message, bool canUndo);

private slots:
    void onBoxRemoveFinished(const QList<RemovedRecording> &removed, int skipped,
                             const QString &error);
    void onBoxRestoreFinished(const QString &error, const QList<RemovedRecording> &retry);

private:
    void deleteLocal(const QStringList &paths);
    QString summary(const QList<RemovedRecording> &items) const;

    LocalSource *m_local = nullptr;
    std::function<QFuture<void>()> m_lastStopRequest;
    std::function<void()> m_waitForPendingWrite;
    QPointer<RecordingSource> m_undoSource;
    QList<RemovedRecording> m_undoItems;
    // What each box's restore under way says when it succeeds.
    QHash<const BoxSource *, QString> m_restoreMessages;
};
