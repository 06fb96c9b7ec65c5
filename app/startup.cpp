#include "startup.h"

#include "filepicker.h"
#include "ombrel_version.h"
#include "settings.h"
#include "tnpcodec.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMainWindow>
#include <QQmlEngine>
#include <QQuickView>
#include <QResource>
#include <QSettings>
#include <QWidget>

StartupSwitches scanSwitches(const QStringList &arguments)
{
    StartupSwitches switches;
    // Starts at 1 to skip the program name. A repeated switch has no further effect, and
    // "--Console" matches nothing.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--console"))
            switches.console = true;
        else if (arguments.at(i) == QLatin1String("--selftest"))
            switches.selftest = true;
    }
    return switches;
}

CommandLineUsage ombrelUsage()
{
    CommandLineUsage usage;
    usage.name = QStringLiteral("Ombrel");
    usage.version = QStringLiteral(OMBREL_VERSION);
    usage.description = QCoreApplication::translate(
            "main", "Plays, copies and converts the recordings of Orvane network TV tuners.");
    usage.options
            << QCommandLineOption(
                       QStringLiteral("console"),
                       QCoreApplication::translate(
                               "main", "Show the log in the console that started the program."))
            << QCommandLineOption(
                       QStringLiteral("selftest"),
                       QCoreApplication::translate(
                               "main",
                               "Run the protocol self-test, print its report and exit with the number of failed cases."));
    return usage;
}

void applyPingSigningPattern()
{
    static const char key[] = "tnpPingSigningPattern";
    const QVariant stored = QSettings().value(QLatin1String(key));
    // An invalid variant means the key is absent, which is normal and gets no warning, unlike a
    // stored text that does not parse.
    if (!stored.isValid()) {
        setPingSigningPattern(QByteArray());
        return;
    }
    const QByteArray pattern = parsePingSigningPattern(stored.toString());
    if (pattern.isEmpty())
        qWarning("Setting %s is not 32 hexadecimal digits; pings use the built-in pattern", key);
    // After a failed parse the pattern is empty here, the same value that is passed when nothing
    // is stored.
    setPingSigningPattern(pattern);
}

namespace {

// A font stored uncompressed in the resources is registered straight from the program's own
// (read-only, shared) pages instead of a heap copy of the file that would stay for the session.
int addResourceFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
        && resource.size() > 0) {
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char *>(resource.data()), resource.size()));
    }
    return QFontDatabase::addApplicationFont(path);
}

} // namespace

void registerFonts()
{
    const int symbols = addResourceFont(
            QStringLiteral(":/qml/fonts/MaterialSymbolsRounded-Regular.ttf"));
    if (symbols < 0)
        qWarning("Failed to load Material Symbols Rounded — icon glyphs will fall back to system "
                 "substitution");
    else
        qDebug() << "Loaded Material Symbols Rounded:"
                 << QFontDatabase::applicationFontFamilies(symbols);

    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"}) {
        const QString path = QStringLiteral(":/qml/fonts/FiraSans-%1.ttf").arg(QLatin1String(weight));
        const int id = addResourceFont(path);
        if (id < 0)
            qWarning() << "Failed to load" << path;
        else
            qDebug() << "Loaded" << path << QFontDatabase::applicationFontFamilies(id);
    }
}

QString quitPromptText(int downloadsPending, int exportsPending)
{
    // Counts below 1 add no part. For example, 1 download and 3 exports give "Quit and cancel 1
    // download and 3 exports?", while 0 and 2 give "Quit and cancel 2 exports?".
    QStringList parts;
    if (downloadsPending >= 1)
        parts << (downloadsPending == 1 ? QStringLiteral("1 download")
                                        : QStringLiteral("%1 downloads").arg(downloadsPending));
    if (exportsPending >= 1)
        parts << (exportsPending == 1 ? QStringLiteral("1 export")
                                      : QStringLiteral("%1 exports").arg(exportsPending));
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Quit and cancel %1?").arg(parts.join(QStringLiteral(" and ")));
}

QUrl askForPlaylist(FilePicker &picker, Settings &settings)
{
    const QString file = picker.chooseFile(
            QCoreApplication::translate("main", "Open HLS playlist"),
            settings.lastDir().toLocalFile(),
            QCoreApplication::translate("main", "HLS Playlist (*.m3u8);;All files (*)"));
    if (file.isEmpty())
        return QUrl();
    rememberOpenedFile(settings, file);
    return QUrl::fromLocalFile(file);
}

void rememberOpenedFile(Settings &settings, const QString &filePath)
{
    // Stores the folder, not the file: "/videos/a/show.m3u8" is remembered as "/videos/a".
    // setLastDir writes nothing when that folder is already the current one.
    settings.setLastDir(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

bool isPosterLoadFailure(const QString &warning)
{
    // Expects the bare description of the error. QQmlError::toString puts the file and position in
    // front, so this prefix would no longer be found at the start.
    return warning.startsWith(QLatin1String("QML PosterImage: "));
}

QQuickView *createSceneView(QQmlNetworkAccessManagerFactory *networkFactory)
{
    auto *view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->engine()->setNetworkAccessManagerFactory(networkFactory);
    // The engine's warnings pass on to the log, except a poster that could not be loaded: a
    // missing poster is normal (the poster shows nothing and tries again) and is not logged.
    view->engine()->setOutputWarningsToStandardError(false);
    QObject::connect(view->engine(), &QQmlEngine::warnings, [](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) {
            if (!isPosterLoadFailure(error.description()))
                qWarning().noquote() << error.toString();
        }
    });
    return view;
}

void loadScene(QQuickView *view, QMainWindow *window)
{
    // The outcome is not examined here: QML errors reach the log through Qt's own warnings.
    view->setSource(QUrl(QStringLiteral("qrc:/qml/Ombrel/Main.qml")));
    QWidget *container = QWidget::createWindowContainer(view, window);
    container->setFocusPolicy(Qt::StrongFocus);
    window->setCentralWidget(container);
    container->setFocus();
    // The keys go to the window the system gives the focus to. Whenever that is the main
    // window's own (on start, after a dialog or a menu closed), it is handed on to the view,
    // whose focused item then gets the keys; the window's actions see them first either way.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, container,
                     [window, view](QWindow *focused) {
                         if (focused && focused == window->windowHandle() && view->isVisible())
                             view->requestActivate();
                     });
}

void releaseScene(QMainWindow *window)
{
    // takeCentralWidget hands ownership back to the caller, hence the delete. It returns null when
    // there is no central widget, so a second call does nothing.
    delete window->takeCentralWidget();
}
