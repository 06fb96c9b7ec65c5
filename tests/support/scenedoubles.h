#pragma once

// The scene tests' stand-ins for the program's objects, where a test must set what the real one
// only reports or record what the scene asks of it. Each keeps the real class's QML names and
// signatures (tst_scenedoubles compares them); members the real class lacks are test controls.
// A stand-in whose class is a service's own base (JobRunner, ActivityModel) subclasses it.

#include "activitymodel.h"
#include "jobrunner.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWindow>

#include <functional>

// Records the calls a scene makes on a stand-in as "name(arg, ...)" in `calls`.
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
    // Each call as it is recorded, for a log shared by several stand-ins.
    void called(const QString &call);

protected:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
        emit called(call);
    }

private:
    QStringList m_calls;
};

// The streaming session (RemotePlayback), for tests that set its state themselves instead of
// streaming from a device; a test raises its signals directly from QML (a QObject's signal is
// callable there).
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

    // Test controls: a session with host and playId is active; playId 0 ends it. reset() ends it
    // and forgets the calls.
    Q_INVOKABLE void setSession(const QString &host, uint playId)
    {
        m_host = playId ? host : QString();
        m_playId = playId;
        emit activeChanged();
    }

    Q_INVOKABLE void reset()
    {
        setSession(QString(), 0);
        m_stream.clear();
        clearCalls();
    }

    Q_INVOKABLE void play(const QString &host, uint playId, uint instance, int savedPos,
                          int durationSecs, const QString &name, const QString &title)
    {
        record(QStringLiteral("play(%1, %2, %3, %4, %5, %6, %7)")
                       .arg(host)
                       .arg(playId)
                       .arg(instance)
                       .arg(savedPos)
                       .arg(durationSecs)
                       .arg(name, title));
    }
    Q_INVOKABLE void confirmResume() { record(QStringLiteral("confirmResume()")); }
    Q_INVOKABLE void startOver() { record(QStringLiteral("startOver()")); }
    Q_INVOKABLE void cancelResume() { record(QStringLiteral("cancelResume()")); }
    // The stream a test says the session plays; its failure is the session's to tell.
    Q_INVOKABLE void setStreamMedia(const QUrl &url) { m_stream = url; }
    Q_INVOKABLE bool isStreamMedia(const QUrl &url) const
    {
        return !url.isEmpty() && url == m_stream;
    }

signals:
    void activeChanged();
    void resumeRequested(const QString &name, const QString &title, int savedSeconds);
    void playReady(const QUrl &url, int startSeconds);
    void error(const QString &message);
    void positionPersisted(const QString &host, uint playId, int pos, bool played);

private:
    QString m_host;
    uint m_playId = 0;
    QUrl m_stream;
};

// The player's QML names (VlcPlayer), for scenes that need a time, a length or track lists, which
// a player without media cannot give; the read-only ones are set by the tests through set().
class ScriptedPlayer : public FakeCallLog
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(qlonglong time READ time NOTIFY timeChanged)
    Q_PROPERTY(qlonglong length READ length NOTIFY lengthChanged)
    Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY audioTracksChanged)
    Q_PROPERTY(int currentAudioTrack READ currentAudioTrack WRITE setCurrentAudioTrack NOTIFY
                       currentAudioTrackChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY subtitleTracksChanged)
    Q_PROPERTY(int currentSubtitleTrack READ currentSubtitleTrack WRITE setCurrentSubtitleTrack
                       NOTIFY currentSubtitleTrackChanged)
    Q_PROPERTY(QUrl currentMedia READ currentMedia NOTIFY currentMediaChanged)
    Q_PROPERTY(int aspectMode READ aspectMode WRITE setAspectMode NOTIFY aspectModeChanged)
    Q_PROPERTY(QVariantList aspectModes READ aspectModes CONSTANT)

