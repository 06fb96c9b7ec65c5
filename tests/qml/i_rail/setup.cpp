// Qt Quick tests of the side rail's screens and the help and about popups, over the real QML
// module. The preferences, the source manager, its list and the device recordings model are the
// real ones (on the sealed test profile; boxes at 127.0.17.x, where nothing answers); the main
// window, the player and the export service are stand-ins that record what the scene asks of them.
#include "boxtasks.h"
#include "deviceidentity.h"
#include "remoterecordingsmodel.h"
#include "settings.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"
#include "qmlwarnings.h"
#include "scenetest.h"
#include "testfilepicker.h"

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

// The main window's scene-facing members; every call is recorded as "name(argument)".
class FakeMainWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool modalOpen READ modalOpen WRITE setModalOpen NOTIFY modalOpenChanged)
    Q_PROPERTY(bool remoteAvailable READ remoteAvailable CONSTANT)
    Q_PROPERTY(QString trashName READ trashName CONSTANT)
    Q_PROPERTY(QWindow *topWindow READ topWindow NOTIFY topWindowChanged)
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    bool modalOpen() const { return m_modalOpen; }
    void setModalOpen(bool open)
    {
        if (open == m_modalOpen)
            return;
        m_modalOpen = open;
        emit modalOpenChanged(open);
    }
    bool remoteAvailable() const { return true; }
    QString trashName() const { return QStringLiteral("Trash"); }
    QWindow *topWindow() const { return nullptr; }
    QStringList calls() const { return m_calls; }

    Q_INVOKABLE void launchRemote(const QString &host) { record(QStringLiteral("launchRemote(%1)").arg(host)); }
    Q_INVOKABLE void requestToggleLibrary() { record(QStringLiteral("requestToggleLibrary()")); }
    Q_INVOKABLE void openUserGuide() { record(QStringLiteral("openUserGuide()")); }
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void modalOpenChanged(bool open);
    void topWindowChanged();
    void callsChanged();

private:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }

    bool m_modalOpen = false;
    QStringList m_calls;
};

// What the screens read of the player: whether something is loaded.
class FakePlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl currentMedia READ currentMedia WRITE setCurrentMedia NOTIFY currentMediaChanged)

public:
    QUrl currentMedia() const { return m_media; }
    void setCurrentMedia(const QUrl &url)
    {
        if (url == m_media)
            return;
        m_media = url;
        emit currentMediaChanged();
    }

signals:
    void currentMediaChanged();

private:
    QUrl m_media;
};

// What the Settings screen reads of the export service: whether ffmpeg is there.
class FakeTranscoder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY availableChanged)

public:
    bool available() const { return m_available; }
    void setAvailable(bool available)
    {
        if (available == m_available)
            return;
        m_available = available;
        emit availableChanged();
    }

signals:
    void availableChanged();

private:
    bool m_available = true;
};

// What QML cannot do itself: the stored preferences as written, folders, warnings.
class Fixture : public QObject
{
    Q_OBJECT

public:
    Fixture(const QString &root, SourceManager *sources) : m_root(root), m_sources(sources) {}

    Q_INVOKABLE QStringList takeWarnings() { return QmlWarnings::take(); }
    Q_INVOKABLE void clearPreferences() { QSettings().clear(); }
    Q_INVOKABLE void storeRaw(const QString &key, const QVariant &value) { QSettings().setValue(key, value); }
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
        m_fixture = std::make_unique<Fixture>(m_dir.path(), &m_sources);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("bridge"), &m_player);
        context->setContextProperty(QStringLiteral("settings"), &m_settings);
        context->setContextProperty(QStringLiteral("mainWindow"), &m_window);
        context->setContextProperty(QStringLiteral("filePicker"), &m_picker);
        context->setContextProperty(
            QStringLiteral("shortcutText"),
            QVariantMap{{QStringLiteral("open"), QStringLiteral("Ctrl+O")},
                        {QStringLiteral("quit"), QStringLiteral("Ctrl+Q")},
                        {QStringLiteral("find"), QStringLiteral("Ctrl+F")}});
        context->setContextProperty(QStringLiteral("remoteRecordingsModel"), &m_recordings);
        context->setContextProperty(QStringLiteral("transcoder"), &m_transcoder);
        context->setContextProperty(QStringLiteral("sourceManager"), &m_sources);
        context->setContextProperty(QStringLiteral("sourceList"), &m_sourceList);
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Fixture> m_fixture;
    Settings m_settings;
    FakeMainWindow m_window;
    TestFilePicker m_picker;
    FakePlayer m_player;
    FakeTranscoder m_transcoder;
    DeviceIdentity m_identity{nullptr};
    SourceManager m_sources{&m_identity};
    SourceListModel m_sourceList{&m_sources};
    RemoteRecordingsModel m_recordings{&m_sources};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_rail, Setup)

#include "setup.moc"
