/*
 * Runs one streaming session at a time against a device, from the start request to the final
 * position. A start runs on the thread pool and yields a URL, which is handed out and becomes a
 * session only when the player reports exactly that URL as its media. From then on a timer reports
 * the position, until the media changes, playback ends, another start replaces the session or the
 * object is destroyed. A nonzero session play id is what marks a session as active. The host's
 * list is checked again before each start, report and regular stop, since it can become
 * unconfirmed in between.
 */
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
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

constexpr int kPositionIntervalMs = 3000;
constexpr int kMasterFetchTimeoutMs = 5000;

// Only the device's web server may be named as the stream: a reply naming a local file or
// another scheme is treated as naming none.
bool isStreamUrl(const QString &text)
{
    // Validity alone is not enough: "/tmp/a.m3u8" parses as a valid URL but has neither scheme nor
    // host.
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A payload that is no JSON object, or whose "url" is missing or not a string, gives an empty
// string, which isStreamUrl turns down.
QString playbackUrlOf(const QByteArray &payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (!doc.isObject())
        return QString();
    return doc.object().value(QStringLiteral("url")).toString();
}

// Runs on a pool thread during normal use and directly on the destructor's thread at exit, which
// is why the caller chooses the timeout. The reply is not looked at.
void sendStop(const QString &host, const QByteArray &requesterId, quint32 playId,
              quint32 finalPos, int timeoutMs)
{
    TnpCall call = tnpDvrStopCall(requesterId, playId, finalPos);
    call.timeoutMs = timeoutMs;
    tnpSend(host, call);
}

void sendPosition(const QString &host, const QByteArray &requesterId, quint32 playId,
                  quint32 position)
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
    // Direct connections run each slot inside the emission, so the player's time and media are
    // read as they are at that moment. The watcher emits from its own thread's event loop, so its
    // slot does not run on a pool thread.
    connect(&m_positionTimer, &QTimer::timeout, this, &RemotePlayback::onWriteTimer,
            Qt::DirectConnection);
    connect(&m_startWatcher, &QFutureWatcherBase::finished, this,
            &RemotePlayback::onStartFinished, Qt::DirectConnection);
    if (m_player) {
        connect(m_player, &VlcPlayer::playbackEnded, this, &RemotePlayback::onPlaybackEnded,
                Qt::DirectConnection);
        connect(m_player, &VlcPlayer::currentMediaChanged, this,
                &RemotePlayback::onCurrentMediaChanged, Qt::DirectConnection);
    }
}

// Ends the active session first, then settles a start that is still under way, then waits for the
// remaining reports and stops, and deletes the playlist copy last.
RemotePlayback::~RemotePlayback()
{
    if (active())
        stopSession(currentPosition(), kTnpStopAtShutdownTimeoutMs, false);
    // With the slot disconnected, a start that finishes now is no longer delivered, so its result
    // is picked up by hand below.
    m_startWatcher.disconnect(this);
    m_startWatcher.waitForFinished();
    // A session the device started but nobody will play (its start was still under way, or the
    // player never showed the stream handed out) gets the same short exit stop.
    bool unplayed = !m_handedOutUrl.isEmpty();
    // The flag singles out a result that onStartFinished has not taken; one already taken is
    // covered by the handed-out URL. The count guards result(), which needs a result to exist.
    if (m_startInFlight && m_startWatcher.future().resultCount() > 0) {
        const StartResult result = m_startWatcher.result();
        unplayed = result.ok;
        // Starting the same play id again writes to the same path; that file is left to the
        // removal at the end.
        if (!result.tempMasterPath.isEmpty() && result.tempMasterPath != m_tempMasterPath)
            QFile::remove(result.tempMasterPath);
    }
    if (unplayed) {
        qInfo() << "RemotePlayback: DVR_STOP playId=" << m_requestPlayId
                << "of a stream that was never shown";
        // The final position is the one the stream was to start from, so a resume at 600 that was
        // never shown leaves 600 on the device.
        sendStop(m_requestHost, m_identity ? m_identity->requesterId() : QByteArray(),
                 m_requestPlayId, quint32(qMax(0, m_pendingStart)), kTnpStopAtShutdownTimeoutMs);
    }
    // The watchers do not wait for their tasks by themselves when destroyed.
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
    // The request is stored before the question is asked, because confirmResume and startOver take
    // no arguments and start whatever is stored here.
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

// Asking the question started nothing and stopped nothing: a session already active simply goes
// on.
void RemotePlayback::cancelResume() {}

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
    // A stream handed out earlier but not yet shown can no longer become a session.
    m_handedOutUrl.clear();

    QString oldHost;
    quint32 oldPlayId = 0;
    int oldPosition = 0;
    // The old session ends locally at once, but its stop request is left to doStart, which sends
    // it ahead of the new start. As the session is cleared here, the media change that follows
    // finds none active and sends no second stop. The position has to be read before the clearing.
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
            // Play id 0 tells doStart that there is no old session to stop.
            oldPlayId = 0;
        }
    }

    const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    // Set before the task exists, so the destructor can recognise a result nobody has taken.
    m_startInFlight = true;
    m_startWatcher.setFuture(QtConcurrent::run(&RemotePlayback::doStart, m_requestHost,
                                               requesterId, m_requestPlayId, m_requestInstance,
                                               startSeconds, oldHost, oldPlayId, oldPosition));
}

