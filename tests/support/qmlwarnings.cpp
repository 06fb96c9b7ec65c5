#include "qmlwarnings.h"

#include <QMutex>
#include <QtGlobal>

#include <cstdio>
#include <utility>

namespace {

QMutex mutex;
QStringList collected;
QtMessageHandler previousHandler = nullptr;
thread_local bool passingOn = false;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (passingOn) {
        // The handler we pass on to handed the message back to us (a test logger that has
        // stopped hands messages to the handler it found, which may be this one): print it.
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    // The offscreen platform's note about window size hints is not the scene's, nor is Qt's
    // note that a QML Timer stopped after the test window's render loop had already stopped
    // the animation driver it shares (the busy indicator steps on a Timer).
    const bool platformNoise = message.contains(QLatin1String("propagateSizeHints"))
            || message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
    if (type != QtDebugMsg && type != QtInfoMsg && !platformNoise) {
        QMutexLocker lock(&mutex);
        collected << message;
    }
    if (previousHandler) {
        passingOn = true;
        previousHandler(type, context, message);
        passingOn = false;
    }
}

} // namespace

namespace QmlWarnings {

void install()
{
    QMutexLocker lock(&mutex);
    const QtMessageHandler replaced = qInstallMessageHandler(collect);
    if (replaced != collect)
        previousHandler = replaced;
}

QStringList take()
{
    install();
    QMutexLocker lock(&mutex);
    return std::exchange(collected, {});
}

} // namespace QmlWarnings
