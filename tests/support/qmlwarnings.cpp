#include "qmlwarnings.h"

#include <QMutex>
#include <QtGlobal>

#include <utility>

namespace {

QMutex mutex;
QStringList collected;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The offscreen platform's note about window size hints is not the scene's.
    const bool platformNoise = message.contains(QLatin1String("propagateSizeHints"));
    if (type != QtDebugMsg && type != QtInfoMsg && !platformNoise) {
        QMutexLocker lock(&mutex);
        collected << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace QmlWarnings {

void install()
{
    QMutexLocker lock(&mutex);
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(collect);
}

QStringList take()
{
    QMutexLocker lock(&mutex);
    return std::exchange(collected, {});
}

} // namespace QmlWarnings
