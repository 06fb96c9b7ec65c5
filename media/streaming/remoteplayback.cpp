#include "remoteplayback.h"

#include "deviceidentity.h"
#include "masterplaylist.h"
#include "resumerule.h"
#include "tnperrors.h"
#include "tnpoperations.h"
#include "vlcplayer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtConcurrent>

// Only the device's web server may be named as the stream: a reply naming a local file or
// another scheme is treated as naming none.
bool isStreamUrl(const QString &text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString playbackUrlOf(const QByteArray &payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (!doc.isObject())
        return QString();
    return doc.object().value(QStringLiteral("url")).toString();
}

namespace {

constexpr int kPositionIntervalMs = 3000;
constexpr int kMasterFetchTimeoutMs = 5000;

void sendStop(const QString &host, const QByteArray &requesterId, quint32 playId, quint32 finalPos,
              int timeoutMs)
{
    TnpCall call = tnpDvrStopCall(requesterId, playId, finalPos);
    call.timeoutMs = timeoutMs;
    tnpSend(host, call);
}

void sendPosition(const QString &host, const QByteArray &requesterId, quint32 playId, quint32 position)
{
    tnpSend(host, tnpPlayPosCall(requesterId, playId, position));
}

} // namespace

RemotePlayback::RemotePlayback(VlcPlayer *player, DeviceIdentity *identity, QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_identity(identity)
{
    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &RemotePlayback::onWriteTimer,
            Qt::DirectConnection);
    connect(&m_startWatcher, &QFutureWatcherBase::finished, this, &RemotePlayback::onStartFinished,
            Qt::DirectConnection);
    if (m_player) {
        connect(m_player, &VlcPlayer::playbackEnded, this, &RemotePlayback::onPlaybackEnded,
                Qt::DirectConnection);
        connect(m_player, &VlcPlayer::currentMediaChanged, this,
                &RemotePlayback::onCurrentMediaChanged, Qt::DirectConnection);
        connect(m_player, &VlcPlayer::playbackFailed, this, &RemotePlayback::onPlaybackFailed,
                Qt::DirectConnection);
    }
}

RemotePlayback::~RemotePlayback()
{
    if (active())
        stopSession(currentPosition(), kTnpStopAtShutdownTimeoutMs, false);
    m_startWatcher.disconnect(this);
    m_startWatcher.waitForFinished();
    // A session the device started but nobody will play (its start was still under way, or the
    // player never showed the stream handed out) gets the same short exit stop.
    bool unplayed = !m_handedOutUrl.isEmpty();
    if (m_startInFlight && m_startWatcher.future().resultCount() > 0) {
        const StartResult result = m_startWatcher.result();
        unplayed = result.ok;
        if (!result.tempMasterPath.isEmpty() && result.tempMasterPath != m_tempMasterPath)
            QFile::remove(result.tempMasterPath);
    }
    if (unplayed) {
        qInfo() << "RemotePlayback: DVR_STOP playId=" << m_requestPlayId
                << "of a stream that was never shown";
        sendStop(m_requestHost, m_identity ? m_identity->requesterId() : QByteArray(),
                 m_requestPlayId, quint32(qMax(0, m_pendingStart)), kTnpStopAtShutdownTimeoutMs);
    }
    m_positionWatcher.waitForFinished();
    m_stopWatcher.waitForFinished();
    if (!m_tempMasterPath.isEmpty())
        QFile::remove(m_tempMasterPath);
}

void RemotePlayback::play(const QString &host, uint playId, uint instance, int savedPos,
                          int durationSecs, const QString &name, const QString &title)
{
    if (m_startWatcher.isRunning())
        return;
    // The play id comes from the list on screen: one its device did not confirm may name
    // another recording, or another device's.
    const QString refused = refusal(host);
    if (!refused.isEmpty()) {
        qInfo().noquote() << "RemotePlayback: play refused on an unconfirmed list of" << host;
        emit error(refused);
        return;
    }
    m_requestHost = host;
    m_requestPlayId = playId;
    m_requestInstance = instance;
    m_requestSavedPos = savedPos;
    m_requestDuration = durationSecs;
    m_requestName = name;
    m_requestTitle = title;
    if (offersResume(savedPos, durationSecs)) {
        emit resumeRequested(name, title, savedPos);
        return;
    }
    startSession(0);
}

void RemotePlayback::confirmResume()
{
    startSession(m_requestSavedPos);
}

void RemotePlayback::startOver()
{
    startSession(0);
}

void RemotePlayback::cancelResume() { }

QFuture<void> RemotePlayback::lastStopRequest() const
{
    return m_stopWatcher.future();
}

void RemotePlayback::startSession(int startSeconds)
{
    if (m_startWatcher.isRunning())
        return;
    // The list may have gone unconfirmed while the resume question was open.
    const QString refused = refusal(m_requestHost);
    if (!refused.isEmpty()) {
        emit error(refused);
        return;
    }
    m_pendingStart = startSeconds;
    m_handedOutUrl.clear();

    QString oldHost;
    quint32 oldPlayId = 0;
    int oldPosition = 0;
    if (active()) {
        oldHost = m_sessionHost;
        oldPlayId = m_sessionPlayId;
        oldPosition = currentPosition();
        m_positionTimer.stop();
        clearSession();
        emit activeChanged();
        if (refusal(oldHost).isEmpty()) {
            emit positionPersisted(oldHost, oldPlayId, oldPosition, false);
        } else {
            // Its id no longer names a confirmed recording: no position goes anywhere.
            oldHost.clear();
            oldPlayId = 0;
        }
    }

    const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    m_startInFlight = true;
    m_startWatcher.setFuture(QtConcurrent::run(
            &RemotePlayback::doStart, m_requestHost, requesterId, m_requestPlayId, m_requestInstance,
            startSeconds, oldHost, oldPlayId, oldPosition, deviceName(m_requestHost)));
}

RemotePlayback::StartResult RemotePlayback::doStart(const QString &host,
                                                    const QByteArray &requesterId, quint32 playId,
                                                    quint32 instance, int startSeconds,
                                                    const QString &oldHost, quint32 oldPlayId,
                                                    int oldPosition, const QString &deviceName)
{
    StartResult result;
    if (oldPlayId != 0) {
        qInfo() << "RemotePlayback: doStart pre-stop old session playId=" << oldPlayId
                << "pos=" << oldPosition;
        sendStop(oldHost, requesterId, oldPlayId, quint32(qMax(oldPosition, 0)),
                 kTnpRequestTimeoutMs);
    }

    const TnpReply reply = tnpSend(host, tnpDvrStartCall(requesterId, playId, instance));
    if (!reply.error.isEmpty()) {
        qWarning().noquote() << "RemotePlayback: doStart transport error:" << reply.error;
        result.error = tnpFailureSentence(reply.error, deviceName);
        return result;
    }
    if (reply.header.p0 != kTnpSuccess) {
        qWarning().noquote() << "RemotePlayback: DVR_START error" << tnpErrorName(reply.header.p0);
        result.error = tnpErrorMessage(reply.header.p0);
        return result;
    }
    const QString deviceUrl = playbackUrlOf(reply.payload);
    if (!isStreamUrl(deviceUrl)) {
        if (!deviceUrl.isEmpty())
            qWarning().noquote() << "RemotePlayback: DVR_START url refused:" << deviceUrl;
        result.error = QStringLiteral("DVR_START returned no playback URL");
        return result;
    }

    result.ok = true;
    result.url = deviceUrl;
    const HlsMasterResult master = fetchHlsMaster(QUrl(deviceUrl), kMasterFetchTimeoutMs);
    if (master.refused) {
        // Played directly, the device's own URL would hand the player what the rewrite refused.
        qWarning().noquote() << "RemotePlayback: HLS master refused (" + master.error
                        + "); ending the device's session";
        sendStop(host, requesterId, playId, quint32(qMax(startSeconds, 0)), kTnpRequestTimeoutMs);
        result.ok = false;
        result.url.clear();
        result.error = QStringLiteral("The device's playlist was refused: ") + master.error;
        return result;
    }
    if (!master.ok) {
        qWarning().noquote() << "RemotePlayback: HLS master rewrite failed (" + master.error
                        + "); falling back to raw URL";
        return result;
    }
    const QString path = writeTempMaster(playId, master.text);
    if (path.isEmpty()) {
        qWarning() << "RemotePlayback: temp master write failed; falling back to raw URL";
        return result;
    }
    result.tempMasterPath = path;
    result.url = QUrl::fromLocalFile(path).toString();
    return result;
}

QString RemotePlayback::writeTempMaster(quint32 playId, const QString &text)
{
    // A folder of this process's own, which only this user can enter (made 0700, removed at
    // exit), under the user's runtime folder where there is one: nobody else can create, replace
    // or link a file in it between the write and the player's read.
    static const QTemporaryDir folder([] {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        return QDir(base).filePath(QStringLiteral("Ombrel-XXXXXX"));
    }());
    if (!folder.isValid())
        return QString();
    // A fresh, unpredictable name for every stream.
    QTemporaryFile file(
            QDir(folder.path()).filePath(QStringLiteral("master-%1-XXXXXX.m3u8").arg(playId)));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return QString();
    }
    return file.fileName();
}

