// Qt Quick tests of the player's controls, side panel and popups, the toast and the shared
// buttons, over the real QML module and the core objects as start-up makes them. The player
// is a scriptable stand-in with the real player's QML names, because a player without media
// cannot be given a time, a length or track lists; it records every call the scene makes.
#include "qmlwarnings.h"
#include "scenefixture.h"
#include "sceneobjects.h"
#include "scenetest.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Fixture : public SceneFixture
{
    Q_OBJECT

public:
    explicit Fixture(MainWindow *window)
        : m_window(window)
    { }

    // Puts the real main window into full screen or back, as the window's own action does.
    Q_INVOKABLE void setFullScreen(bool on)
    {
        if (on)
            m_window->showFullScreen();
        else
            m_window->showNormal();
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

    // The program's own shutdown, before the engine and the scene go.
    void cleanupTestCase() { m_objects->stopPlayback(); }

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
