#pragma once

// Measuring a subject against its peer in the same run, shared by the benchmarks.

#include <QElapsedTimer>
#include <QPair>
#include <QtGlobal>

#include <algorithm>
#include <ctime>
#include <functional>

namespace bench {

// The time this thread has run, in nanoseconds: other programs running on the machine at the same
// time change it far less than they change the wall time. Wall time where there is no such clock.
inline qint64 threadTime()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
    static QElapsedTimer wall;
    if (!wall.isValid())
        wall.start();
    return wall.nsecsElapsed();
}

// The fastest of `rounds` runs of each function in milliseconds of this thread's time, run
// alternately (after one warm-up each) so that both see the same cache and heap state; the
// fastest run is the one least disturbed by the machine.
inline QPair<double, double> alternate(const std::function<void()> &subject,
                                       const std::function<void()> &peer, int rounds)
{
    subject();
    peer();
    double a = 0;
    double b = 0;
    for (int i = 0; i < rounds; ++i) {
        qint64 start = threadTime();
        subject();
        const double subjectMs = (threadTime() - start) / 1e6;
        start = threadTime();
        peer();
        const double peerMs = (threadTime() - start) / 1e6;
        a = i == 0 ? subjectMs : std::min(a, subjectMs);
        b = i == 0 ? peerMs : std::min(b, peerMs);
    }
    return {a, b};
}

} // namespace bench
