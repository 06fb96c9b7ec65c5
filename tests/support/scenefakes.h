#pragma once

// A stand-in with the real QML-facing names of the streaming session, for tests that set its
// state themselves instead of streaming from a device. It records the calls the scene makes in
// `calls` ("name(arg, ...)"); a test raises its signals directly from QML (a signal of a QObject
// is callable there) and sets the session with setSession.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class FakeCallLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    using QObject::QObject;
    QStringList calls() const { return m_calls; }
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void callsChanged();

protected:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }

private:
    QStringList m_calls;
};

class FakeRemotePlayback : public FakeCallLog
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(uint activePlayId READ activePlayId NOTIFY activeChanged)
    Q_PROPERTY(QString activeHost READ activeHost NOTIFY activeChanged)

public:
    using FakeCallLog::FakeCallLog;
    bool active() const { return m_playId != 0; }
    uint activePlayId() const { return m_playId; }
    QString activeHost() const { return m_host; }

    // Test control: a session with host and playId is active; playId 0 ends it.
    Q_INVOKABLE void setSession(const QString &host, uint playId)
    {
        m_host = playId ? host : QString();
        m_playId = playId;
        emit activeChanged();
    }

    Q_INVOKABLE void play(const QString &host, uint playId, uint instance, int savedPos,
                          int durationSecs, const QString &name, const QString &title)
    {
        record(QStringLiteral("play(%1, %2, %3, %4, %5, %6, %7)")
                   .arg(host).arg(playId).arg(instance).arg(savedPos).arg(durationSecs)
                   .arg(name, title));
    }
    Q_INVOKABLE void confirmResume() { record(QStringLiteral("confirmResume()")); }
    Q_INVOKABLE void startOver() { record(QStringLiteral("startOver()")); }
    Q_INVOKABLE void cancelResume() { record(QStringLiteral("cancelResume()")); }

signals:
    void activeChanged();
    void resumeRequested(const QString &name, const QString &title, int savedSeconds);
    void playReady(const QUrl &url, int startSeconds);
    void error(const QString &message);
    void positionPersisted(const QString &host, uint playId, int pos, bool played);

private:
    QString m_host;
    uint m_playId = 0;
};
