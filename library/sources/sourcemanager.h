#pragma once

#include "boxsource.h"
#include "deletewithundo.h"
#include "imgrmsg.h"
#include "localcopyindex.h"
#include "localsource.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class DeviceIdentity;
class QSettings;
class SeenStore;

// Every recording source of the program: This Computer and one box per remembered device, with
// the remembered boxes kept in the preferences, probing by address, the discovery merge, new
// marks and play positions. Deletes with one level of undo (DeleteWithUndo) and the index of
// local copies (LocalCopyIndex) are its parts, reached through it.
// Thread contract: GUI thread only; the probe runs on the global thread pool with copies of its
// arguments and returns through the probe watcher.
class SourceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)

public:
    // The outcome of one probe by address.
    struct ProbeResult
    {
        QString ip;
        bool answered = false;
        bool ok = false;
        QString error;
        quint32 code = 0;
        quint32 instance = 0;
        QString deviceId;
        QList<RecordingInfo> recordings;
        // What the device says of itself when asked alone (empty and -1 when it did not say).
        QString name;
        int numTuners = -1;
    };

    explicit SourceManager(DeviceIdentity *identity, QObject *parent = nullptr);
    ~SourceManager() override;

    bool probing() const { return m_probing; }

    // Start-up.
    void setSeenStore(SeenStore *store);
    void loadBoxes(QSettings &settings);
    void saveBoxes(QSettings &settings) const;
    void setSaveEnabled(bool enabled) { m_saveEnabled = enabled; }
    void startAll();
    QList<RecordingSource *> sources() const;
    LocalSource *localSource() { return &m_localSource; }
    const QList<BoxSource *> &boxes() const { return m_boxes; }

    // The streaming session's last stop request, which a box delete waits for before it sends
    // anything; unset until the session exists.
    void setLastStopRequest(std::function<QFuture<void>()> hook)
    {
        m_deletes.setLastStopRequest(std::move(hook));
    }
    // Waits for the resume state's pending position write before a local delete; unset until the
    // resume state exists.
    void setWaitForPendingWrite(std::function<void()> hook)
    {
        m_deletes.setWaitForPendingWrite(std::move(hook));
    }

    // Shorter intervals and time-outs for tests, for every box and the probe.
    void setBoxTiming(const BoxTiming &timing);

    BoxSource *boxForId(const QString &sourceId) const;
    BoxSource *boxForHost(const QString &host) const;
    BoxSource *boxForDeviceId(const QString &deviceId) const;

    bool isRecordingActive(const QString &host, const QString &basename) const;
    // The device recording's folder is in the library under its own name.
    bool isOnComputer(const BoxSource *box, const RecordingInfo &recording) const;
    // A local recording under another folder name seems to be a copy: the same broadcast event
    // on the same channel at the same start. Event ids alone are reused across channels and
    // over time, so they never count on their own.
    bool seemsOnComputer(const BoxSource *box, const RecordingInfo &recording) const;

    Q_INVOKABLE QString addBox(const QString &host, const QString &name, const QString &deviceId,
                               int numTuners);
    Q_INVOKABLE void probeBox(const QString &ip);
    // Whether probeBox would probe the text: the add-by-address field enables Add by this.
    Q_INVOKABLE bool isProbeAddress(const QString &ip) const;
    Q_INVOKABLE void renameBox(const QString &sourceId, const QString &alias);
    Q_INVOKABLE void removeBox(const QString &sourceId);
    Q_INVOKABLE void retryBox(const QString &sourceId);
    Q_INVOKABLE QString hostForId(const QString &sourceId) const;
    Q_INVOKABLE QString idForHost(const QString &host) const;
    Q_INVOKABLE bool isAdded(const QString &deviceId, const QString &ip) const;
    // Why the box at `host` may not stream, resume or report positions by the ids it shows;
    // empty when it may (or no box is there).
    QString playRefusal(const QString &host) const;
    Q_INVOKABLE int numTunersForId(const QString &sourceId) const;
    Q_INVOKABLE QString nameForId(const QString &sourceId) const;
    Q_INVOKABLE QString nameForDeviceId(const QString &deviceId) const;
    Q_INVOKABLE QString firstBoxId() const;
    Q_INVOKABLE void markSeen(const QString &host, const QVariantList &playIds);
    Q_INVOKABLE void deleteRecordings(const QString &sourceId, const QVariantList &ids);
    Q_INVOKABLE void undoDelete();
    Q_INVOKABLE void deletePermanently(const QStringList &paths);

public slots:
    void updatePosition(const QString &host, uint playId, int pos, bool played = false);
    void mergeDiscovery(const QList<imgr::ImgrMsg> &devices);
    void markSeenByBasename(const QString &host, const QString &basename);

signals:
    void sourcesChanged();
    void boxRemoved(BoxSource *box);
    void probingChanged();
    void localIndexChanged();
    void probeFinished(const QString &ip, bool ok, const QString &message, const QString &sourceId);
    void deleteFinished(const QString &message, bool canUndo, bool isError,
                        const QStringList &noTrash);
    void undoFinished(bool ok, const QString &message, bool canUndo);
    // The remembered boxes could not be written to the preferences file.
    void saveFailed(const QString &fileName);

private slots:
    void onProbeFinished();
    void rebuildLocalIndex();

private:
    BoxSource *createBox(const QString &key, const QString &host, bool addressRefused = false);
    void save();

    DeviceIdentity *m_identity = nullptr;
    LocalSource m_localSource;
    DeleteWithUndo m_deletes; // after the library it deletes from
    LocalCopyIndex m_localCopies;
    SeenStore *m_seenStore = nullptr;
    QList<BoxSource *> m_boxes;
    // Remembered boxes whose stored address the address rule refuses, each with its element's
    // values as stored: such a box is listed but never contacted, and its element is written back
    // unchanged (but for a new alias) so that none is lost silently.
    QHash<BoxSource *, QVariantMap> m_keptBoxes;
    bool m_saveEnabled = false;
    bool m_started = false;
    QFutureWatcher<ProbeResult> m_probeWatcher;
    // True from the request until its result is handed out on this thread (the watcher
    // stops running on the worker, before the result arrives here).
    bool m_probing = false;
    BoxTiming m_timing;
};
