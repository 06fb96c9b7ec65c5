// Frame path: process CPU time while the player shows a 1080p30 clip for 20 s in an offscreen
// scene (Qt's software scene graph, no window: bench/app/bench_window.py measures the real
// window), against ffmpeg decoding the same clip to BGRA and against a minimal libvlc program;
// and the resident memory over the run. The player and the minimal program play in alternated
// rounds (the first argument, 3 by default) and the medians are compared, as the machine may be
// shared. The minimal program plays each round twice: with a buffer of the picture's size as the
// player asks (the peer of the target: the same libvlc work, so the ratio is what the player
// adds), and taking libvlc's proposed padded buffer as it is, which makes libvlc resample every
// picture into the padding, work the player does not do.

#include "benchplayer.h"
#include "benchutil.h"
#include "benchvlc.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    bench::useOffscreenScene();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.ts");
    if (!bench::runProgram("ffmpeg", {"-v",       "error",
                                      "-f",       "lavfi",
                                      "-i",       "testsrc2=size=1920x1080:rate=30",
                                      "-f",       "lavfi",
                                      "-i",       "sine=frequency=440:sample_rate=48000",
                                      "-t",       "20",
                                      "-c:v",     "libx264",
                                      "-preset",  "veryfast",
                                      "-pix_fmt", "yuv420p",
                                      "-c:a",     "ac3",
                                      "-f",       "mpegts",
                                      clip})) {
        std::printf("could not make the clip\n");
        return 1;
    }

    const double childBefore = bench::cpuSeconds(RUSAGE_CHILDREN);
    if (!bench::runProgram("ffmpeg",
                           {"-v", "error", "-i", clip, "-pix_fmt", "bgra", "-f", "null", "-"})) {
        std::printf("ffmpeg decode failed\n");
        return 1;
    }
    const double ffmpegCpu = bench::cpuSeconds(RUSAGE_CHILDREN) - childBefore;

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    // The minimal libvlc program on the same clip shows what libvlc itself costs.
    int minimalFrames = 0;
    auto playMinimal = [&](bool pictureSized) {
        bench::MinimalVlc minimal(pictureSized);
        const double before = bench::cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        minimal.play(clip);
        while (!minimal.ended() && clock.elapsed() < 25000)
            QThread::msleep(50);
        const double cpu = bench::cpuSeconds() - before;
        minimalFrames = minimal.frames;
        return cpu;
    };
    std::vector<double> minimalCpus, sizedCpus, playerCpus, guiCpus;

    bench::Scene scene(QSize(960, 540));
    std::vector<qint64> rss;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { rss.push_back(bench::residentKiB()); });
    QEventLoop loop;
    QObject::connect(&scene.player, &VlcPlayer::playbackEnded, &loop, &QEventLoop::quit);
    QTimer guard; // a round that never ends
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    int frames = 0;
    QObject::connect(scene.item, &VlcVideoItem::firstFrameReceived, [&] { ++frames; });

    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    qint64 beforePlayback = 0, anonBeforePlayback = 0;

    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        minimalCpus.push_back(playMinimal(false));
        const int proposedFrames = minimalFrames;
        sizedCpus.push_back(playMinimal(true));
        // What the process holds before the player's last media opens, to compare with after
        // it ended.
        beforePlayback = bench::residentKiB();
        anonBeforePlayback = bench::anonymousKiB();
        const double cpuBefore = bench::cpuSeconds();
        const double guiBefore = bench::cpuSeconds(RUSAGE_THREAD);
        clock.start();
        scene.player.open(QUrl::fromLocalFile(clip));
        if (round == rounds - 1)
            sampler.start(1000);
        guard.start(25000);
        loop.exec();
        guard.stop();
        playerCpus.push_back(bench::cpuSeconds() - cpuBefore);
        guiCpus.push_back(bench::cpuSeconds(RUSAGE_THREAD) - guiBefore);
        std::printf("round %d: minimal libvlc program %.2f s CPU (%.2f s with a picture-sized "
                    "buffer), player + item %.2f s CPU (%.1f s of playback; %d and %d frames shown "
                    "by the minimal program): %.3f (%.3f); of it the GUI thread, which draws the "
                    "frames here, %.2f s\n",
                    round + 1, minimalCpus.back(), sizedCpus.back(), playerCpus.back(),
                    clock.elapsed() / 1000.0, proposedFrames, minimalFrames,
                    playerCpus.back() / minimalCpus.back(), playerCpus.back() / sizedCpus.back(),
                    guiCpus.back());
    }
    sampler.stop();
    const double ourCpu = median(playerCpus);
    const double minimalCpu = median(minimalCpus);

    std::printf("the scene is offscreen (software scene graph, no window); "
                "bench/app/bench_window.py measures the real window\n");
    std::printf("ffmpeg decode to BGRA: %.2f s CPU\n", ffmpegCpu);
    std::printf("player + item, median of %d rounds: %.2f s CPU, of it the GUI thread %.2f s\n",
                rounds, ourCpu, median(guiCpus));
    std::printf("CPU ratio %.3f (must be <= 1.5)\n", ourCpu / ffmpegCpu);
    const double sizedCpu = median(sizedCpus);
    const auto [sizedLow, sizedHigh] = std::minmax_element(sizedCpus.begin(), sizedCpus.end());
    std::printf("minimal libvlc program with a picture-sized buffer, same clip: %.2f s CPU "
                "(%.2f to %.2f); the player over it %.3f, target <= 1.15\n",
                sizedCpu, *sizedLow, *sizedHigh, ourCpu / sizedCpu);
    std::printf("minimal libvlc program taking the padded buffer libvlc proposes: %.2f s CPU "
                "(ratio to ffmpeg %.3f; the player over it %.3f, for reference: libvlc resamples "
                "each picture there)\n",
                minimalCpu, minimalCpu / ffmpegCpu, ourCpu / minimalCpu);
    if (rss.size() > 6) {
        const qint64 early = rss[4], late = rss.back();
        std::printf("resident memory: %lld KiB after 5 s, %lld KiB at the end (growth %lld KiB "
                    "over %zu s)\n",
                    static_cast<long long>(early), static_cast<long long>(late),
                    static_cast<long long>(late - early), rss.size() - 5);
    }
    // Once the media has ended and the scene has drawn its empty frame, the player should hold
    // little more than before it started (target: within 30 MB).
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 afterPlayback = bench::residentKiB();
    const qint64 anonAfterPlayback = bench::anonymousKiB();
    std::printf("resident memory before the last media %lld KiB, 2 s after it ended %lld KiB: "
                "%+.1f MB (target within 30 MB); of it anonymous %+.1f MB\n",
                static_cast<long long>(beforePlayback), static_cast<long long>(afterPlayback),
                (afterPlayback - beforePlayback) * 1024 / 1e6,
                (anonAfterPlayback - anonBeforePlayback) * 1024 / 1e6);
    return 0;
}
