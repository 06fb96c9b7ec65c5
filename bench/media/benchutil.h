#pragma once

// Small measuring helpers shared by the media benchmarks.

#include "jobrunner.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>
#include <sys/time.h>

namespace bench {

// Bytes this process has read through read(2) and friends so far.
inline qint64 bytesRead()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

inline double seconds(const timeval &t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

// CPU seconds (user + system) of this process, or of its waited-for children.
inline double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// One line of /proc/self/status in KiB ("VmRSS:", "RssAnon:"), -1 where there is none.
inline qint64 statusKiB(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline qint64 residentKiB()
{
    return statusKiB("VmRSS:");
}
inline qint64 anonymousKiB()
{
    return statusKiB("RssAnon:");
}

// Wall-clock seconds of one job: start() hands it to the runner, and the time ends with its
// jobEnded. A job that does not succeed ends the benchmark with "<what> failed: <detail>".
inline double timeJob(JobRunner &runner, const std::function<void()> &start, const char *what)
{
    QEventLoop loop;
    int outcome = -1;
    QString detail;
    const auto c = QObject::connect(&runner, &JobRunner::jobEnded, &loop,
                                    [&](const QString &, int o, const QString &d) {
                                        outcome = o;
                                        detail = d;
                                        loop.quit();
                                    });
    QElapsedTimer clock;
    clock.start();
    start();
    loop.exec();
    const double s = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(c);
    if (outcome != 0) {
        std::printf("%s failed: %s\n", what, qPrintable(detail));
        std::exit(1);
    }
    return s;
}

inline bool runProgram(const QString &program, const QStringList &args, int timeoutMs = 1800000,
                       QByteArray *out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode())
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

inline QJsonObject makeRecording(const QString &folder, const QStringList &options)
{
    QByteArray out;
    const QString tool = QStringLiteral(OMBREL_SOURCE_DIR "/tools/make_recording.py");
    if (!runProgram(QStringLiteral("python3"), QStringList{tool, folder} + options, 1800000, &out))
        return {};
    return QJsonDocument::fromJson(out).object();
}

} // namespace bench
