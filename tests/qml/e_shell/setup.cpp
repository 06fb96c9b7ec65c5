// Qt Quick tests of the window shell and the root scene, over the real QML module and the core
// objects as start-up makes them (stand-ins for those still to come); fixture is a helper
// object for what QML cannot do itself: write recording folders and collect warnings.
#include "recordingfixture.h"
#include "sceneobjects.h"

#include <QApplication>
#include <QDir>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include <memory>

namespace {

QMutex warningsMutex;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool platformNoise = message.contains(QLatin1String("propagateSizeHints"));
    if (type != QtDebugMsg && type != QtInfoMsg && !platformNoise) {
        QMutexLocker lock(&warningsMutex);
        warnings << message;
    }
    previousHandler(type, context, message);
}

} // namespace

class Fixture : public QObject
{
    Q_OBJECT

public:
    explicit Fixture(const QString &root) : m_root(root) {}

    // Every warning logged since the last call.
    Q_INVOKABLE QStringList takeWarnings()
    {
        QMutexLocker lock(&warningsMutex);
        return std::exchange(warnings, {});
    }

    // A fresh library folder holding one readable recording per name; returns its folder paths.
    Q_INVOKABLE QStringList makeLibrary(const QString &folderName, const QStringList &names)
    {
        const QString dir = m_root + QLatin1Char('/') + folderName;
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = dir + QStringLiteral("/rec%1").arg(i);
            if (!RecordingFixture::writeRecording(path, names.at(i)))
                return {};
            paths << path;
        }
        return paths;
    }

    Q_INVOKABLE QUrl urlOf(const QString &path) const { return QUrl::fromLocalFile(path); }

private:
    QString m_root;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        previousHandler = qInstallMessageHandler(collectWarnings);
        m_objects = std::make_unique<SceneObjects>(m_dir.path());
        m_fixture = std::make_unique<Fixture>(m_dir.path());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        m_objects->publish(context);
        m_objects->publishMenus(context);
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
    }

    void cleanupTestCase()
    {
        m_objects->player.stop();
        m_objects->player.detachVideoItem();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SceneObjects> m_objects;
    std::unique_ptr<Fixture> m_fixture;
};

// The main window is a widget, so the test runs under a QApplication, made before the test
// runner looks for an application object.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qml_shell", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "setup.moc"
