// Start of playback: openAt to firstFrameReceived through the player and its item, against a
// minimal libvlc program with the same memory callbacks on the same file (play to first
// displayed picture). Rounds alternate; medians are compared.

#include "benchplayer.h"
#include "benchutil.h"
#include "benchvlc.h"
#include "playlistgenerator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Takes the vector by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: four rounds give index 2. It needs at least one
// value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin from the environment
    // while it is constructed.
    bench::useOffscreenScene();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath("rec");
    if (bench::makeRecording(folder, {"--length", "30", "--size", "1280x720"}).isEmpty()
        || !PlaylistGenerator::generatePlaylists(folder).ok) {
        std::printf("could not make the recording\n");
        return 1;
    }
    const QString master = folder + "/master.m3u8";
    const int rounds = argc > 1 ? atoi(argv[1]) : 7;

    bench::Scene scene(QSize(960, 540));

    bench::MinimalVlc minimal;

    std::vector<double> ours, theirs;
    for (int i = 0; i < rounds; ++i) {
        {
            QEventLoop loop;
            QObject::connect(scene.item, &VlcVideoItem::firstFrameReceived, &loop, &QEventLoop::quit);
            // A round with no picture ends here and is recorded at about 20000 ms. With the loop
            // as context, the timer dies with it and cannot fire into a later round.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            QElapsedTimer clock;
            clock.start();
            scene.player.openAt(QUrl::fromLocalFile(master), 0);
            loop.exec();
            ours.push_back(clock.nsecsElapsed() / 1e6);
            // Stopped after the time is taken, so teardown is not measured and this player is not
            // decoding during the peer's turn.
            scene.player.stop();
        }
        {
            // The display callback counts up from libvlc's side; a count left from the previous
            // round would end the wait below at once.
            minimal.frames = 0;
            QElapsedTimer clock;
            clock.start();
            minimal.play(master);
            while (minimal.frames == 0 && clock.elapsed() < 20000)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            theirs.push_back(clock.nsecsElapsed() / 1e6);
            minimal.stop();
        }
    }

    const double a = median(ours), b = median(theirs);
    std::printf("openAt -> firstFrameReceived: median %.1f ms over %d rounds\n", a, rounds);
    std::printf("minimal libvlc play -> first picture: median %.1f ms\n", b);
    // With a peer median of 100 ms the allowance is 170 ms: 160 prints "within", 171 prints
    // "OVER". The verdict is only printed and does not change the exit status.
    std::printf("ratio %.3f; allowance 1.2 x %.1f + 50 = %.1f ms -> %s\n", a / b, b, 1.2 * b + 50,
                a <= 1.2 * b + 50 ? "within" : "OVER");
    return 0;
}
