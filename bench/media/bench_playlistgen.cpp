// Playlist generation for a one-hour recording: bytes read per byte of media against the
// generation's read budget, and wall time against ffmpeg copying the same programme through the
// generated master playlist. Then folders whose segment index holds an entry every 64 bytes (a
// transport stream and fragmented MP4): their bytes read per byte of media and time per MB,
// against the one-hour recording's.

#include "benchutil.h"
#include "hlsplaylists.h"
#include "playlistgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Replaces the video row's segment index of a folder by one with an entry every `every` bytes of
// its media file and its nominal segment by 6 s (one segment per entry).
bool makeIndexDense(const QString &folder, qint64 every)
{
    // The last matching name in directory order wins. Playlists are skipped because generated ones
    // sit beside the media and would match the same pattern.
    QString video;
    for (const QString &name : QDir(folder).entryList({"video1*"}, QDir::Files))
        if (!name.endsWith(".m3u8"))
            video = name;
    const qint64 size = QFileInfo(folder + "/" + video).size();
    // The index is a packed run of 8-byte little-endian offsets, the first of them 0. A 200-byte
    // file with an entry every 64 bytes gives 0, 64, 128 and 192, so 32 bytes of blob. The step
    // must be above zero or the loop would not end.
    QByteArray blob;
    for (qint64 at = 0; at < size; at += every) {
        char word[8];
        qToLittleEndian<qint64>(at, word);
        blob.append(word, 8);
    }
    bool ok = false;
    {
        // The handle and its query live in this inner block so that both are gone before
        // removeDatabase, which Qt requires: a connection still in use there draws a warning and
        // leaves its queries invalid.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dense");
        db.setDatabaseName(folder + "/tn_metadata.db");
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.prepare("UPDATE flow SET Range = ?, Playlist = '#EXTM3U\n#EXTINF:6.0,\n' "
                           "WHERE Type = 'video'");
            q.addBindValue(blob);
            ok = ok && q.exec();
        }
    }
    QSqlDatabase::removeDatabase("dense");
    return ok;
}

// Outcome of one timed generation. The two read counts come from different places, so they can
// differ: the kernel's figure also takes in whatever else the process read meanwhile.
struct Measure
{
    bool ok = false;
    QString error;
    double seconds = 0;
    qint64 media = 0;
    qint64 counted = 0; // the generation's own count
    qint64 read = 0; // the kernel's count of the whole process's reads
};

