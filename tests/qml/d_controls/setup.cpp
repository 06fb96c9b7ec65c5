// Qt Quick tests of the player's controls, side panel and popups, the toast and the shared
// buttons, over the real QML module and the core objects as start-up makes them. The player
// is a scriptable stand-in with the real player's QML names, because a player without media
// cannot be given a time, a length or track lists; it records every call the scene makes.
#include "qmlwarnings.h"
#include "scenetest.h"
#include "sceneobjects.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// The player's QML names (VlcPlayer); the read-only ones are set by the tests through set().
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
    Q_PROPERTY(int currentAudioTrack READ currentAudioTrack WRITE setCurrentAudioTrack
               NOTIFY currentAudioTrackChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY subtitleTracksChanged)
    Q_PROPERTY(int currentSubtitleTrack READ currentSubtitleTrack WRITE setCurrentSubtitleTrack
               NOTIFY currentSubtitleTrackChanged)
    Q_PROPERTY(QUrl currentMedia READ currentMedia NOTIFY currentMediaChanged)
    Q_PROPERTY(int aspectMode READ aspectMode WRITE setAspectMode NOTIFY aspectModeChanged)
    Q_PROPERTY(QVariantList aspectModes READ aspectModes CONSTANT)

public:
    explicit ScriptedPlayer(const QVariantList &aspectModes) : m_aspectModes(aspectModes) {}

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

class Fixture : public QObject
{
    Q_OBJECT

public:
    explicit Fixture(MainWindow *window) : m_window(window) {}

    // Puts the real main window into full screen or back, as the window's own action does.
    Q_INVOKABLE void setFullScreen(bool on)
    {
        if (on)
            m_window->showFullScreen();
        else
            m_window->showNormal();
    }

    // Every warning logged since the last call.
    Q_INVOKABLE QStringList takeWarnings()
    {
        return QmlWarnings::take();
    }

private:
    MainWindow *m_window;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareSceneTestApplication();
        m_objects = std::make_unique<SceneObjects>(m_dir.path());
        // The real player's aspect modes, so the side panel lists what the program lists.
        m_player = std::make_unique<ScriptedPlayer>(m_objects->player.aspectModes());
        m_fixture = std::make_unique<Fixture>(&m_objects->window);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        // The module's directory file lies at qrc:/qml/Ombrel/qmldir; the test files live on disk.
        engine->addImportPath(QStringLiteral("qrc:/qml"));
        QQmlContext *context = engine->rootContext();
        m_objects->publish(context);
        m_objects->publishMenus(context);
        context->setContextProperty(QStringLiteral("bridge"), m_player.get());
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
        context->setContextProperty(QStringLiteral("resumeAnswers"), &m_resumeAnswers);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SceneObjects> m_objects;
    std::unique_ptr<ScriptedPlayer> m_player;
    std::unique_ptr<Fixture> m_fixture;
    // A resume question's target that records confirmResume, startOver and cancelResume.
    FakeRemotePlayback m_resumeAnswers;
};

// The main window is a widget, so the test runs under a QApplication, made before the test
// runner looks for an application object.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    // The offscreen platform reports no hover effects; the controls hover as on a desktop.
    qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qml_controls", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "setup.moc"
