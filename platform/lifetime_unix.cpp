#include "lifetime.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QObject>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace Platform {

namespace {

// The self-pipe: written by the signal handler, read by the event loop.
int g_requestPipe[2] = {-1, -1};

void writeRequest(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(g_requestPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool onTerminationRequest(QObject *context, std::function<void(int)> onRequest)
{
    if (g_requestPipe[0] >= 0 || !onRequest)
        return false;
    if (::pipe(g_requestPipe) != 0) {
        g_requestPipe[0] = g_requestPipe[1] = -1;
        return false;
    }
    // Neither end may block (a handler must never wait) or reach the programs we start.
    for (int fd : g_requestPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto *notifier = new QSocketNotifier(qintptr(g_requestPipe[0]), QSocketNotifier::Read, context);
    auto handled = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [handled, onRequest = std::move(onRequest)] {
                         unsigned char bytes[32];
                         int first = 0;
                         ssize_t n;
                         while ((n = ::read(g_requestPipe[0], bytes, sizeof bytes)) > 0) {
                             if (!first)
                                 first = bytes[0];
                         }
                         if (!first || *handled)
                             return;
                         *handled = true;
                         onRequest(first);
                     });

    struct sigaction action = {};
    action.sa_handler = writeRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

void endWithProgram(QProcess &process)
{
#ifdef Q_OS_LINUX
    const pid_t program = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process.setChildProcessModifier([program] {
        // Until exec the child still has this program's handlers, which would only write to
        // the pipe; the death signal must end it.
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The program may have died before the request took effect; the child then has another
        // parent already and must not go on.
        if (::getppid() != program)
            ::_exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace Platform

#endif
