// Downloading a 256 MB recording from the simulator: RemoteDownload against a plain client that
// sends the same chunked FILE_DOWNLOAD requests for the same files and writes them to disk, run
// alternately in the same process. Prints both rates and their ratio (target: at least 0.95).
// Opens sockets: run it inside scripts/netns.

#include "benchutil.h"
#include "deviceidentity.h"
#include "remotedownload.h"
#include "simprocess.h"
#include "tnpoperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kHost = QStringLiteral("127.0.21.10");
constexpr qint64 kVideoBytes = 256LL * 1024 * 1024;

qint64 folderBytes(const QString &folder)
{
    qint64 n = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        n += f.size();
    return n;
}

// What a client written straight from the protocol does: each file chunk by chunk, each chunk
// written before the next is asked for, until an empty reply.
bool plainDownload(const QByteArray &idField, const QString &basename, const QStringList &files,
                   const QString &into)
{
    QDir().mkpath(into);
    for (const QString &name : files) {
        QFile out(into + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        quint64 offset = 0;
        for (;;) {
            const TnpCall call = tnpFileDownloadCall(idField, basename + QLatin1Char('/') + name,
                                                     offset);
            const TnpReply reply = tnpRequest(kHost, kTnpPort, call.header, call.payload,
                                              kTnpFileDownloadTimeoutMs, call.maxReplyPayload);
            if (!reply.error.isEmpty() || reply.header.p0 != 0) {
                if (name == QLatin1String("poster.png"))
                    break;
                return false;
            }
            if (reply.payload.isEmpty())
                break;
            if (out.write(reply.payload) != reply.payload.size())
                return false;
            offset += quint64(reply.payload.size());
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("OMBREL_IN_NETNS") != QLatin1String("1")) {
        std::printf("run inside scripts/netns: this benchmark opens sockets\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("OMBREL_SOURCE_DIR"))
        qputenv("OMBREL_SOURCE_DIR", OMBREL_SOURCE_DIR);
    QTemporaryDir dir;
    const QString drive = dir.filePath("drive");
    const QString recording = drive + "/Big";
    std::printf("making a recording with a 256 MB video file ...\n");
    if (bench::makeRecording(recording, {"--length", "2", "--poster"}).isEmpty())
        return 1;
    {
        // The download copies bytes, it does not read them: any content of the right size will do.
        QFile video(recording + "/video1");
        if (!video.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QByteArray block(4 << 20, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 24);
        for (qint64 n = 0; n < kVideoBytes; n += block.size())
            video.write(block);
    }
    const qint64 total = folderBytes(recording);
    QStringList files{"tn_metadata.db", "video1"};
    for (const QString &name : QDir(recording).entryList({"audio*", "title*"}, QDir::Files))
        files << name;
    files << "poster.png";

    SimProcess sim;
    if (!sim.start(QJsonObject{{"devices",
                                QJsonArray{QJsonObject{
                                        {"address", kHost}, {"drive", drive}, {"name", "Bench"}}}}},
                   15000, 3600)) {
        std::printf("simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }

    DeviceIdentity identity;
    const QString library = dir.filePath("library");
    QDir().mkpath(library);
    RemoteDownload downloader(&identity, nullptr);
    downloader.setLibraryRoot([&] { return library; });

    const auto subject = [&]() -> double {
        QDir(library + "/Big").removeRecursively();
        return bench::timeJob(
                downloader, [&] { downloader.download(kHost, "Big", total, "Big"); }, "download");
    };
    const QString plainInto = dir.filePath("plain/Big");
    const auto peer = [&]() -> double {
        QDir(plainInto).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        if (!plainDownload(identity.requesterId(), "Big", files, plainInto)) {
            std::printf("plain download failed\n");
            std::exit(1);
        }
        return clock.nsecsElapsed() / 1e9;
    };

    // Alternate, one warm-up each, and keep the fastest of each: the run least disturbed by the
    // rest of the machine.
    subject();
    peer();
    double best = 0;
    double bestPeer = 0;
    std::vector<double> ratios; // per round, the subject's time over the peer's
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    for (int i = 0; i < rounds; ++i) {
        // Each goes first in every other round, so neither always meets the other's leftovers.
        double a = 0;
        double b = 0;
        if (i % 2 == 0) {
            a = subject();
            b = peer();
        } else {
            b = peer();
            a = subject();
        }
        best = i == 0 ? a : std::min(best, a);
        bestPeer = i == 0 ? b : std::min(bestPeer, b);
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    const double medianRatio = ratios[ratios.size() / 2];
    if (folderBytes(library + "/Big") != total || folderBytes(plainInto) != total) {
        std::printf("sizes differ: %lld, %lld, expected %lld\n", folderBytes(library + "/Big"),
                    folderBytes(plainInto), total);
        return 1;
    }
    const double mb = total / 1e6;
    std::printf("download of %.1f MB (%d rounds, fastest): RemoteDownload %.3f s (%.1f MB/s), plain "
                "TNP client %.3f s (%.1f MB/s); throughput ratio %.3f of the fastest runs, %.3f "
                "median of the rounds (target >= 0.95)\n",
                mb, rounds, best, mb / best, bestPeer, mb / bestPeer, bestPeer / best,
                1.0 / medianRatio);
    return 0;
}
