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

// The "url" text of a DVR_START reply's JSON payload; empty when there is none.
QString playbackUrlOf(const QByteArray &payload);
// Whether a URL may be played as the device's stream: http(s) with a host.
bool isStreamUrl(const QString &text);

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
        QString error; // user-facing
        QString url; // the local master file as a file URL, or the device's URL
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
    // Whether url is a stream of a session (running, being started or the last one): the
    // player's failure to play it is this object's to tell.
    Q_INVOKABLE bool isStreamMedia(const QUrl &url) const;

    // The most recent DVR_STOP task; a finished future when none ever ran. A box delete waits
    // for it before it sends anything.
    QFuture<void> lastStopRequest() const;

    // The name the user knows a box by, for the sentences of failures; the host when unset.
    void setDeviceNames(std::function<QString(const QString &host)> names)
    {
        m_deviceNames = std::move(names);
    }
    // Why the list of `host` may not be used for a stream, a resume or a position report; an
    // empty answer allows it. Unset, every list is taken as confirmed.
    using ListCheck = std::function<QString(const QString &host)>;
    void setListCheck(ListCheck check) { m_listCheck = std::move(check); }

    // Tests shorten the 3000 ms position report interval.
    void setPositionInterval(int ms) { m_positionTimer.setInterval(ms); }
    // What is due or under way, for tests to wait on rather than on the clock: the timer whose
    // ticks report the position, a report being sent, a stream being started.
    const QTimer *positionTimer() const { return &m_positionTimer; }
    bool isReportingPosition() const { return m_positionWatcher.isRunning(); }
    bool isStarting() const { return m_startWatcher.isRunning(); }

    // Writes the local copy of a play id's master playlist as UTF-8 under a fresh unpredictable
    // name in a folder of the process's own that only this user can reach; the file's path, or
    // empty when it could not be written.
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
    void onPlaybackFailed(const QUrl &url);

private:
    void startSession(int startSeconds);
    void stopSession(int finalPos, int timeoutMs, bool played);
    void clearSession();
    QString lostConnectionText(const QString &host, int seconds) const;

    // The session's position now: the player's time (which a stop keeps), else the last
    // reported position.
    int currentPosition() const;
    QString deviceName(const QString &host) const;
    QString refusal(const QString &host) const
    {
        return m_listCheck ? m_listCheck(host) : QString();
    }

    static StartResult doStart(const QString &host, const QByteArray &requesterId, quint32 playId,
                               quint32 instance, int startSeconds, const QString &oldHost,
                               quint32 oldPlayId, int oldPosition, const QString &deviceName);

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
    QUrl m_lastSessionUrl; // the stream of the session that ended last
    int m_lastPosition = 0;
    int m_sessionDuration = 0;

    QString m_tempMasterPath;
    std::function<QString(const QString &)> m_deviceNames;
    QString m_handedOutMasterPath; // the local master of m_handedOutUrl, if it is one
    QString m_sessionMasterPath; // the local master the session plays, removed when it ends

    QTimer m_positionTimer;
    QFutureWatcher<StartResult> m_startWatcher;
    QFutureWatcher<void> m_positionWatcher;
    QFutureWatcher<void> m_stopWatcher;
};
