#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

// Writes the HLS playlists of local recording folders in the background, one folder at a time in
// the order asked.
// Threads: the queue, the current folder and every signal belong to the GUI thread; the worker
// (generatePlaylists) owns its folder by value and its own database connection.
class PlaylistGenerator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    struct Result
    {
        bool ok = false;
        QString path;
        QString error;
        qint64 mediaBytes = 0; // the folder's media files, video and audio
        qint64 bytesRead = 0; // what timing their segments read of them
    };

    explicit PlaylistGenerator(QObject *parent = nullptr);
    ~PlaylistGenerator() override;

    bool busy() const { return !m_current.isEmpty(); }

    Q_INVOKABLE void generate(const QString &recordingDir);

    // The whole generation of one folder; runs on a worker thread.
    static Result generatePlaylists(const QString &folder);

signals:
    void started(const QString &path);
    void finished(bool ok, const QString &path, const QString &error);
    void busyChanged();

private slots:
    void onWatcherFinished();

private:
    void startNextGeneration();

    QFutureWatcher<Result> m_watcher;
    QString m_current;
    QStringList m_queue;
};
