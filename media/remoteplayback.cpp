#include "remoteplayback.h"

#include "deviceidentity.h"
#include "vlcplayer.h"

RemotePlayback::RemotePlayback(VlcPlayer *player, DeviceIdentity *identity, QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_identity(identity)
{
    m_positionTimer.setInterval(3000);
}

RemotePlayback::~RemotePlayback() = default;

void RemotePlayback::play(const QString &, uint, uint, int, int, const QString &, const QString &)
{
}

void RemotePlayback::confirmResume() {}
void RemotePlayback::startOver() {}
void RemotePlayback::cancelResume() {}

QFuture<void> RemotePlayback::lastStopRequest() const
{
    return m_stopWatcher.future();
}

QString RemotePlayback::writeTempMaster(quint32, const QString &)
{
    return QString();
}

void RemotePlayback::onStartFinished() {}
void RemotePlayback::onWriteTimer() {}
void RemotePlayback::onPlaybackEnded() {}
void RemotePlayback::onCurrentMediaChanged() {}
void RemotePlayback::startSession(int) {}
void RemotePlayback::stopSession(int, int, bool) {}
void RemotePlayback::clearSession() {}

RemotePlayback::StartResult RemotePlayback::doStart(const QString &, const QByteArray &, quint32,
                                                    quint32, const QString &, quint32, int)
{
    return StartResult();
}