void RemotePlayback::onStartFinished()
{
    m_startInFlight = false;
    const StartResult result = m_startWatcher.result();
    if (!result.ok) {
        qWarning().noquote() << "RemotePlayback: DVR_START failed:" << result.error;
        emit error(result.error);
        return;
    }
    if (!m_tempMasterPath.isEmpty() && m_tempMasterPath != result.tempMasterPath)
        QFile::remove(m_tempMasterPath);
    m_tempMasterPath = result.tempMasterPath;
    m_handedOutMasterPath = result.tempMasterPath;
    m_handedOutUrl = QUrl(result.url);
    qInfo() << "RemotePlayback: DVR_START ok, playId=" << m_requestPlayId
            << "startPos=" << m_pendingStart;
    emit playReady(m_handedOutUrl, m_pendingStart);
}

void RemotePlayback::onCurrentMediaChanged()
{
    const QUrl media = m_player->currentMedia();
    if (active() && media != m_sessionUrl)
        stopSession(currentPosition(), kTnpRequestTimeoutMs, false);
    if (!m_handedOutUrl.isEmpty() && m_handedOutUrl == media) {
        m_sessionHost = m_requestHost;
        m_sessionPlayId = m_requestPlayId;
        m_sessionUrl = m_handedOutUrl;
        m_sessionMasterPath = m_handedOutMasterPath;
        m_lastPosition = m_pendingStart;
        m_sessionDuration = m_requestDuration;
        m_handedOutUrl.clear();
        m_positionTimer.start();
        qInfo() << "RemotePlayback: session ACTIVE playId=" << m_sessionPlayId
                << "— PLAY_POS timer started";
        emit activeChanged();
    }
}

