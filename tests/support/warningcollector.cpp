/*
 * Hooks into Qt's message handler and keeps the text of warnings and worse until take() empties
 * the list, which a mutex guards against logging from several threads.
 */
#include "warningcollector.h"

#include <QMutex>
#include <QtGlobal>

namespace {

QMutex mutex;
QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&mutex);
        collected << message;
    }
    // Called with the mutex released, so a handler that logs cannot deadlock.
    if (previous)
        previous(type, context, message);
}

} // namespace

namespace WarningCollector {

void install()
{
    previous = qInstallMessageHandler(collect);
}

void uninstall()
{
    qInstallMessageHandler(previous);
    previous = nullptr;
}

QStringList take()
{
    QMutexLocker lock(&mutex);
    return std::exchange(collected, {});
}

} // namespace WarningCollector
