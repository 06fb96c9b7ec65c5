#pragma once

// Stand-ins with the real QML-facing names for the playback, download, export and activity
// objects of the scene, for tests that load QML before (or without) those classes. Each records
// the calls the scene makes in `calls` ("name(arg, ...)"); a test raises their signals directly
// from QML (a signal of a QObject is callable there) and sets their state with the setters.

#include <QAbstractListModel>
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

class FakeRemoteDownload : public FakeCallLog
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString activeBasename READ activeBasename NOTIFY activeChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QStringList queue READ queue NOTIFY queueChanged)

public:
    using FakeCallLog::FakeCallLog;
    bool active() const { return false; }
    QString activeBasename() const { return {}; }
    int progress() const { return 0; }
    QStringList queue() const { return {}; }

    Q_INVOKABLE void download(const QString &host, const QString &basename, qlonglong numBytes,
                              const QString &name)
    {
        record(QStringLiteral("download(%1, %2, %3, %4)").arg(host, basename).arg(numBytes).arg(name));
    }
    Q_INVOKABLE void cancel() { record(QStringLiteral("cancel()")); }
    Q_INVOKABLE void cancelQueued(const QString &basename)
    {
        record(QStringLiteral("cancelQueued(%1)").arg(basename));
    }

signals:
    void activeChanged();
    void progressChanged();
    void queueChanged();
    void downloaded(const QString &path);
    void downloadedFrom(const QString &host, const QString &basename);
    void accepted(const QString &host, const QString &basename, const QString &name);
    void jobStarted(const QString &basename);
    void jobEnded(const QString &basename, int outcome, const QString &detail);
    void error(const QString &message);
};

class FakeTranscoder : public FakeCallLog
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString activePath READ activePath NOTIFY activeChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QStringList queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    using FakeCallLog::FakeCallLog;
    bool active() const { return false; }
    QString activePath() const { return {}; }
    int progress() const { return 0; }
    QStringList queue() const { return {}; }
    bool available() const { return true; }

    Q_INVOKABLE void transcode(const QString &recordingDir, const QString &name, int durationSeconds)
    {
        record(QStringLiteral("transcode(%1, %2, %3)").arg(recordingDir, name).arg(durationSeconds));
    }
    Q_INVOKABLE void cancel() { record(QStringLiteral("cancel()")); }
    Q_INVOKABLE void cancelQueued(const QString &recordingDir)
    {
        record(QStringLiteral("cancelQueued(%1)").arg(recordingDir));
    }

signals:
    void activeChanged();
    void progressChanged();
    void queueChanged();
    void accepted(const QString &recordingDir, const QString &name);
    void jobEnded(const QString &recordingDir, int outcome, const QString &detail);
    void started(const QString &recordingDir, const QString &name, const QString &destDir,
                 bool fellBack);
    void finishedOk(const QString &name, const QString &outPath);
    void error(const QString &message);
};

// An activity list without rows; the tests set its counts and its unseen outcome.
class FakeActivity : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY pendingChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
    Q_PROPERTY(int downloadsPending READ downloadsPending NOTIFY pendingChanged)
    Q_PROPERTY(int exportsPending READ exportsPending NOTIFY pendingChanged)
    Q_PROPERTY(bool hasFinished READ hasFinished NOTIFY pendingChanged)
    Q_PROPERTY(QString unseenOutcome READ unseenOutcome NOTIFY unseenOutcomeChanged)
    Q_PROPERTY(int markSeenCalls READ markSeenCalls NOTIFY markSeenCallsChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    int count() const { return 0; }
    int pendingCount() const { return m_downloads + m_exports; }
    int downloadsPending() const { return m_downloads; }
    int exportsPending() const { return m_exports; }
    bool hasFinished() const { return false; }
    QString unseenOutcome() const { return m_unseen; }
    int markSeenCalls() const { return m_markSeenCalls; }

    Q_INVOKABLE void setPending(int downloads, int exports)
    {
        m_downloads = downloads;
        m_exports = exports;
        emit pendingChanged();
    }
    Q_INVOKABLE void setUnseenOutcome(const QString &outcome)
    {
        if (outcome == m_unseen)
            return;
        m_unseen = outcome;
        emit unseenOutcomeChanged();
    }
    Q_INVOKABLE void resetCalls()
    {
        m_markSeenCalls = 0;
        emit markSeenCallsChanged();
    }

    Q_INVOKABLE void cancel(int) {}
    Q_INVOKABLE void clearFinished() {}
    Q_INVOKABLE void markSeen()
    {
        ++m_markSeenCalls;
        emit markSeenCallsChanged();
        setUnseenOutcome(QString());
    }

signals:
    void pendingChanged();
    void unseenOutcomeChanged();
    void markSeenCallsChanged();

private:
    int m_downloads = 0;
    int m_exports = 0;
    QString m_unseen;
    int m_markSeenCalls = 0;
};
