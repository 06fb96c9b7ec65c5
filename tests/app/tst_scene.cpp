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
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QtTest>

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
        QVERIFY(QFile::exists(QStringLiteral(":/qml/Main.qml")));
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
        QQuickWidget *view = createSceneView(&factory);
        QQmlContext *context = view->rootContext();
        objects.publish(context);
        loadScene(view, &window);
        // As start-up does: the menus, and with them menuActions, come after the load.
        createMenus(&window, context);
        QCOMPARE(window.centralWidget(), view);
        QCOMPARE(view->status(), QQuickWidget::Ready);
        QCOMPARE(view->resizeMode(), QQuickWidget::SizeRootObjectToView);
        QCOMPARE(view->engine()->networkAccessManagerFactory(), &factory);
        QVERIFY(view->rootObject());

        window.resize(1100, 619);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(view->rootObject()->width(), qreal(view->width()));
        QVERIFY(!view->grabFramebuffer().isNull());
        QTest::qWait(200);

        // Shut down as the program does: the scene goes before the objects it uses.
        QPointer<QObject> root = view->rootObject();
        objects.player.stop();
        objects.player.detachVideoItem();
        releaseScene(&window);
        QVERIFY(!root);
        QCOMPARE(window.centralWidget(), nullptr);
        QCOMPARE(QmlWarnings::take(), QStringList());
    }
};

QTEST_MAIN(TstScene)
#include "tst_scene.moc"
