// Start of playback: openAt to firstFrameReceived through the player and its item, against a
// minimal libvlc program with the same memory callbacks on the same file (play to first
// displayed picture). Rounds alternate; medians are compared.

#include "benchplayer.h"
#include "benchutil.h"
#include "playlistgenerator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Minimal
{
    std::vector<unsigned char> buffer;
    std::atomic<bool> shown{false};
    static unsigned format(void **opaque, char *chroma, unsigned *w, unsigned *h, unsigned *pitches,
                           unsigned *lines)
    {
        auto *self = static_cast<Minimal *>(*opaque);
        std::memcpy(chroma, "RV32", 4);
        pitches[0] = *w * 4;
        lines[0] = *h;
        self->buffer.assign(size_t(*w) * *h * 4, 0);
        return 1;
    }
    static void *lock(void *opaque, void **planes)
    {
        planes[0] = static_cast<Minimal *>(opaque)->buffer.data();
        return nullptr;
    }
    static void display(void *opaque, void *) { static_cast<Minimal *>(opaque)->shown = true; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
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

    const char *args[] = {"--no-video-title-show", "--no-snapshot-preview", "--sub-text-scale=80",
                          "--freetype-outline-thickness=4", "--aout=dummy"};
    libvlc_instance_t *vlc = libvlc_new(5, args);
    libvlc_media_player_t *mp = libvlc_media_player_new(vlc);
    Minimal minimal;
    libvlc_video_set_callbacks(mp, &Minimal::lock, nullptr, &Minimal::display, &minimal);
    libvlc_video_set_format_callbacks(mp, &Minimal::format, nullptr);

    std::vector<double> ours, theirs;
    for (int i = 0; i < rounds; ++i) {
        {
            QEventLoop loop;
            QObject::connect(scene.item, &VlcVideoItem::firstFrameReceived, &loop, &QEventLoop::quit);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            QElapsedTimer clock;
            clock.start();
            scene.player.openAt(QUrl::fromLocalFile(master), 0);
            loop.exec();
            ours.push_back(clock.nsecsElapsed() / 1e6);
            scene.player.stop();
        }
        {
            minimal.shown = false;
            QElapsedTimer clock;
            clock.start();
            libvlc_media_t *m = libvlc_media_new_path(vlc, master.toLocal8Bit().constData());
            libvlc_media_add_option(m, ":network-caching=1500");
            libvlc_media_player_set_media(mp, m);
            libvlc_media_release(m);
            libvlc_media_player_play(mp);
            while (!minimal.shown && clock.elapsed() < 20000)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            theirs.push_back(clock.nsecsElapsed() / 1e6);
            libvlc_media_player_stop(mp);
        }
    }
    libvlc_media_player_release(mp);
    libvlc_release(vlc);

    const double a = median(ours), b = median(theirs);
    std::printf("openAt -> firstFrameReceived: median %.1f ms over %d rounds\n", a, rounds);
    std::printf("minimal libvlc play -> first picture: median %.1f ms\n", b);
    std::printf("ratio %.3f; allowance 1.2 x %.1f + 50 = %.1f ms -> %s\n", a / b, b, 1.2 * b + 50,
                a <= 1.2 * b + 50 ? "within" : "OVER");
    return 0;
}
