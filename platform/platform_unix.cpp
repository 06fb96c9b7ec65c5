#include "platform.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Platform {

// glibc gives each thread that allocates while the others hold their heaps a heap of its own, up
// to eight per processor, and keeps what each holds once freed. libvlc starts a new set of
// decoder threads for every recording played, so every play warmed new heaps and the program
// grew by several MiB per play (bench_memory.py: 4-7 MiB a cycle). Two heaps, behind glibc's
// per-thread caches, keep it flat over any number of plays.
void limitHeapArenas()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool attachParentConsole()
{
    // stdout and stderr are inherited from whatever started the program.
    return false;
}

void applyWindowChrome(WId)
{
    // The window manager draws the caption.
}

static void openContainingFolder(const QString &absolutePath)
{
    // absolutePath drops the last component: /a/b.mp4 opens /a.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(absolutePath).absolutePath()));
}

void showInFolder(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(absolute);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [absolute](QDBusPendingCallWatcher *w) {
                         if (w->isError())
                             openContainingFolder(absolute);
                         w->deleteLater();
                     });
}

bool hasDefaultApplication(const QString &mimeType)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return true;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
            && !process.readAllStandardOutput().trimmed().isEmpty();
}

bool canChangeFolder(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace Platform

#endif