void RemotePlayback::onWriteTimer()
{
    if (!active())
        return;
    m_lastPosition = int(tnpPositionSeconds(m_player->time()));
    if (m_positionWatcher.isRunning() || !refusal(m_sessionHost).isEmpty())
        return;
    const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    m_positionWatcher.setFuture(QtConcurrent::run(sendPosition, m_sessionHost, requesterId,
                                                  m_sessionPlayId, quint32(m_lastPosition)));
}

void RemotePlayback::onPlaybackEnded()
{
    if (!active())
        return;
    m_lastPosition = currentPosition();
    const bool atEnd = m_sessionDuration > 0 && m_lastPosition >= m_sessionDuration - 10;
    qInfo().noquote() << "RemotePlayback: playbackEnded at pos=" << m_lastPosition << "s of"
                      << m_sessionDuration
                      << (atEnd ? "s — at the end, resetting position to 0"
                                : "s — not at the end, preserving position");
    const QString host = m_sessionHost;
    const int lostAt = m_lastPosition;
    const bool cutShort = !atEnd && m_sessionDuration > 0;
    stopSession(atEnd ? 0 : m_lastPosition, kTnpRequestTimeoutMs, atEnd);
    // Well before the recording's length the device stopped serving the stream (its connection
    // gone, an HTTP error, a stream cut short); the position stays for a resume.
    if (cutShort) {
        qInfo().noquote() << "RemotePlayback: the stream from" << host << "ended at" << lostAt
                          << "s, before the recording's end";
        emit error(lostConnectionText(host, lostAt));
    }
}

