#pragma once

#include <QString>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

// What the program needs of the operating system, behind one small set of functions. Windows gets
// its console, window caption and Explorer; elsewhere the freedesktop equivalents or nothing.
// All functions run on the GUI thread.
namespace Platform {

// Keeps the C library's allocator to a few heaps for the whole process (glibc; nothing
// elsewhere). Runs first thing in main, before any thread starts. See platform_unix.cpp.
void limitHeapArenas();

// Hands the pages the allocator holds free back to the system (glibc; nothing elsewhere). For
// a moment after a burst of short-lived allocations, such as the scene's start-up; it takes a
// few milliseconds.
void releaseFreedHeap();

// Makes log lines and reports visible in the console that started the program. On Windows this
// attaches to the parent's console and reopens stdout and stderr on it, returning true on success;
// elsewhere the standard streams are inherited already and nothing happens (false).
bool attachParentConsole();

// Gives the native window a dark caption that matches the scene (Windows); nothing elsewhere.
// Failures are ignored.
void applyWindowChrome(WId window);

// The Qt Quick Controls style to use: "FluentWinUI3" when one of the given QML import folders
// holds that style, otherwise "Basic". An unknown style name would make the whole scene fail.
QString chooseControlsStyle(const QStringList &qmlImportPaths);

// chooseControlsStyle over Qt's own QML folder, "qml" beside the executable and the folders of
// QML_IMPORT_PATH / QML2_IMPORT_PATH.
QString controlsStyle();

// Shows the file manager with the item selected. On Windows Explorer is started with "/select,";
// elsewhere the file manager is asked over D-Bus (org.freedesktop.FileManager1.ShowItems), and
// when nobody answers the folder that contains the item is opened instead. The item itself is
// never opened. Nothing is reported.
void showInFolder(const QString &path);

// Opens a document (a local file) in the system's default viewer. False when that failed.
bool openDocument(const QString &path);

// Whether the desktop knows a program for files of this MIME type. Elsewhere than Windows the
// desktop is asked ("xdg-mime query default"), since the opener reports success as soon as it
// starts; true when nobody can be asked, so that opening is still tried.
bool hasDefaultApplication(const QString &mimeType);

// Whether entries can be added, renamed or removed in folder: false on a read-only drive or
// without the permission to change it.
bool canChangeFolder(const QString &folder);

// What the user knows the system's trash as, translated: "Recycle Bin" on Windows, "Trash"
// elsewhere.
QString trashName();

// The absolute path of fileName in the folder of the running executable.
QString besideExecutable(const QString &fileName);

// The path of another program of ours beside the executable: baseName plus ".exe" on Windows,
// baseName alone elsewhere.
QString programPath(const QString &baseName);

} // namespace Platform
