// Deleting a 200-recording series from a 5,000-recording box through the simulator and undoing
// it, against applying one fresh listing of the same box: the GUI thread's CPU time for each and
// the signals the sources and the models emit. Run inside a private network namespace:
//     scripts/netns build-<dir>/bench/bench_sources

#include "boxsource.h"
#include "deviceidentity.h"
#include "recordingfixture.h"
#include "remoterecordingsmodel.h"
#include "seenstore.h"
#include "simprocess.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The series must divide the list evenly: 5000 / 200 puts one episode in every 25 recordings,
// which makes exactly 200. With a remainder the drive could hold another number of episodes, and
// the size check after the delete would abort the run.
constexpr int kRecordings = 5000;
constexpr int kSeries = 200;
constexpr int kRounds = 5;
// An address in the loopback range, so traffic between the box and the simulator stays on this
// machine.
const QString kHost = QStringLiteral("127.0.3.200");
const QString kDeviceId = QStringLiteral("a1b2c3d40200");

// CPU time of the calling thread, in milliseconds: the GUI thread's own work, not the time it
// sits in the event loop waiting for the pool tasks and the device.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Signals of the box and of the device recordings model bound to it.
struct SignalCount
{
    int removed = 0;
    int inserted = 0;
    int updated = 0;
    // Counts the box's recordingsChanged signal, which the report prints as "replaced"; the other
    // three box counters stand for single recordings.
    int reset = 0;
    int rowsRemoved = 0;
    int rowsInserted = 0;
    int dataChanged = 0;
    int modelReset = 0;
    int sourceList = 0;

    QString text() const
    {
        return QStringLiteral("box %1 removed, %2 inserted, %3 updated, %4 replaced; "
                              "recordings model %5 rows removed, %6 rows inserted, %7 data "
                              "changes, %8 resets; source list %9")
                .arg(removed)
                .arg(inserted)
                .arg(updated)
                .arg(reset)
                .arg(rowsRemoved)
                .arg(rowsInserted)
                .arg(dataChanged)
                .arg(modelReset)
                .arg(sourceList);
    }
};

// Runs one operation and returns the CPU time this thread spent until the signal watched by the
// spy arrived. The spy must be newly made and already connected: an emission left from an earlier
// operation would end the measurement at once.
template <typename Start, typename Spy>
double measure(Start start, Spy &spy)
{
    const double before = threadCpuMs();
    start();
    // The signal may come while start() is still running. QSignalSpy::wait only sees emissions
    // made after it is called, so without the isEmpty test such a run would sit out the ten
    // minutes and abort.
    if (spy.isEmpty() && !spy.wait(600000))
        qFatal("bench_sources: no answer");
    return threadCpuMs() - before;
}

