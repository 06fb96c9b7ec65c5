#pragma once

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class DeviceIdentity;
class VlcPlayer;

// A streaming session with a device: asks whether to resume, starts the stream (DVR_START),
// hands a local copy of the device's master playlist to the scene, reports the position while
// the player shows it (PLAY_POS) and ends it with the final position (DVR_STOP).
// Threads: every member is used on the GUI thread only; the start, PLAY_POS and DVR_STOP tasks
// run on the global thread pool with copies of their arguments and report through the watchers.
class RemotePlayback : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(uint activePlayId READ activePlayId NOTIFY activeChanged)
    Q_PROPERTY(QString activeHost READ activeHost NOTIFY activeChanged)

public:
    // What the start worker produced.
    struct StartResult
    {
        bool ok = false;
        QString error;          // user-facing
        QString url;            // the local master file as a file URL, or the device's URL
        QString tempMasterPath; // the written file; empty when none
    };

    RemotePlayback(VlcPlayer *player, DeviceIdentity *identity, QObject *parent = nullptr);
    ~RemotePlayback() override;

    bool active() const { return m_sessionPlayId != 0; }
    uint activePlayId() const { return m_sessionPlayId; }
    QString activeHost() const { return m_sessionHost; }

    Q_INVOKABLE void play(const QString &host, uint playId, uint instance, int savedPos,
                          int durationSecs, const QString &name, const QString &title);
    Q_INVOKABLE void confirmResume();
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void cancelResume();

    // The most recent DVR_STOP task; a finished future when none ever ran. A box delete waits
    // for it before it sends anything.
    QFuture<void> lastStopRequest() const;

    // Why the list of `host` may not be used for a stream, a resume or a position report; an
    // empty answer allows it. Unset, every list is taken as confirmed.
    using ListCheck = std::function<QString(const QString &host)>;
    void setListCheck(ListCheck check) { m_listCheck = std::move(check); }

    // Tests shorten the 3000 ms position report interval.
    void setPositionInterval(int ms) { m_positionTimer.setInterval(ms); }

    // Writes the local copy of a play id's master playlist, "Ombrel_master_<id>.m3u8" in the
    // system's temporary folder, as UTF-8; the file's path, or empty when it could not be written.
    static QString writeTempMaster(quint32 playId, const QString &text);

signals:
    void resumeRequested(const QString &name, const QString &title, int savedSeconds);
    void playReady(const QUrl &url, int startSeconds);
    void error(const QString &message);
    void activeChanged();
    void positionPersisted(const QString &host, uint playId, int pos, bool played);

private slots:
    void onStartFinished();
    void onWriteTimer();
    void onPlaybackEnded();
    void onCurrentMediaChanged();

private:
    void startSession(int startSeconds);
    void stopSession(int finalPos, int timeoutMs, bool played);
    void clearSession();

    // The session's position now: the player's time (which a stop keeps), else the last
    // reported position.
    int currentPosition() const;
    QString refusal(const QString &host) const { return m_listCheck ? m_listCheck(host) : QString(); }

    static StartResult doStart(const QString &host, const QByteArray &requesterId, quint32 playId,
                               quint32 instance, int startSeconds, const QString &oldHost,
                               quint32 oldPlayId, int oldPosition);

    VlcPlayer *m_player = nullptr;
    DeviceIdentity *m_identity = nullptr;
    ListCheck m_listCheck;

    QString m_requestHost;
    quint32 m_requestPlayId = 0;
    quint32 m_requestInstance = 0;
    int m_requestSavedPos = 0;
    int m_requestDuration = 0;
    QString m_requestName;
    QString m_requestTitle;

    int m_pendingStart = 0;
    QUrl m_handedOutUrl;
    bool m_startInFlight = false; // a start whose result onStartFinished has not taken yet

    QString m_sessionHost;
    quint32 m_sessionPlayId = 0;
    QUrl m_sessionUrl;
    int m_lastPosition = 0;
    int m_sessionDuration = 0;

    QString m_tempMasterPath;

    QTimer m_positionTimer;
    QFutureWatcher<StartResult> m_startWatcher;
    QFutureWatcher<void> m_positionWatcher;
    QFutureWatcher<void> m_stopWatcher;
};