// Runs one generation between two readings of the process-wide counter, so nothing else in the
// process should read files meanwhile. The time is taken before the second reading, which keeps
// the cost of parsing /proc out of it. The kernel counts reads served from the page cache too, so
// a warm cache does not lower the figure.
Measure measure(const QString &folder)
{
    Measure m;
    const qint64 before = bench::bytesRead();
    QElapsedTimer clock;
    clock.start();
    const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(folder);
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.read = bench::bytesRead() - before;
    m.ok = r.ok;
    m.error = r.error;
    m.media = r.mediaBytes;
    m.counted = r.bytesRead;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // A folder given as argument outlives the run and is used again next time if it already holds
    // its database. Without one the recording goes into the temporary directory and is deleted at
    // exit.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("hour");
    if (!QFile::exists(folder + "/tn_metadata.db")) {
        std::printf("making a one-hour recording in %s ...\n", qPrintable(folder));
        if (bench::makeRecording(folder,
                                 {"--length", "3600", "--size", "640x360", "--audio-tracks", "2"})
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
        const qint64 readBefore = bench::bytesRead();
        clock.start();
        const PlaylistGenerator::Result r = PlaylistGenerator::generatePlaylists(folder);
        const double s = clock.nsecsElapsed() / 1e9;
        // Overwritten on each pass, so the figure printed later is that of the last run.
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
    // Six runs less the first leave five sorted times, and index 5 / 2 = 2 is the middle one.
    const double genSeconds = runs[runs.size() / 2];

    // Counts the segments over the media playlists the runs above wrote. The master is left out as
    // it only refers to the others.
    qint64 entries = 0;
    int streams = 0;
    for (const QString &name : QDir(folder).entryList({"*.m3u8"}, QDir::Files)) {
        if (name == QLatin1String("master.m3u8"))
            continue;
        QFile f(folder + "/" + name);
        f.open(QIODevice::ReadOnly);
        entries += f.readAll().count("#EXTINF:");
        ++streams;
    }
    // One more generation, since the loop above keeps neither the media size nor the generation's
    // own count. Its time is also the base the dense folders are compared with.
    const Measure hour = measure(folder);
    const qint64 budget = mediaReadLimit(hour.media);

    clock.restart();
    // Stream copy to the null muxer reads and demuxes every mapped stream without decoding. The
    // extension options stop ffmpeg's HLS demuxer from refusing segments by their file name. A
    // failure is remembered and ends the program only after the dense folders have been measured.
    const bool copied = bench::runProgram("ffmpeg",
                                          {"-v", "error", "-allowed_extensions", "ALL",
                                           "-allowed_segment_extensions", "ALL", "-extension_picky",
                                           "0", "-i", folder + "/master.m3u8", "-map", "0", "-c",
                                           "copy", "-f", "null", "-"});
    const double ffmpegSeconds = clock.nsecsElapsed() / 1e9;

    std::printf("playlist generation: %lld entries in %d streams, median %.4f s, fastest %.4f s "
                "(first run %.4f s; each run syncs its four playlists to disk)\n",
                static_cast<long long>(entries), streams, genSeconds, runs.front(), firstSeconds);
    std::printf("bytes read: %lld (generation's count %lld) for %lld bytes of media: %.3f per "
                "byte of media; of the budget of %lld: ratio %.3f (must be <= 1)\n",
                static_cast<long long>(read), static_cast<long long>(hour.counted),
                static_cast<long long>(hour.media), double(read) / hour.media,
                static_cast<long long>(budget), double(read) / budget);

    // Folders whose segment index has an entry every 64 bytes.
    const double hourPerMb = hour.seconds / (hour.media / 1e6);
    bool denseOk = true;
    for (const auto &kind :
         {std::pair<const char *, QStringList>{"transport stream", {}},
          std::pair<const char *, QStringList>{"fragmented MP4", {"--atsc", "3"}}}) {
        // These folders always go into the temporary directory, even when the hour's folder was
        // given as argument.
        const QString dense = dir.filePath(QString("dense-%1").arg(kind.second.isEmpty() ? 1 : 3));
        if (bench::makeRecording(dense, QStringList{"--length", "120"} + kind.second).isEmpty()
            || !makeIndexDense(dense, 64)) {
            std::printf("could not make the %s folder\n", kind.first);
            return 1;
        }
        const Measure m = measure(dense);
        // The temporary error string behind qPrintable lives until the end of this full statement,
        // so its pointer stays valid for the call.
        std::printf("%s, an entry every 64 bytes: %s; %lld bytes read (generation's count %lld) "
                    "for %lld bytes of media: %.3f per byte of media (budget %.3f); %.3f s, "
                    "%.4f s per MB against %.4f s per MB for the hour: ratio %.2f\n",
                    kind.first, m.ok ? "generated" : qPrintable("failed: " + m.error),
                    static_cast<long long>(m.read), static_cast<long long>(m.counted),
                    static_cast<long long>(m.media), double(m.read) / m.media,
                    double(mediaReadLimit(m.media)) / m.media, m.seconds, m.seconds / (m.media / 1e6),
                    hourPerMb, (m.seconds / (m.media / 1e6)) / hourPerMb);
        // The kernel's count may pass the limit by 4 << 20 = 4,194,304 bytes: with a limit of
        // 10,000,000, a read of 14,194,304 still passes. One miss keeps the flag false for the
        // rest of the loop.
        denseOk = denseOk && m.ok && m.read <= mediaReadLimit(m.media) + (4 << 20);
    }
    if (!denseOk)
        std::printf("a dense folder failed or read past its budget\n");
    if (!copied) {
        std::printf("ffmpeg copy failed\n");
        return 1;
    }
    // A copy of 5 s against a median generation of 0.05 s prints as 100.0x. The bound is only
    // printed and does not affect the exit status.
    std::printf("ffmpeg copy through master.m3u8: %.3f s; speed ratio %.1fx (first run %.1fx; "
                "must be >= 50)\n",
                ffmpegSeconds, ffmpegSeconds / genSeconds, ffmpegSeconds / firstSeconds);
    return 0;
}
