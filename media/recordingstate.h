#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class VlcPlayer;

// Where the user stopped watching a local recording: offers to resume there and keeps the position
// in the recording's own metadata ("state" row 1) while it plays.
// Threads: everything runs on the GUI thread except doWrite, which runs on the global pool one
// write at a time with its own database connection.
class RecordingState : public QObject
{
    Q_OBJECT

public:
    explicit RecordingState(VlcPlayer *player, QObject *parent = nullptr);
    ~RecordingState() override;

    Q_INVOKABLE void play(const QUrl &masterUrl, const QString &subdirPath);
    Q_INVOKABLE void confirmResume();
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void cancelResume();

    // Blocks until the last background write has finished.
    void waitForPendingWrite();

    // The saved position (seconds) of a recording's metadata file; 0 when there is none.
    static int doRead(const QString &database);
    // The recording's length in seconds as the library reads it; 0 when unknown.
    static int recordingDuration(const QString &folder);
    static void doWrite(const QString &database, int seconds, bool played);

signals:
    void resumeRequested(const QUrl &url, int savedSeconds);
    void playReady(const QUrl &url, int startSeconds);
    void positionPersisted(const QString &path, int seconds, bool played);

private slots:
    void onPlaybackEnded();
    void onCurrentMediaChanged();
    void onWriteTimer();

private:
    int playerSeconds() const;
    void track(const QString &database);
    // Forgets the tracked recording, writes its final state and announces it.
    void persistAndForget(int seconds, bool played);
    void writeState(const QString &database, int seconds, bool played);
    void startPending(int startSeconds);
    void clearPending();

    VlcPlayer *m_player = nullptr;
    QString m_currentDb;
    QUrl m_pendingUrl;
    QString m_pendingDb;
    int m_pendingSeconds = 0;
    QTimer m_writeTimer;
    QFutureWatcher<void> m_writeWatcher;
};