public:
    explicit ScriptedPlayer(const QVariantList &aspectModes = {})
        : m_aspectModes(aspectModes)
    { }

    bool playing() const { return m_playing; }
    int volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    double position() const { return m_position; }
    qlonglong time() const { return m_time; }
    qlonglong length() const { return m_length; }
    QVariantList audioTracks() const { return m_audioTracks; }
    int currentAudioTrack() const { return m_audioTrack; }
    QVariantList subtitleTracks() const { return m_subtitleTracks; }
    int currentSubtitleTrack() const { return m_subtitleTrack; }
    QUrl currentMedia() const { return m_media; }
    int aspectMode() const { return m_aspectMode; }
    QVariantList aspectModes() const { return m_aspectModes; }

    void setVolume(int v)
    {
        record(QStringLiteral("volume=%1").arg(v));
        if (v != m_volume) {
            m_volume = v;
            emit volumeChanged();
        }
    }
    void setMuted(bool m)
    {
        record(QStringLiteral("muted=%1").arg(m ? "true" : "false"));
        if (m != m_muted) {
            m_muted = m;
            emit mutedChanged();
        }
    }
    void setCurrentAudioTrack(int id)
    {
        record(QStringLiteral("currentAudioTrack=%1").arg(id));
        if (id != m_audioTrack) {
            m_audioTrack = id;
            emit currentAudioTrackChanged();
        }
    }
    void setCurrentSubtitleTrack(int id)
    {
        record(QStringLiteral("currentSubtitleTrack=%1").arg(id));
        if (id != m_subtitleTrack) {
            m_subtitleTrack = id;
            emit currentSubtitleTrackChanged();
        }
    }
    void setAspectMode(int mode)
    {
        record(QStringLiteral("aspectMode=%1").arg(mode));
        if (mode != m_aspectMode) {
            m_aspectMode = mode;
            emit aspectModeChanged();
        }
    }

    Q_INVOKABLE void toggle() { record(QStringLiteral("toggle()")); }
    // Unloads what is loaded, as the real player's stop does.
    Q_INVOKABLE void stop()
    {
        record(QStringLiteral("stop()"));
        if (!m_media.isEmpty()) {
            m_media = QUrl();
            emit currentMediaChanged();
        }
    }
    Q_INVOKABLE void seek(double pos) { record(QStringLiteral("seek(%1)").arg(pos, 0, 'f', 4)); }

    // Test control: what the real player would report, without recording a call.
    Q_INVOKABLE void set(const QString &name, const QVariant &value)
    {
        if (name == QLatin1String("playing")) {
            m_playing = value.toBool();
            emit playingChanged();
        } else if (name == QLatin1String("position")) {
            m_position = value.toDouble();
            emit positionChanged();
        } else if (name == QLatin1String("time")) {
            m_time = value.toLongLong();
            emit timeChanged();
        } else if (name == QLatin1String("length")) {
            m_length = value.toLongLong();
            emit lengthChanged();
        } else if (name == QLatin1String("audioTracks")) {
            m_audioTracks = value.toList();
            emit audioTracksChanged();
        } else if (name == QLatin1String("subtitleTracks")) {
            m_subtitleTracks = value.toList();
            emit subtitleTracksChanged();
        } else if (name == QLatin1String("currentMedia")) {
            m_media = value.toUrl();
            emit currentMediaChanged();
        } else if (name == QLatin1String("volume")) {
            m_volume = value.toInt();
            emit volumeChanged();
        } else if (name == QLatin1String("muted")) {
            m_muted = value.toBool();
            emit mutedChanged();
        } else if (name == QLatin1String("currentAudioTrack")) {
            m_audioTrack = value.toInt();
            emit currentAudioTrackChanged();
        } else if (name == QLatin1String("currentSubtitleTrack")) {
            m_subtitleTrack = value.toInt();
            emit currentSubtitleTrackChanged();
        } else if (name == QLatin1String("aspectMode")) {
            m_aspectMode = value.toInt();
            emit aspectModeChanged();
        } else {
            qFatal("ScriptedPlayer: no property %s", qPrintable(name));
        }
    }

signals:
    void playingChanged();
    void volumeChanged();
    void mutedChanged();
    void positionChanged();
    void timeChanged();
    void lengthChanged();
    void audioTracksChanged();
    void currentAudioTrackChanged();
    void subtitleTracksChanged();
    void currentSubtitleTrackChanged();
    void currentMediaChanged();
    void aspectModeChanged();
    void playbackEnded();

private:
    bool m_playing = false;
    int m_volume = 100;
    bool m_muted = false;
    double m_position = 0;
    qlonglong m_time = -1;
    qlonglong m_length = -1;
    QVariantList m_audioTracks;
    int m_audioTrack = -1;
    QVariantList m_subtitleTracks;
    int m_subtitleTrack = -1;
    QUrl m_media;
    int m_aspectMode = 0;
    QVariantList m_aspectModes;
};

