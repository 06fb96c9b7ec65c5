#include "environmentskip.h"
#include "nopipeliningnam.h"
#include "qmlwarnings.h"
#include "sceneobjects.h"
#include "startup.h"
#include "windowactions.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An image or a loader of the scene (their status enums agree: 2 is Loading) is still loading.
bool stillLoading(const QObject *root)
{
    const QList<QObject *> objects = root->findChildren<QObject *>();
    return std::any_of(objects.cbegin(), objects.cend(), [](const QObject *o) {
        return (o->inherits("QQuickImageBase") || o->inherits("QQuickLoader"))
                && o->property("status").toInt() == 2;
    });
}

} // namespace

// The scene and the resources the program embeds: Main.qml loads into the window's view, set up
// as the program sets it up, without a single warning; the icon and fonts are where start-up
// looks for them.
class TstScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        QmlWarnings::install();
    }

    void resources()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/qml/Ombrel/Main.qml")));
        QVERIFY(!QImage(QStringLiteral(":/app_icon.png")).isNull());
    }

    // The fonts are embedded when setup fetched them; then every one of them registers.
    void fonts()
    {
        const QString dir = qEnvironmentVariable("OMBREL_SOURCE_DIR") + QStringLiteral("/qml/fonts/");
        const QStringList files{"MaterialSymbolsRounded-Regular.ttf", "FiraSans-Regular.ttf",
                                "FiraSans-Medium.ttf", "FiraSans-SemiBold.ttf", "FiraSans-Bold.ttf"};
        for (const QString &f : files)
            QCOMPARE(QFile::exists(QStringLiteral(":/qml/fonts/") + f), QFile::exists(dir + f));
        if (!QFile::exists(dir + files.first()))
            SKIP_FOR_ENVIRONMENT("the fonts (scripts/setup fetches them)");
        QmlWarnings::take();
        registerFonts();
        QCOMPARE(QmlWarnings::take(), QStringList());
    }

    void mainSceneLoadsCleanly()
    {
        QmlWarnings::take();
        QTemporaryDir stateDir;
        QVERIFY(stateDir.isValid());
        SceneObjects objects(stateDir.path());
        MainWindow &window = objects.window;
        NoPipeliningNamFactory factory;
        QQuickView *view = createSceneView(&factory);
        QPointer<QQuickView> viewAlive = view;
        QQmlContext *context = view->rootContext();
        objects.publish(context);
        loadScene(view, &window);
        // As start-up does: the menus, and with them menuActions, come after the load.
        createMenus(&window, context);
        QVERIFY(window.centralWidget());
        QCOMPARE(view->status(), QQuickView::Ready);
        QCOMPARE(view->resizeMode(), QQuickView::SizeRootObjectToView);
        QCOMPARE(view->engine()->networkAccessManagerFactory(), &factory);
        QVERIFY(view->rootObject());

        window.resize(1100, 619);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The view sits in the central widget, fills it, and gets the keys once the window is
        // active.
        QVERIFY(window.windowHandle()->isAncestorOf(view));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QGuiApplication::focusWindow(), view);
        QTRY_COMPARE(view->size(), window.centralWidget()->size());
        QTRY_COMPARE(view->rootObject()->width(), qreal(view->width()));
        QVERIFY(!view->grabWindow().isNull());
        // Images and loaders that load on their own report their warnings once done.
        QTRY_VERIFY(!stillLoading(view->rootObject()));

        // Shut down as the program does: the scene goes before the objects it uses.
        QPointer<QObject> root = view->rootObject();
        objects.stopPlayback();
        releaseScene(&window);
        QVERIFY(!root);
        QVERIFY(!viewAlive);
        QCOMPARE(window.centralWidget(), nullptr);
        // The test platform (offscreen) cannot make the view a native child window and says so;
        // the view still draws and gets its keys there.
        QStringList warnings = QmlWarnings::take();
        warnings.removeAll(QStringLiteral("This plugin does not support setParent!"));
        QCOMPARE(warnings, QStringList());
    }

    // Each view and control loads on its own against the program's objects without a warning.
    void componentLoadsCleanly_data()
    {
        QTest::addColumn<QString>("name");
        const char *const names[] = {
                // the source views
                "LibraryView", "RemoteLibraryView", "DeviceListView",
                // the series screens and the poster
                "SeriesBrowser", "SeriesView", "PosterImage",
                // the episode rows and cards, their controls and the activity drawer
                "PlayControl", "DeleteControl", "DownloadControl", "ExportControl", "EpisodeCard",
                "LocalEpisodeRow", "BoxEpisodeRow", "ActivityDrawer"};
        for (const char *name : names)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void componentLoadsCleanly()
    {
        QFETCH(QString, name);
        QTemporaryDir stateDir;
        QVERIFY(stateDir.isValid());
        SceneObjects objects(stateDir.path());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        objects.publish(engine.rootContext());
        objects.publishMenus(engine.rootContext());
        QQuickWindow window;
        window.resize(1000, 700);
        QmlWarnings::take();

        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/Ombrel/%1.qml").arg(name)));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
                {{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())},
                 {QStringLiteral("width"), 1000},
                 {QStringLiteral("height"), 700}}));
        QVERIFY(object);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(QmlWarnings::take(), QStringList());
        object.reset();
        objects.stopPlayback();
    }
};

QTEST_MAIN(TstScene)
#include "tst_scene.moc"