// Works on a pool thread with its arguments alone and touches no member. An unsuccessful start
// returns ok = false with a message; a successful one returns either the local playlist copy or
// the device's URL.
RemotePlayback::StartResult RemotePlayback::doStart(const QString &host,
                                                    const QByteArray &requesterId, quint32 playId,
                                                    quint32 instance, int startSeconds,
                                                    const QString &oldHost, quint32 oldPlayId,
                                                    int oldPosition)
{
    StartResult result;
    if (oldPlayId != 0) {
        qInfo() << "RemotePlayback: doStart pre-stop old session playId=" << oldPlayId
                << "pos=" << oldPosition;
        // The position is raised to 0 before the cast, since -1 as quint32 would be 4294967295.
        sendStop(oldHost, requesterId, oldPlayId, quint32(qMax(oldPosition, 0)),
                 kTnpRequestTimeoutMs);
    }

    const TnpReply reply = tnpSend(host, tnpDvrStartCall(requesterId, playId, instance));
    if (!reply.error.isEmpty()) {
        qWarning().noquote() << "RemotePlayback: doStart transport error:" << reply.error;
        result.error = reply.error;
        return result;
    }
    // The request got through, but the device can still turn it down; its own code is then
    // translated into the message.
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

    // From here the start counts as successful with the device's URL, so the fallbacks below can
    // return the result as it stands.
    result.ok = true;
    result.url = deviceUrl;
    // Three outcomes follow: a refused playlist ends the session, a failed fetch or rewrite plays
    // the device's URL, and a good one is written to a file that replaces that URL.
    const HlsMasterResult master = fetchHlsMaster(QUrl(deviceUrl), kMasterFetchTimeoutMs);
    if (master.refused) {
        // Played directly, the device's own URL would hand the player what the rewrite refused.
        qWarning().noquote() << "RemotePlayback: HLS master refused (" + master.error
                                        + "); ending the device's session";
        // The device has already started this session, so it is told to stop, at the requested
        // start position so that the resume point survives.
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
    // The path is kept beside the URL because it is what gets deleted later; it stays empty when
    // the device's URL is played.
    result.tempMasterPath = path;
    result.url = QUrl::fromLocalFile(path).toString();
    return result;
}

// The name depends on the play id alone: id 7 always gives "Ombrel_master_7.m3u8", so a restart
// replaces its own file. Code that deletes an older copy must therefore compare the paths first.
QString RemotePlayback::writeTempMaster(quint32 playId, const QString &text)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty())
        return QString();
    const QString path =
            QDir(folder).filePath(QStringLiteral("Ombrel_master_%1.m3u8").arg(playId));
    // Written beside and renamed over the fixed name, so that whatever already stands at that
    // name in a shared temporary folder is replaced, never written through.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    // A failed write above shows up here: QSaveFile remembers the error and commit returns false,
    // leaving the file at the final name as it was.
    if (!file.commit())
        return QString();
    return path;
}