// The main window's scene-facing members. Every call is recorded as "name(argument)" in calls;
// toggleCalls counts requestToggleLibrary, shown lists the paths given to showInFolder.
class SceneWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool modalOpen READ modalOpen WRITE setModalOpen NOTIFY modalOpenChanged)
    Q_PROPERTY(bool textInputFocused READ textInputFocused WRITE setTextInputFocused NOTIFY
                       textInputFocusedChanged)
    Q_PROPERTY(bool remoteAvailable READ remoteAvailable CONSTANT)
    Q_PROPERTY(QString trashName READ trashName CONSTANT)
    Q_PROPERTY(QWindow *topWindow READ topWindow NOTIFY topWindowChanged)
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
    Q_PROPERTY(int toggleCalls READ toggleCalls NOTIFY callsChanged)
    Q_PROPERTY(QStringList shown READ shown NOTIFY callsChanged)

public:
    bool modalOpen() const { return m_modalOpen; }
    void setModalOpen(bool open)
    {
        if (open == m_modalOpen)
            return;
        m_modalOpen = open;
        emit modalOpenChanged(open);
    }
    bool textInputFocused() const { return m_textInputFocused; }
    void setTextInputFocused(bool focused)
    {
        if (focused == m_textInputFocused)
            return;
        m_textInputFocused = focused;
        emit textInputFocusedChanged(focused);
    }
    bool remoteAvailable() const { return true; }
    QString trashName() const { return QStringLiteral("Trash"); }
    QWindow *topWindow() const { return nullptr; }
    QStringList calls() const { return m_calls; }
    int toggleCalls() const { return m_toggleCalls; }
    QStringList shown() const { return m_shown; }

    Q_INVOKABLE void launchRemote(const QString &requested)
    {
        record(QStringLiteral("launchRemote(%1)").arg(requested));
    }
    Q_INVOKABLE void requestToggleLibrary()
    {
        ++m_toggleCalls;
        record(QStringLiteral("requestToggleLibrary()"));
    }
    Q_INVOKABLE void openUserGuide() { record(QStringLiteral("openUserGuide()")); }
    Q_INVOKABLE void showInFolder(const QString &path)
    {
        m_shown << path;
        record(QStringLiteral("showInFolder(%1)").arg(path));
    }

    // Test controls: forget every call.
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        m_shown.clear();
        m_toggleCalls = 0;
        emit callsChanged();
    }
    Q_INVOKABLE void clear() { clearCalls(); }

signals:
    void modalOpenChanged(bool open);
    void textInputFocusedChanged(bool focused);
    void topWindowChanged();
    void callsChanged();

private:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }

    bool m_modalOpen = false;
    bool m_textInputFocused = false;
    int m_toggleCalls = 0;
    QStringList m_calls;
    QStringList m_shown;
};

// The local recording's play request (RecordingState), recorded.
class FakeRecordingState : public FakeCallLog
{
    Q_OBJECT

public:
    using FakeCallLog::FakeCallLog;
    Q_INVOKABLE void play(const QUrl &masterUrl, const QString &subdirPath)
    {
        record(QStringLiteral("play(%1, %2)").arg(masterUrl.toString(), subdirPath));
    }
};

// One log of what several stand-ins are asked, in order ("bridge.stop()", "deleted ...").
class CallLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY changed)

public:
    QStringList calls() const { return m_calls; }
    void add(const QString &call)
    {
        m_calls << call;
        emit changed();
    }
    Q_INVOKABLE void clear()
    {
        m_calls.clear();
        emit changed();
    }

signals:
    void changed();

private:
    QStringList m_calls;
};