// The player gave up on the stream (the device refused it, or an HTTP error or a lost connection
// ended it in an error rather than an end). The device is told the stream stopped, with the
// position kept for a resume.
void RemotePlayback::onPlaybackFailed(const QUrl &url)
{
    if (!active() || url != m_sessionUrl)
        return;
    const QString host = m_sessionHost;
    const int lostAt = currentPosition();
    qInfo().noquote() << "RemotePlayback: the player failed on the stream from" << host << "at"
                      << lostAt << "s";
    stopSession(lostAt, kTnpRequestTimeoutMs, false);
    if (lostAt > 0) {
        emit error(lostConnectionText(host, lostAt));
    } else {
        emit error(tr("Ombrel couldn't play the recording from %1. Check that it is switched on "
                      "and on this network, then try again.")
                           .arg(deviceName(host)));
    }
}

QString RemotePlayback::lostConnectionText(const QString &host, int seconds) const
{
    return tr("Lost the connection to %1 at %2. Play it again to go on from there.")
            .arg(deviceName(host),
                 QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

bool RemotePlayback::isStreamMedia(const QUrl &url) const
{
    return !url.isEmpty()
            && (url == m_sessionUrl || url == m_handedOutUrl || url == m_lastSessionUrl);
}

QString RemotePlayback::deviceName(const QString &host) const
{
    const QString name = m_deviceNames ? m_deviceNames(host) : QString();
    return name.isEmpty() ? host : name;
}

void RemotePlayback::stopSession(int finalPos, int timeoutMs, bool played)
{
    if (!active())
        return;
    if (refusal(m_sessionHost).isEmpty()) {
        qInfo() << "RemotePlayback: DVR_STOP playId=" << m_sessionPlayId << "finalPos=" << finalPos
                << "s";
        emit positionPersisted(m_sessionHost, m_sessionPlayId, finalPos, played);
        const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
        m_stopWatcher.setFuture(QtConcurrent::run(sendStop, m_sessionHost, requesterId,
                                                  m_sessionPlayId, quint32(qMax(finalPos, 0)),
                                                  timeoutMs));
    } else {
        // The final position would land on whatever the id names on the list's device now.
        qInfo() << "RemotePlayback: session playId=" << m_sessionPlayId
                << "ends without a position: its list is unconfirmed";
    }
    m_positionTimer.stop();
    clearSession();
    emit activeChanged();
}

int RemotePlayback::currentPosition() const
{
    // Opening new media resets the player's time before its media changes: a time of 0 says
    // nothing about where the session stood.
    if (m_player && m_player->time() > 0)
        return int(tnpPositionSeconds(m_player->time()));
    return m_lastPosition;
}

void RemotePlayback::clearSession()
{
    // The stream's local master is read when the player opens it; once the stream has ended
    // nothing reads it again.
    if (!m_sessionMasterPath.isEmpty())
        QFile::remove(m_sessionMasterPath);
    m_sessionMasterPath.clear();
    m_sessionPlayId = 0;
    m_lastSessionUrl = m_sessionUrl;
    m_sessionUrl.clear();
    m_sessionHost.clear();
}