// Takes the list by value, so sorting leaves the caller's order alone. The list must not be empty.
// Five rounds give index 5 / 2 = 2, the true middle; an even count would give the upper of the two
// middle values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A value already set in the environment wins over the one compiled in; an empty one counts as
    // unset.
    if (qEnvironmentVariableIsEmpty("OMBREL_SOURCE_DIR"))
        qputenv("OMBREL_SOURCE_DIR", OMBREL_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("PYTHON3"))
        qputenv("PYTHON3", OMBREL_PYTHON3);

    // Holds the simulated drive and the state database. It is declared before the simulator and
    // the store, so it is destroyed, and the folder removed, after both.
    QTemporaryDir work;
    const QString drive = work.filePath(QStringLiteral("drive"));
    std::fprintf(stderr, "writing %d recording folders...\n", kRecordings);
    // The series is spread over the whole list, one episode in every 25 recordings.
    const int step = kRecordings / kSeries;
    for (int i = 0; i < kRecordings; ++i) {
        // With a step of 25 the episodes are i = 12, 37, 62 and so on up to 4987, which is 200 in
        // all.
        const bool inSeries = i % step == step / 2;
        // The other recordings share 97 names, "Show 0" to "Show 96". None equals "Big Series", so
        // the name alone picks out the series later.
        const QString name = inSeries ? QStringLiteral("Big Series")
                                      : QStringLiteral("Show %1").arg(i % 97);
        // JSON members without the enclosing braces. The event ids run from 100000 to 104999, so
        // no two recordings share one.
        const QByteArray extra =
                QStringLiteral(R"("title":"Episode %1","event_id":%2)").arg(i).arg(100000 + i).toUtf8();
        if (!RecordingFixture::writeRecording(
                    drive + QStringLiteral("/rec-%1").arg(i, 5, 10, QLatin1Char('0')), name,
                    1 + i % 5, 1 + i % 20, extra))
            qFatal("bench_sources: cannot write the drive");
    }

    SimProcess sim;
    // The address and the id must be those given to addBox below, as the box is meant to find this
    // very device.
    const QJsonObject device{
            {"address", kHost}, {"device_id", kDeviceId}, {"drive", drive}, {"name", "Bench"}};
    if (!sim.start(QJsonObject{{"devices", QJsonArray{device}}}, 120000, 3600))
        qFatal("bench_sources: %s", qPrintable(sim.errorString()));

    // Default-constructed QSettings objects take their location from these two names, so they are
    // set before the identity, the store and the manager exist.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("OmbrelBench"));
    DeviceIdentity identity;
    SeenStore store(work.filePath(QStringLiteral("ombrel_state.db")));
    SourceManager manager(&identity);
    manager.setSeenStore(&store);
    BoxTiming timing;
    timing.pingIntervalMs = 3600000; // no polling during the measurement
    timing.requestTimeoutMs = 60000;
    manager.setBoxTiming(timing);
    BoxSource *box = manager.boxForId(manager.addBox(kHost, QStringLiteral("Bench"), kDeviceId, 2));
    SourceListModel sourceList(&manager);
    RemoteRecordingsModel recordings(&manager);

    // Locals are destroyed in reverse order, so this object goes before the models and the
    // manager. That cuts the connections, and signals sent during teardown reach no counter.
    QObject context;
    SignalCount listingSignals, deleteSignals, undoSignals;
    // The lambdas below read this pointer at each emission, so they are connected once and every
    // phase only redirects it. It must point at a live SignalCount whenever a signal can arrive.
    SignalCount *current = nullptr;
    QObject::connect(box, &RecordingSource::recordingRemoved, &context, [&] { ++current->removed; });
    QObject::connect(box, &RecordingSource::recordingInserted, &context,
                     [&] { ++current->inserted; });
    QObject::connect(box, &RecordingSource::recordingUpdated, &context, [&] { ++current->updated; });
    QObject::connect(box, &RecordingSource::recordingsChanged, &context, [&] { ++current->reset; });
    QObject::connect(&sourceList, &QAbstractItemModel::dataChanged, &context,
                     [&] { ++current->sourceList; });
    QObject::connect(&recordings, &QAbstractItemModel::rowsRemoved, &context,
                     [&] { ++current->rowsRemoved; });
    QObject::connect(&recordings, &QAbstractItemModel::rowsInserted, &context,
                     [&] { ++current->rowsInserted; });
    QObject::connect(&recordings, &QAbstractItemModel::dataChanged, &context,
                     [&] { ++current->dataChanged; });
    QObject::connect(&recordings, &QAbstractItemModel::modelReset, &context,
                     [&] { ++current->modelReset; });

    // A first listing seeds the seen store, so every measured listing does the same work.
    {
        // These counts are thrown away; the object only gives the signals of the unmeasured
        // listing somewhere to go.
        SignalCount warm;
        current = &warm;
        QSignalSpy listed(box, &RecordingSource::refreshFinished);
        measure([&] { box->refresh(); }, listed);
    }
    if (box->recordings().size() != kRecordings)
        qFatal("bench_sources: listed %d recordings", int(box->recordings().size()));
    // The play ids are collected once and serve all ten deletes, five rounds in each of two
    // passes. This relies on the ids staying the same through undo and new listings.
    QVariantList series;
    for (const RecordingInfo &r : box->recordings()) {
        if (r.name == QLatin1String("Big Series"))
            series.append(r.playId);
    }

    // First the box alone, then with the device recordings model showing it, as the device
    // tab does.
    for (const bool shown : {false, true}) {
        // The model stays loaded from here on, which is why the pass without it has to come first.
        if (shown) {
            QSignalSpy listed(box, &RecordingSource::refreshFinished);
            SignalCount warm;
            current = &warm;
            // The load is awaited through the box's own refreshFinished and is not measured, so
            // the rounds below start with the model already filled.
            measure([&] { recordings.load(kHost); }, listed);
            if (recordings.rowCount() != kRecordings)
                qFatal("bench_sources: the model shows %d rows", recordings.rowCount());
        }
        QList<double> listing, deleting, undoing;
        for (int round = 0; round < kRounds; ++round) {
            // The counters start afresh in each round, so the printed signals are those of the
            // last round, while the times are medians over all five.
            listingSignals = deleteSignals = undoSignals = SignalCount();

            current = &listingSignals;
            QSignalSpy listed(box, &RecordingSource::refreshFinished);
            listing.append(measure([&] { box->refresh(); }, listed));

            current = &deleteSignals;
            QSignalSpy deleted(&manager, &SourceManager::deleteFinished);
            deleting.append(measure([&] { manager.deleteRecordings(box->id(), series); }, deleted));
            // The deleteFinished arguments are a text and then the success flag; undoFinished
            // below has them the other way round. Success alone is not enough: the box must also
            // be down to 4800 recordings.
            if (!deleted.at(0).at(1).toBool() || box->recordings().size() != kRecordings - kSeries)
                qFatal("bench_sources: delete failed: %s",
                       qPrintable(deleted.at(0).at(0).toString()));

            current = &undoSignals;
            QSignalSpy undone(&manager, &SourceManager::undoFinished);
            undoing.append(measure([&] { manager.undoDelete(); }, undone));
            // The full 5000 must be back, or the next round would list a smaller box and have no
            // series to delete.
            if (!undone.at(0).at(0).toBool() || box->recordings().size() != kRecordings)
                qFatal("bench_sources: undo failed: %s", qPrintable(undone.at(0).at(1).toString()));
            // Progress goes to stderr and the results to stdout, so the report can be redirected
            // alone.
            std::fprintf(stderr, "round %d: listing %.1f ms, delete %.1f ms, undo %.1f ms\n",
                         round + 1, listing.last(), deleting.last(), undoing.last());
        }

        const double list = median(listing);
        const double del = median(deleting);
        const double undo = median(undoing);
        std::printf("box of %d recordings, series of %d, %s; GUI-thread CPU time, median of %d "
                    "rounds\n",
                    kRecordings, kSeries,
                    shown ? "shown by the device recordings model" : "no model bound", kRounds);
        std::printf("  one fresh listing : %8.1f ms\n    signals: %s\n", list,
                    qPrintable(listingSignals.text()));
        std::printf("  delete the series : %8.1f ms\n    signals: %s\n", del,
                    qPrintable(deleteSignals.text()));
        std::printf("  undo the delete   : %8.1f ms\n    signals: %s\n", undo,
                    qPrintable(undoSignals.text()));
        // Ratios make runs on different machines comparable. Medians of 40 ms for listing, 20 ms
        // for delete and 30 ms for undo would print 0.50, 0.75 and 1.25.
        std::printf("  ratio delete / listing          : %.2f\n", del / list);
        std::printf("  ratio undo / listing            : %.2f\n", undo / list);
        std::printf("  ratio (delete + undo) / listing : %.2f (target <= 2)\n\n",
                    (del + undo) / list);
    }
    // The target is only printed, not enforced: a ratio above 2 still exits with 0, and only a
    // failed step aborts.
    return 0;
}
