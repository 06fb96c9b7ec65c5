// Library benchmarks, printed as ratios against a peer measured in the same run:
//  - a first scan of a 10,000-folder library (a fresh LocalSource and its model reset), against a
//    bare loop that only opens each tn_metadata.db and runs the same two queries;
//  - LocalSource::refresh of that library unchanged, against the first scan;
//  - parseRecordingList on a 10,000-entry device list, against QJsonDocument::fromJson alone.
//
// Usage: bench_library [LIBRARY_DIR]   (without a folder, tools/make_library.py makes one)

#include "librarymodel.h"
#include "localsource.h"
#include "recordinglist.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include "alternate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kFolders = 10000;
constexpr int kEntries = 10000;
constexpr int kRounds = 7;

int bareLoop(const QString &root)
{
    const QString name = QStringLiteral("bench-bare");
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const QDir dir(root);
        const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &folder : names) {
            db.setDatabaseName(dir.filePath(folder) + QStringLiteral("/tn_metadata.db"));
            if (!db.open())
                continue;
            {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT Json FROM info WHERE ID=1")) && query.next()
                    && !query.value(0).toByteArray().isEmpty())
                    ++rows;
                if (query.exec(QStringLiteral("SELECT Json FROM state WHERE ID=1")) && query.next())
                    query.value(0).toByteArray();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QByteArray deviceList(int entries)
{
    QJsonArray list;
    for (int i = 0; i < entries; ++i) {
        const int series = i % 60;
        list.append(QJsonObject{
                {"name", QStringLiteral("Series %1").arg(series)},
                {"title", QStringLiteral("Episode title number %1").arg(i)},
                {"description",
                 QStringLiteral("A synopsis of recording %1, a sentence or two long "
                                "as the guide gives it.")
                         .arg(i)},
                {"season_num", 1 + i % 7},
                {"episode_num", QString::number(1 + i % 24)},
                {"start_time", 1700000000 + i * 1800},
                {"air_date", "Mar 5, 2024"},
                {"series_id", 1000 + series},
                {"event_id", qint64(9007199254740993) + i},
                {"program_id", 50000 + i},
                {"chan_major", 7 + i % 5},
                {"chan_minor", 1},
                {"protocol", i % 10 == 0 ? "ATSC-3" : "ATSC-1"},
                {"num_seconds", 1800},
                {"duration", 1800},
                {"play_id", qint64(3000000000) + i},
                {"record_id", qint64(2200000000) + i},
                {"position", i % 1800},
                {"thumb_name", QStringLiteral("thumb_%1.jpg").arg(i)},
                {"poster", QStringLiteral("http://192.168.1.50/posters/%1.png").arg(series)},
                {"drive_path",
                 QStringLiteral("/media/drive/recordings/Series_%1_%2").arg(series).arg(i)},
                {"num_bytes", qint64(1500000000) + i},
                {"recording", false},
                {"encrypted", false},
                {"partial", i % 13 == 0},
                {"play_state", i % 3 == 0 ? "played" : "stopped"},
        });
    }
    return QJsonDocument(QJsonObject{{"recordings", list}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    // Users do not set TZ, so neither does the benchmark: the local-time conversions then cost
    // what they cost on their machines.
    const QByteArray savedZone = qgetenv("TZ");
    qunsetenv("TZ");
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-warning}%{message}%{endif}"));

    QTemporaryDir temp;
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (root.isEmpty() || !QDir(root).exists()) {
        if (root.isEmpty())
            root = temp.filePath(QStringLiteral("library"));
        std::printf("making a %d-folder library in %s ...\n", kFolders, qPrintable(root));
        std::fflush(stdout);
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        maker.setStandardOutputFile(QProcess::nullDevice());
        maker.start(QStringLiteral(OMBREL_PYTHON3),
                    {QStringLiteral(OMBREL_SOURCE_DIR "/tools/make_library.py"),
                     QStringLiteral("--count"), QString::number(kFolders),
                     QStringLiteral("--posters"), root});
        if (!maker.waitForFinished(-1) || maker.exitCode() != 0) {
            std::fprintf(stderr, "make_library.py failed\n");
            return 1;
        }
    }

    // A first scan: a fresh source, so nothing of an earlier scan is reused.
    const auto firstScan = [&root] {
        LocalSource source;
        LibraryModel model(&source);
        source.setRoot(QUrl::fromLocalFile(root));
        return model.count();
    };
    LocalSource source;
    LibraryModel model(&source);
    source.setRoot(QUrl::fromLocalFile(root));
    const int bareRows = bareLoop(root);
    std::printf("library: %lld recordings in the model, %d readable in the bare loop\n",
                qlonglong(model.count()), bareRows);

    const auto scan = bench::alternate([&] { firstScan(); }, [&] { bareLoop(root); }, kRounds);
    std::printf("times are this thread's CPU time, fastest of %d rounds; TZ unset\n", kRounds);
    std::printf("first scan of %d folders: scan + model reset %.1f ms, bare open + two queries "
                "%.1f ms, ratio %.2f (target <= 1.30)\n",
                kFolders, scan.first, scan.second, scan.first / scan.second);

    // Refresh of the unchanged library: every folder's record is kept from the last scan.
    const auto refresh = bench::alternate([&] { model.refresh(); }, [&] { firstScan(); }, kRounds);
    std::printf("refresh of the unchanged library: refresh + model reset %.1f ms, first scan "
                "%.1f ms, ratio %.2f (target <= 0.25)\n",
                refresh.first, refresh.second, refresh.first / refresh.second);

    // The device list is parsed on a pool thread in the program (the box source's listing task),
    // so it is measured on a thread of its own, away from the scanned library's heap.
    const QByteArray payload = deviceList(kEntries);
    const auto measureList = [&payload](const char *zone) {
        int parsed = 0;
        QPair<double, double> list;
        QThread *worker = QThread::create([&] {
            list = bench::alternate([&] { parsed = int(parseRecordingList(payload).size()); },
                                    [&] { QJsonDocument::fromJson(payload); }, kRounds * 3);
        });
        worker->start();
        worker->wait();
        delete worker;
        std::printf("device list of %d entries (%lld bytes, %d parsed, on a worker thread), "
                    "TZ=%s: parseRecordingList %.1f ms, QJsonDocument::fromJson %.1f ms, "
                    "ratio %.2f (target <= 2.00)\n",
                    kEntries, qlonglong(payload.size()), parsed, zone, list.first, list.second,
                    list.first / list.second);
    };
    measureList("(unset)");
    // Then with TZ set (to what it was, else to the system's zone file): the C library then
    // keeps its zone instead of looking at the file again.
    qputenv("TZ", savedZone.isEmpty() ? QByteArray(":/etc/localtime") : savedZone);
    measureList(qgetenv("TZ").constData());
    return 0;
}
