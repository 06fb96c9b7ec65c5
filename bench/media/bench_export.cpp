// Exporting a recording: Transcoder (playlist check, ffmpeg, output check, rename) against the
// same ffmpeg command line run directly, alternately in the same process. Prints both wall times
// and their ratio (target: at most 1.02).

#include "benchutil.h"
#include "exportcommand.h"
#include "playlistgenerator.h"
#include "transcoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (Transcoder::ffmpegPath().isEmpty()) {
        std::printf("no ffmpeg/ffmpeg beside this program\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString recording = dir.filePath("Rec");
    std::printf("making a 60 s recording ...\n");
    if (bench::makeRecording(recording,
                             {"--length", "60", "--size", "640x360", "--name", "Bench",
                              "--series-id", "0", "--air-date-form", "missing"})
                .isEmpty())
        return 1;
    if (!PlaylistGenerator::generatePlaylists(recording).ok)
        return 1;

    const QString exports = dir.filePath("exports");
    QDir().mkpath(exports);
    PlaylistGenerator generator;
    Transcoder transcoder(&generator);
    transcoder.setPreferences([&] {
        return Transcoder::Preferences{exports, exports, "h264", "aac"};
    });
    const QString out = exports + "/Bench.mp4";

    const auto subject = [&]() -> double {
        QFile::remove(out);
        return bench::timeJob(
                transcoder, [&] { transcoder.transcode(recording, "Bench", 60); }, "export");
    };

    // The argument list Transcoder builds for this recording.
    FfmpegJob job;
    job.masterPath = recording + "/master.m3u8";
    job.partPath = dir.filePath("direct.mp4");
    job.audioTracks = 1;
    job.mapFlag = false;
    job.videoCodec = "h264";
    job.audioCodec = "aac";
    job.idealThreads = QThread::idealThreadCount();
    const QStringList args = buildFfmpegArgs(job);
    const auto peer = [&]() -> double {
        QFile::remove(job.partPath);
        QElapsedTimer clock;
        clock.start();
        QByteArray progress;
        if (!bench::runProgram(Transcoder::ffmpegPath(), args, 1800000, &progress)) {
            std::printf("ffmpeg failed\n");
            std::exit(1);
        }
        return clock.nsecsElapsed() / 1e9;
    };

    // CPU seconds of this process and its finished children: ffmpeg's own work is the same in
    // both, so this shows what the export adds, with less of the machine's noise than wall time.
    double cpuSubject = 0;
    double cpuPeer = 0;
    const auto cpuNow = [] {
        return bench::cpuSeconds(RUSAGE_SELF) + bench::cpuSeconds(RUSAGE_CHILDREN);
    };

    subject();
    peer();
    double best = 0;
    double bestPeer = 0;
    std::vector<double> ratios; // per round, the subject's time over the peer's
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    for (int i = 0; i < rounds; ++i) {
        // Each goes first in every other round, so neither always meets the other's leftovers.
        double a = 0;
        double b = 0;
        double cpu = cpuNow();
        const auto runSubject = [&] {
            cpu = cpuNow();
            a = subject();
            cpuSubject += cpuNow() - cpu;
        };
        const auto runPeer = [&] {
            cpu = cpuNow();
            b = peer();
            cpuPeer += cpuNow() - cpu;
        };
        if (i % 2 == 0) {
            runSubject();
            runPeer();
        } else {
            runPeer();
            runSubject();
        }
        best = i == 0 ? a : std::min(best, a);
        bestPeer = i == 0 ? b : std::min(bestPeer, b);
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    const double medianRatio = ratios[ratios.size() / 2];
    std::printf("export of a 60 s 640x360 recording (h264/aac, %d rounds, fastest): Transcoder "
                "%.3f s, ffmpeg directly %.3f s; time ratio %.3f of the fastest runs, %.3f median "
                "of the rounds (target <= 1.02); CPU %.2f s against %.2f s a round, ratio %.3f\n",
                rounds, best, bestPeer, best / bestPeer, medianRatio, cpuSubject / rounds,
                cpuPeer / rounds, cpuSubject / cpuPeer);
    return 0;
}
