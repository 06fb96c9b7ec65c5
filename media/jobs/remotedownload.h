#pragma once

#include "jobrunner.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPromise>
#include <QString>

#include <functional>

class DeviceIdentity;

// Copies recording folders from devices into the library, one at a time, each request waiting
// its turn. The files go chunk by chunk into a staging folder (".ombrel-dl" in the library) and
// the finished folder moves into the library in one rename. A job's key is the recording's
// folder name on the device drive (its basename).
// Thread contract: the object and its queue live on the GUI thread; the transfer runs on the
// global thread pool with copies of everything it needs and speaks back only through its future.
class RemoteDownload : public JobRunner
{
    Q_OBJECT
    Q_PROPERTY(QString activeBasename READ activeBasename NOTIFY activeChanged)

public:
    struct Result
    {
        bool ok = false;
        QString error; // empty on success and on cancellation
        QString path; // the final folder on success
    };

    // One requested download, held by value while it waits and runs.
    struct Job
    {
        QString host;
        QString basename;
        QString name;
        qint64 numBytes = 0; // 0 or less: size unknown
    };

    // What one transfer needs, copied for the worker.
    struct Transfer
    {
        QString host;
        QString deviceName; // the box as the user knows it, for failure sentences
        QByteArray idField;
        QString basename;
        qint64 numBytes = 0;
        QString libraryRoot;
        quint16 port = 31065;
        int timeoutMs = 30000;
    };

    // Whether the device at host is still recording the folder basename; a download of it is
    // refused. Empty: no recording counts as active.
    using RecordingActive = std::function<bool(const QString &host, const QString &basename)>;

    RemoteDownload(DeviceIdentity *identity, RecordingActive isRecordingActive,
                   QObject *parent = nullptr);
    ~RemoteDownload() override;

    QString activeBasename() const { return activeKey(); }
    QString activeHost() const { return m_activeHost; }

    Q_INVOKABLE void download(const QString &host, const QString &basename, qlonglong numBytes,
                              const QString &name);
    // Ends the running job: the request in flight is aborted, the staging folder removed.
    Q_INVOKABLE void cancel() override;
    // Asks again for the last download requested for `basename` (one that failed, say); false
    // when none was requested in this run.
    bool canRetry(const QString &basename) const { return m_requested.contains(basename); }
    Q_INVOKABLE bool retry(const QString &basename);

    // The reason a request cannot be served now, "" when it can.
    // A listed size above 0 must fit in the free space of the library's drive.
    QString validateDownload(const QString &host, const QString &basename, const QString &name,
                             qint64 numBytes = 0) const;

    // The library folder's local path at the moment it is asked ("" when none is chosen); read
    // for every request and again when a job starts. Without it no download is possible.
    void setLibraryRoot(std::function<QString()> libraryRoot)
    {
        m_libraryRoot = std::move(libraryRoot);
    }
    // The name the user knows the device at host by, for the texts of a failed transfer; empty
    // (or no function) falls back to the address.
    void setDeviceNames(std::function<QString(const QString &host)> names)
    {
        m_deviceNames = std::move(names);
    }

    // Tests talk to a simulated device on another port and with shorter time-outs.
    void setDevicePort(quint16 port) { m_port = port; }
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }

    // The whole transfer of one recording folder; runs on a pool thread and reports exactly one
    // result unless the promise was cancelled before it started.
    static void downloadWorker(QPromise<Result> &promise, const Transfer &transfer);

    // The audio and title track numbers that a downloaded tn_metadata.db lists, in the order the
    // files are fetched; false with error (a sentence for the user) when the file cannot be read.
    static bool readTracks(const QString &dbPath, QList<int> &audio, QList<int> &titles,
                           QString &error);

signals:
    void downloaded(const QString &path);
    void downloadedFrom(const QString &host, const QString &basename);
    void accepted(const QString &host, const QString &basename, const QString &name);
    void jobStarted(const QString &basename);

private slots:
    void onFinished();

private:
    bool startJob(const QVariant &job) override;
    QString libraryRootPath() const;

    DeviceIdentity *m_identity = nullptr;
    std::function<QString()> m_libraryRoot;
    std::function<QString(const QString &)> m_deviceNames;
    RecordingActive m_isRecordingActive;
    QString m_activeHost;
    QHash<QString, Job> m_requested; // basename -> the last download asked for, to retry it
    QFutureWatcher<Result> m_watcher;
    QFuture<Result> m_future;
    quint16 m_port = 31065;
    int m_timeoutMs = 30000;
};

Q_DECLARE_METATYPE(RemoteDownload::Job)
