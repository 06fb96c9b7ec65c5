#pragma once

#include <QFuture>
#include <QObject>
#include <QSet>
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
    // Empty when the state was committed; otherwise why not, as words for the user.
    static QString doWrite(const QString &database, int seconds, bool played);

signals:
    void resumeRequested(const QUrl &url, int savedSeconds);
    void playReady(const QUrl &url, int startSeconds);
    // Only after the write was committed.
    void positionPersisted(const QString &path, int seconds, bool played);
    // The last write of the recording folder path (at a stop, a change or the end) failed;
    // said once per recording until a write succeeds.
    void writeFailed(const QString &path, const QString &message);

private slots:
    void onPlaybackEnded();
    void onCurrentMediaChanged();
    void onWriteTimer();
    void onTimeChanged();

private:
    int playerSeconds() const;
    void track(const QString &database, const QUrl &url);
    // Whether the player now holds the tracked recording's media.
    bool holdsTrackedMedia() const;
    // Forgets the tracked recording and, when it ever played, writes its final state and
    // announces it once committed.
    void persistAndForget(int seconds, bool played);
    void writeState(const QString &database, int seconds, bool played, bool announce);
    void onWriteDone(const QString &database, int seconds, bool played, bool announce,
                     const QString &failure);
    void startPending(int startSeconds);
    void clearPending();

    VlcPlayer *m_player = nullptr;
    QString m_currentDb;
    QUrl m_currentUrl; // the media handed out for the tracked recording
    bool m_currentPlayed = false; // the player showed a time of that media
    int m_lastSeconds = 0; // its last time, kept when the player moves on to other media
    QUrl m_pendingUrl;
    QString m_pendingDb;
    int m_pendingSeconds = 0;
    QTimer m_writeTimer;
    QFuture<QString> m_lastWrite;
    QSet<QString> m_toldFailures; // folders whose failed write the user was told of
};