// The services' job queue with hand-driven jobs: accept() queues or starts one, setProgress()
// and finish() move the running one on. cancel() is only recorded: a running job ends when the
// test finishes it, as a worker's end is reported later.
class ScriptedJobs : public JobRunner
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    QStringList calls() const { return m_calls; }

    // place: the device's name of a download, the export folder of an export.
    Q_INVOKABLE void accept(const QString &key, const QString &title, const QString &place)
    {
        if (runsOrWaits(key))
            return;
        emit jobAccepted(key, title, place);
        startOrEnqueue(key,
                       QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("place"), place}});
    }
    Q_INVOKABLE void setProgress(int value) { setProgressValue(value); }
    Q_INVOKABLE void finish(int outcome, const QString &detail) { endActive(outcome, detail); }
    void cancel() override { record(QStringLiteral("cancel()")); }

    // Ends every job, the waiting ones first, and forgets the calls.
    Q_INVOKABLE void reset()
    {
        for (const QString &key : queue())
            cancelQueued(key);
        if (active())
            endActive(Cancelled, QString());
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void callsChanged();
    // For the activity list, which start-up feeds from the real services' own signals.
    void jobAccepted(const QString &key, const QString &title, const QString &place);
    void jobBegan(const QString &key, const QString &place);

protected:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }

    bool startJob(const QVariant &job) override
    {
        const QVariantMap m = job.toMap();
        enterActive(m.value(QStringLiteral("key")).toString());
        emit jobBegan(m.value(QStringLiteral("key")).toString(),
                      m.value(QStringLiteral("place")).toString());
        return true;
    }

private:
    QStringList m_calls;
};

class ScriptedDownloads : public ScriptedJobs
{
    Q_OBJECT
    Q_PROPERTY(QString activeBasename READ activeBasename NOTIFY activeChanged)

public:
    QString activeBasename() const { return activeKey(); }
};

class ScriptedExports : public ScriptedJobs
{
    Q_OBJECT
    Q_PROPERTY(QString activePath READ activePath NOTIFY activeChanged)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    QString activePath() const { return activeKey(); }
    bool available() const { return m_available; }
    // Test control: whether ffmpeg is there. The real service finds that out once, so what
    // the scene reads it for must be made after this is set.
    Q_INVOKABLE void setAvailable(bool available) { m_available = available; }
    // Ends every job and forgets the calls; ffmpeg is there again.
    Q_INVOKABLE void reset()
    {
        ScriptedJobs::reset();
        m_available = true;
    }

    Q_INVOKABLE void transcode(const QString &recordingDir, const QString &name, int durationSeconds)
    {
        record(QStringLiteral("transcode(%1, %2, %3)").arg(recordingDir, name).arg(durationSeconds));
        accept(recordingDir, name, QStringLiteral("/exports"));
    }

private:
    bool m_available = true;
};

// The real activity model; the job ids that the drawer asks to cancel are recorded as well.
class RecordedActivity : public ActivityModel
{
    Q_OBJECT
    Q_PROPERTY(QVariantList cancelled READ cancelled NOTIFY cancelledChanged)

public:
    RecordedActivity()
        : ActivityModel(nullptr, nullptr)
    { }
    QVariantList cancelled() const { return m_cancelled; }

    Q_INVOKABLE void cancel(int jobId)
    {
        m_cancelled << jobId;
        emit cancelledChanged();
        ActivityModel::cancel(jobId);
    }
    Q_INVOKABLE void forgetCancels()
    {
        m_cancelled.clear();
        emit cancelledChanged();
    }

signals:
    void cancelledChanged();

private:
    QVariantList m_cancelled;
};

// The device recordings model's host, for scenes that only read which box the rows come from.
class BoxHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host NOTIFY hostChanged)

public:
    QString host() const { return m_host; }
    Q_INVOKABLE void setHost(const QString &host)
    {
        if (host == m_host)
            return;
        m_host = host;
        emit hostChanged();
    }

signals:
    void hostChanged();

private:
    QString m_host = QStringLiteral("127.0.16.5");
};

// The source manager's markSeen, recorded and handed on.
class SeenRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    // marked: called with each markSeen's host and play ids.
    explicit SeenRecorder(std::function<void(const QString &, const QVariantList &)> marked)
        : m_marked(std::move(marked))
    { }

    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE void markSeen(const QString &host, const QVariantList &playIds)
    {
        m_calls << QVariant(
                QVariantMap{{QStringLiteral("host"), host}, {QStringLiteral("ids"), playIds}});
        emit callsChanged();
        if (m_marked)
            m_marked(host, playIds);
    }
    Q_INVOKABLE void clear()
    {
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void callsChanged();

private:
    std::function<void(const QString &, const QVariantList &)> m_marked;
    QVariantList m_calls;
};
