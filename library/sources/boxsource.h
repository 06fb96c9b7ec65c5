#pragma once

#include "boxtasks.h"
#include "recordingsource.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

class DeviceIdentity;
class SeenStore;

// The recordings of one remembered device: pinged every 2000 ms, listed with DVR_LIST, and the
// place where deletes and restores on the device are carried out.
// Thread contract: the object lives on the GUI thread and every member is touched there; the
// ping, listing and delete/restore tasks run on the global thread pool with copies of their
// arguments and hand their results back through the watchers.
class BoxSource : public RecordingSource
{
    Q_OBJECT

public:
    using Result = BoxListResult;
    using OpResult = BoxOpResult;

    BoxSource(const QString &key, const QString &host, DeviceIdentity *identity,
              QObject *parent = nullptr);
    ~BoxSource() override;

    QString id() const override;
    QString displayName() const override;
    Kind kind() const override;
    void refresh() override;

    QString key() const { return m_key; }
    QString host() const { return m_host; }
    QString deviceId() const { return m_deviceId; }
    QString name() const { return m_name; }
    QString alias() const { return m_alias; }
    int numTuners() const { return m_numTuners; }
    bool manual() const { return m_manual; }
    quint32 instance() const { return m_instance; }
    const QHash<qint64, int> &eventCounts() const { return m_eventCounts; }
    bool isListing() const { return m_listWatcher.isRunning(); }
    // A delete or restore is queued behind a listing or running.
    bool isOpBusy() const { return m_opWatcher.isRunning() || m_opWaitsForList; }

    void setHost(const QString &host);
    void setDeviceId(const QString &deviceId);
    void setName(const QString &name);
    void setAlias(const QString &alias);
    void setNumTuners(int numTuners);
    void setManual(bool manual) { m_manual = manual; }
    void setSeenStore(SeenStore *store) { m_seenStore = store; }

    // Shorter intervals and time-outs for tests; production keeps the defaults.
    void setTiming(const BoxTiming &timing);

    void startPolling();

    int newCount(bool showAtsc3) const;
    bool isRecordingActive(const QString &basename) const;
    uint playIdForBasename(const QString &basename) const;

    void markSeen(const QList<uint> &playIds);
    void updatePosition(uint playId, int position, bool played);

    // Deletes the recordings on the device once `previous` has finished; one removeFinished
    // follows every call.
    void remove(const QList<uint> &playIds, const QFuture<void> &previous);
    // Brings recordings of an earlier removeFinished back; one restoreFinished follows.
    void restore(const QList<RemovedRecording> &items);

    // The list shown is not confirmed by the last listing (it failed); a delete or restore asked
    // for then lists the box first and goes on when that listing succeeds.
    bool isListStale() const { return m_listStale; }
    // Another device answers at the box's address: the list shown is not the one there.
    bool isOtherDevice() const { return m_listStale && m_staleByOther; }
    // Why a stream, a resume or a position report may not use the play ids shown now; empty
    // while the list is confirmed by the box's own device.
    QString unconfirmedMessage() const;

    // The remembered address is one the device address rule refuses: the box is shown, Offline,
    // so that the user can fix it, and is never pinged, listed or sent a request.
    bool isAddressRefused() const { return m_addressRefused; }
    void setAddressRefused();
    // A ping is out, or its outcome has not been taken in yet.
    bool isPinging() const { return m_pingOut; }

public slots:
    // A ping asked for now (a retry, a new address): when the list is stale, an answer lists the
    // box again.
    void pingNow();

signals:
    void hostChanged();
    void numTunersChanged();
    void configChanged();
    void newCountChanged();
    void removeFinished(const QList<RemovedRecording> &removed, int skipped, const QString &error);
    // `retry` holds the items that did not come back when the reason may pass (no answer, the
    // device busy, a list that could not be checked), so that the restore can be asked for again.
    void restoreFinished(const QString &error, const QList<RemovedRecording> &retry);

private slots:
    void onWatcherFinished();
    void onPingFinished();
    void onOpFinished();

private:
    struct Op
    {
        bool del = true;
        QList<uint> playIds;
        QList<RemovedRecording> removed;
        int skipped = 0;
        QFuture<void> previous;
        // What the ids were chosen from: the list's instance and each id's basename.
        quint32 chosenInstance = 0;
        QHash<uint, QString> basenames;
        // Chosen from a list the device had not confirmed: a listing goes first, and the ids
        // are checked against its list.
        bool listFirst = false;
        QHash<uint, QString> shown; // a restore: the list on screen when it was asked for
    };

    void ping();
    void relist(bool onAnswer);
    QString staleMessage() const;
    QString refusedMessage() const;
    QString changedMessage(bool del) const;
    void queueOp(const Op &op);
    void runOp();
    QList<RemovedRecording> applyRemoved(const QList<uint> &doneIds,
                                         const QStringList &byBasename = QStringList());
    void applyRestored(const QList<RemovedRecording> &items);
    QString busyMessage() const;

    QString m_key;
    QString m_host;
    QString m_deviceId;
    QString m_name;
    QString m_alias;
    int m_numTuners = -1;
    bool m_manual = false;
    DeviceIdentity *m_identity = nullptr;
    quint32 m_instance = 0;
    SeenStore *m_seenStore = nullptr;
    QHash<qint64, int> m_eventCounts;
    bool m_listedOnce = false;
    QFutureWatcher<Result> m_listWatcher;
    QTimer m_pingTimer;
    QFutureWatcher<BoxPingResult> m_pingWatcher;
    int m_pingFailures = 0;
    bool m_pingOut = false;
    bool m_opWaitsForList = false;
    bool m_refreshAfterOp = false;
    bool m_listStale = false; // the last listing failed
    bool m_staleByOther = false; // ... because another device answered
    bool m_relistOnAnswer = false; // the next answered ping lists the box again
    bool m_retryListing = false; // the running listing is that one
    bool m_addressRefused = false;

    Op m_op;
    QFutureWatcher<OpResult> m_opWatcher;
    BoxTiming m_timing;
};
