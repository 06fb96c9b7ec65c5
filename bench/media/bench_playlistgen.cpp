// Playlist generation for a one-hour recording: bytes read against the reading budget
// (200000 bytes per entry and 4 MiB at the end of each stream, plus the database) and wall time
// against ffmpeg copying the same programme through the generated master playlist.

#include "benchutil.h"
#include "playlistgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // A folder given as argument outlives the run and can be used again, while the default one
    // goes with the temporary directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("hour");
    // Only the database is looked for: a folder that has it is taken as a complete recording,
    // whatever its length.
    if (!QFile::exists(folder + "/tn_metadata.db")) {
        std::printf("making a one-hour recording in %s ...\n", qPrintable(folder));
        if (bench::makeRecording(folder, {"--length", "3600", "--size", "640x360", "--audio-tracks",
                                          "2"})
                    .isEmpty()) {
            std::printf("make_recording.py failed\n");
            return 1;
        }
    }

    // The first run also loads the SQLite driver; the median of the following runs is the
    // generation itself.
    QElapsedTimer clock;
    double firstSeconds = 0;
    qint64 read = 0;
    std::vector<double> runs;
    for (int i = 0; i < 6; ++i) {
        // The counter covers the whole process and includes reads served from the page cache, so a
        // warm cache does not make the figure smaller. Each pass overwrites the result, which
        // leaves the last run's bytes to be reported.
        const qint64 readBefore = bench::bytesRead();
        clock.start();
        const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(folder);
        const double s = clock.nsecsElapsed() / 1e9;
        read = bench::bytesRead() - readBefore;
        if (!r.ok) {
            std::printf("generation failed: %s\n", qPrintable(r.error));
            return 1;
        }
        if (i == 0)
            firstSeconds = s;
        else
            runs.push_back(s);
    }
    std::sort(runs.begin(), runs.end());
    // Six passes less the first leave five times, so this is index 2, the third fastest.
    const double genSeconds = runs[runs.size() / 2];

    qint64 entries = 0;
    int streams = 0;
    for (const QString &name : QDir(folder).entryList({"*.m3u8"}, QDir::Files)) {
        // The master lists the other playlists rather than media segments; counting it would add
        // another 4 MiB to the budget for a stream that does not exist.
        if (name == QLatin1String("master.m3u8"))
            continue;
        QFile f(folder + "/" + name);
        f.open(QIODevice::ReadOnly);
        entries += f.readAll().count("#EXTINF:");
        ++streams;
    }
    const qint64 dbBytes = QFileInfo(folder + "/tn_metadata.db").size();
    // For example, 3000 entries over three streams allow 600000000 + 12582912 bytes, plus the size
    // of the database.
    const qint64 budget = entries * 200000 + streams * qint64(4) * 1024 * 1024 + dbBytes;

    clock.restart();
    // Copying every stream to the null muxer decodes nothing and writes no file, so the time is
    // mostly reading and demuxing. The extension options make ffmpeg's HLS reader accept segment
    // files whatever their names end in.
    const bool copied = bench::runProgram(
            "ffmpeg", {"-v", "error", "-allowed_extensions", "ALL", "-allowed_segment_extensions",
                       "ALL", "-extension_picky", "0", "-i", folder + "/master.m3u8", "-map", "0",
                       "-c", "copy", "-f", "null", "-"});
    const double ffmpegSeconds = clock.nsecsElapsed() / 1e9;

    std::printf("playlist generation: %lld entries in %d streams, median %.4f s, fastest %.4f s "
                "(first run %.4f s; each run syncs its four playlists to disk)\n",
                static_cast<long long>(entries), streams, genSeconds, runs.front(), firstSeconds);
    std::printf("bytes read: %lld of a budget of %lld (ratio %.3f, must be <= 1)\n",
                static_cast<long long>(read), static_cast<long long>(budget),
                double(read) / budget);
    // Checked only after the generation figures are out, so a failed copy loses just the speed
    // ratio, which would mean nothing without a full pass.
    if (!copied) {
        std::printf("ffmpeg copy failed\n");
        return 1;
    }
    // A copy of 10 s against a median of 0.1 s prints 100.0x. Missing this limit or the byte
    // budget still returns 0; the reader has to compare the figures.
    std::printf("ffmpeg copy through master.m3u8: %.3f s; speed ratio %.1fx (first run %.1fx; "
                "must be >= 50)\n",
                ffmpegSeconds, ffmpegSeconds / genSeconds, ffmpegSeconds / firstSeconds);
    return 0;
}
