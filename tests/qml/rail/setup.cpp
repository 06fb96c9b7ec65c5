// Qt Quick tests of the side rail's screens and the help and about popups, over the real QML
// module, over the program's object table (SceneObjects: the real preferences on the sealed test
// profile, the source manager, its list and the device recordings model; boxes at 127.0.17.x,
// where nothing answers); the main window, the player and the export service are stand-ins that
// record what the scene asks of them.
#include "boxtasks.h"
#include "qmlwarnings.h"
#include "scenefixture.h"
#include "sceneobjects.h"
#include "scenetest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <QtQuickTest>

namespace {

// What QML cannot do itself: the stored preferences as written, folders, warnings.
class Fixture : public SceneFixture
{
    Q_OBJECT

public:
    Fixture(const QString &root, SourceManager *sources)
        : m_root(root)
        , m_sources(sources)
    { }

    Q_INVOKABLE void clearPreferences() { QSettings().clear(); }
    Q_INVOKABLE void storeRaw(const QString &key, const QVariant &value)
    {
        QSettings().setValue(key, value);
    }
    Q_INVOKABLE bool isStored(const QString &key) const { return QSettings().contains(key); }
    Q_INVOKABLE QVariant stored(const QString &key) const { return QSettings().value(key); }
    // A folder under the test's temporary folder, made when missing, as a file URL.
    Q_INVOKABLE QUrl folder(const QString &relative) const
    {
        const QString path = m_root + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    }

    Q_INVOKABLE void makePath(const QUrl &url) const { QDir().mkpath(url.toLocalFile()); }

    // Every remembered box starts pinging, quickly; nothing answers at 127.0.17.x, so each box
    // goes offline after two missed pings.
    Q_INVOKABLE void startPolling()
    {
        m_sources->setBoxTiming(BoxTiming{100, 100, 500});
        m_sources->startAll();
    }

private:
    QString m_root;
    SourceManager *m_sources;
};

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareSceneTestApplication();
        m_objects = std::make_unique<SceneObjects>(m_dir.path());
        m_fixture = std::make_unique<Fixture>(m_dir.path(), &m_objects->sourceManager);
    }

    // The program's object table; the window, the player and the export service are the
    // recording stand-ins instead.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        // The module's directory file lies at qrc:/qml/Ombrel/qmldir; the test files live on disk.
        engine->addImportPath(QStringLiteral("qrc:/qml"));
        QQmlContext *context = engine->rootContext();
        m_objects->publish(context);
        m_objects->publishMenus(context);
        context->setContextProperty(QStringLiteral("bridge"), &m_player);
        context->setContextProperty(QStringLiteral("mainWindow"), &m_window);
        context->setContextProperty(QStringLiteral("filePicker"), &m_picker);
        context->setContextProperty(QStringLiteral("shortcutText"),
                                    QVariantMap{{QStringLiteral("open"), QStringLiteral("Ctrl+O")},
                                                {QStringLiteral("quit"), QStringLiteral("Ctrl+Q")},
                                                {QStringLiteral("find"), QStringLiteral("Ctrl+F")}});
        context->setContextProperty(QStringLiteral("transcoder"), &m_transcoder);
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
    }

    // The program's own shutdown, before the engine and the scene go.
    void cleanupTestCase() { m_objects->stopPlayback(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SceneObjects> m_objects;
    std::unique_ptr<Fixture> m_fixture;
    SceneWindow m_window;
    TestFilePicker m_picker;
    ScriptedPlayer m_player;
    ScriptedExports m_transcoder;
};

// The program's objects include its main window, a widget, so the test runs under a
// QApplication, made before the test runner looks for an application object.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qml_rail", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "setup.moc"