void RemotePlayback::onStartFinished()
{
    // Cleared on failure too, so the destructor does not handle this result a second time.
    m_startInFlight = false;
    const StartResult result = m_startWatcher.result();
    if (!result.ok) {
        qWarning().noquote() << "RemotePlayback: DVR_START failed:" << result.error;
        emit error(result.error);
        return;
    }
    // With an equal path the file is the one just written and must stay. A failed start returns
    // before this point and leaves the former copy alone.
    if (!m_tempMasterPath.isEmpty() && m_tempMasterPath != result.tempMasterPath)
        QFile::remove(m_tempMasterPath);
    m_tempMasterPath = result.tempMasterPath;
    m_handedOutUrl = QUrl(result.url);
    qInfo() << "RemotePlayback: DVR_START ok, playId=" << m_requestPlayId
            << "startPos=" << m_pendingStart;
    // The handed-out URL is set before this signal, because a receiver may open it immediately and
    // onCurrentMediaChanged then compares against it within the same call.
    emit playReady(m_handedOutUrl, m_pendingStart);
}

// Leaves the old session before taking up the new one: stopSession still needs the old id, host
// and last position, which the second step overwrites.
void RemotePlayback::onCurrentMediaChanged()
{
    const QUrl media = m_player->currentMedia();
    if (active() && media != m_sessionUrl)
        stopSession(currentPosition(), kTnpRequestTimeoutMs, false);
    // Other media, such as a local file, does not match and starts no session.
    if (!m_handedOutUrl.isEmpty() && m_handedOutUrl == media) {
        m_sessionHost = m_requestHost;
        m_sessionPlayId = m_requestPlayId;
        m_sessionUrl = m_handedOutUrl;
        // Until the player reports a time, this is the session's position: a resume at 600 that is
        // stopped immediately reports 600, not 0.
        m_lastPosition = m_pendingStart;
        m_sessionDuration = m_requestDuration;
        // Marks the stream as shown, so the destructor does not stop it as unplayed and a later
        // media change cannot take it up again.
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
    // Recorded on each tick even when nothing is sent, since currentPosition falls back on it once
    // the player's time is 0.
    m_lastPosition = int(tnpPositionSeconds(m_player->time()));
    // A tick is skipped while the previous report is still running, so a slow device does not pile
    // up tasks; the next tick sends a newer position anyway.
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
    // The last ten seconds count as the end: of 3600 s, 3590 resets the position to 0 and 3589 is
    // kept. An unknown duration of 0 never counts as the end.
    const bool atEnd = m_sessionDuration > 0 && m_lastPosition >= m_sessionDuration - 10;
    qInfo().noquote() << "RemotePlayback: playbackEnded at pos=" << m_lastPosition << "s of"
                      << m_sessionDuration
                      << (atEnd ? "s — at the end, resetting position to 0"
                                : "s — not at the end, preserving position");
    stopSession(atEnd ? 0 : m_lastPosition, kTnpRequestTimeoutMs, atEnd);
}

// Ends the session locally in either case, but announces and sends the final position only while
// the host's list is confirmed. The task gets copies of the host and id, so clearing them
// afterwards does not affect it.
void RemotePlayback::stopSession(int finalPos, int timeoutMs, bool played)
{
    if (!active())
        return;
    if (refusal(m_sessionHost).isEmpty()) {
        qInfo() << "RemotePlayback: DVR_STOP playId=" << m_sessionPlayId << "finalPos="
                << finalPos << "s";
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
    // Cleared before the signal, so that listeners reading the active properties already see no
    // session.
    clearSession();
    emit activeChanged();
}

// With the last position at 1234, a player time of 0 gives 1234, while a running player's own time
// takes precedence.
int RemotePlayback::currentPosition() const
{
    // Opening new media resets the player's time before its media changes: a time of 0 says
    // nothing about where the session stood.
    if (m_player && m_player->time() > 0)
        return int(tnpPositionSeconds(m_player->time()));
    return m_lastPosition;
}

// The zero id is what makes active() false. The last position and duration stay behind and are
// overwritten when the next session begins.
void RemotePlayback::clearSession()
{
    m_sessionPlayId = 0;
    m_sessionUrl.clear();
    m_sessionHost.clear();
}
