/*
 * Starts the remote control: answers help or version, chooses the start device, loads the scene,
 * fits the window to the screen and runs the event loop. The settings, key sender, discovery
 * service and device model are declared before the engine, so they are destroyed after it and the
 * scene does not outlive them.
 */
#include "commandline.h"
#include "deviceidentity.h"
#include "discoveryservice.h"
#include "keysender.h"
#include "lifetime.h"
#include "ombrel_version.h"
#include "scene.h"
#include "startdevice.h"
#include "tarseldevicemodel.h"
#include "tarselsettings.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>

int main(int argc, char *argv[])
{
    // Usage and version are answered on standard output before any window system is needed.
    if (const std::optional<int> answered = answerHelpOrVersion(argc, argv, tarsel::tarselUsage()))
        return *answered;

    QGuiApplication app(argc, argv);
    // A default QSettings finds its store by the organisation and application names, so both are
    // set before the settings are first read.
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Tarsel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TARSEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TARSEL_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/tarsel_icon.png")));

    if (QFontDatabase::addApplicationFont(
                QStringLiteral(":/qml/fonts/MaterialSymbolsRounded-Regular.ttf"))
        < 0)
        qWarning("Failed to register Material Symbols Rounded font");
    // The style must be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    tarsel::Settings settings;
    tarsel::KeySender keySender;

    const tarsel::StartDevice device = tarsel::chooseStartDevice(app.arguments(),
                                                                 settings.lastDeviceIp());
    for (const QString &warning : device.warnings)
        qWarning("%s", warning.toLocal8Bit().constData());
    tarsel::applyStartDevice(device, settings, keySender);

    DeviceIdentity deviceIdentity;
    DiscoveryService discoveryService(&deviceIdentity, DiscoverOptions::remoteControl());
    tarsel::RemoteDeviceModel remoteDeviceModel;

    QQmlApplicationEngine engine;
    tarsel::wireScene(engine.rootContext(), settings, keySender, discoveryService, remoteDeviceModel);
    // load() can fail before exec() runs, when exit() would have no effect. The queued connection
    // delays the call until the loop runs, and the program then ends with code 1.
    QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
            [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qml/Tarsel/Main.qml")));

    // The size and place of the last run, or the first size, fitted to the screen's free area.
    QQuickWindow *window = engine.rootObjects().isEmpty()
            ? nullptr
            : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (window) {
        // Invalid before the first saved run, in which case placeWindow centres the window.
        const QRect remembered = settings.windowGeometry();
        const WindowPlacement placement = placeWindow(tarsel::kWindowSizes,
                                                      availableAreaFor(remembered), remembered);
        window->setMinimumSize(placement.minimum);
        window->setGeometry(placement.geometry);
    }

    // Quitting makes exec() return, so the geometry is saved below after a termination request
    // too.
    Platform::onTerminationRequest(&app, [](int) { QCoreApplication::quit(); });
    const int result = app.exec();
    // A maximized, minimized or full-screen window is not saved, which leaves the last normal
    // geometry in the store.
    if (window && window->windowStates() == Qt::WindowNoState)
        settings.setWindowGeometry(window->geometry());
    return result;
}
