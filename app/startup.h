#pragma once

#include "commandline.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class QMainWindow;
class QQmlNetworkAccessManagerFactory;
class QQuickView;
class QWidget;
class FilePicker;
class Settings;

// The two command-line switches. Each is matched exactly (case and all) against every argument
// after the program name; anything else on the command line is ignored.
struct StartupSwitches
{
    bool console = false;
    bool selftest = false;
};

// arguments as QCoreApplication::arguments() gives them, the program name first.
StartupSwitches scanSwitches(const QStringList &arguments);

// What "Ombrel --help" shows: the two switches above.
CommandLineUsage ombrelUsage();

// Reads the preference "tnpPingSigningPattern" (32 hexadecimal digits) once and hands it to the
// protocol layer, which signs every ping with it. Nothing stored keeps the built-in pattern; a
// stored text that is no pattern keeps it too, with one warning.
void applyPingSigningPattern();

// Registers the embedded fonts (the icon font, then Fira Sans in four weights) and logs each
// outcome. A font that fails to load is reported and skipped.
void registerFonts();

// The question asked before quitting while downloads or exports are pending, empty when nothing
// is pending. Not translated.
QString quitPromptText(int downloadsPending, int exportsPending);

// File > Open: asks for a playlist starting in settings.lastDir and remembers the chosen file's
// folder there. Returns the file's URL, or an empty URL when the user cancelled.
QUrl askForPlaylist(FilePicker &picker, Settings &settings);

// Remembers the folder of a file the user opened as settings.lastDir.
void rememberOpenedFile(Settings &settings, const QString &filePath);

// True for the engine's warning that a poster image could not be loaded, which is not logged.
bool isPosterLoadFailure(const QString &warning);

// The view that shows the scene, not yet loaded: the root item follows the view's size, and
// every network access of its engine goes through networkFactory (which must outlive the view).
// The view is a window of its own, drawn straight to the screen: it is placed in the main window
// through a window container rather than drawn into a texture that the window then draws again.
QQuickView *createSceneView(QQmlNetworkAccessManagerFactory *networkFactory);

// Loads the root scene "qrc:/qml/Ombrel/Main.qml" into the view, then makes a container holding
// the view the window's central widget, with the focus (the window owns both from then on).
void loadScene(QQuickView *view, QMainWindow *window);

// Destroys the window's scene with its view, while every object the scene binds to still exists.
void releaseScene(QMainWindow *window);
