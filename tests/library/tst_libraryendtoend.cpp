// A library of generated recording folders in every metadata form, scanned through the local
// source into the model, deleted to the trash and brought back.

#include "librarymodel.h"
#include "localsource.h"
#include "recordingfixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One generated folder and the row it must become. The script arguments and the expected values
// sit side by side, so an entry changed on one side must be changed on the other. Both the setup
// and checkRows() read the list of these.
struct Form
{
    const char *folder;
    QStringList args;
    // what the library must show
    const char *name;
    // Keeps the digits as they were stored, while the two numbers below are parsed. Show_D stores
    // the quoted strings "05" and "3", so the text is S05E3 but the season is 5.
    const char *seasonEpisode;
    // -1 stands for no season, as in Show_C and Show_G, where the script is given an empty value.
    // The episode follows the same rule.
    int season;
    int episode;
    // Empty, together with an ATSC version of -1, when the channel id can't be read, as with "zz"
    // in Show_F.
    const char *channel;
    int atscVersion;
    // Invalid when the stored start time can't be parsed (Show_H). A stored zero is a real date
    // here, the epoch (Show_G), whereas a zero air date counts as no date.
    QDateTime recordedAt;
    QDateTime airDate;
    int position;
    bool watched;
    bool isPartial;
    bool isSeries;
    bool poster;
    // Show_H uses 9007199254740993, which is 2^53 + 1. A double can't hold it and would give
    // ...992, so the row fails if the id passes through floating point on its way from the JSON.
    qint64 eventId;
};

// This instant is 2023-11-14 22:13:20 UTC. Show_F stores the same clock reading as a local time,
// so its expected date is built from date and time parts and equals kStart only where local time
// is UTC.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1700000000);
// Midnight in local time, because a QDateTime built from a date and a time without a zone is
// local.
const QDateTime kAirDate(QDate(2023, 11, 14), QTime(0, 0));

// Builds the list anew on each call. It is ordered by folder name, not by scan order, so rows have
// to be looked up by folder.
QList<Form> forms()
{
    // Values that the arguments don't set come from the script's defaults: season 1 and episode 2
    // in Show_F, event id 17 in all but Show_H. Show_E is watched at position 5 of 12 because its
    // play state says "Played", not because of how far it got.
    return {
            {"Show_A",
             {"--name", "Harbor Lights", "--season", "1", "--episode", "2", "--poster"},
             "Harbor Lights",
             "S1E2",
             1,
             2,
             "7.1 (ATSC-1)",
             1,
             kStart,
             kAirDate,
             0,
             false,
             false,
             true,
             true,
             17},
            {"Show_B",
             {"--atsc", "3", "--name", "harbor lights", "--season", "1", "--episode", "1"},
             "harbor lights",
             "S1E1",
             1,
             1,
             "7.1 (ATSC-3)",
             3,
             kStart,
             kAirDate,
             0,
             false,
             false,
             true,
             false,
             17},
            {"Show_C",
             {"--name", "Almanac", "--season", "", "--episode", "", "--info-form", "blob",
              "--start-time-form", "iso", "--no-state-row"},
             "Almanac",
             "",
             -1,
             -1,
             "7.1 (ATSC-1)",
             1,
             kStart,
             kAirDate,
             0,
             false,
             false,
             true,
             false,
             17},
            {"Show_D",
             {"--name", "Kitchen", "--season", "\"05\"", "--episode", "\"3\"", "--start-time-form",
              "millis-string"},
             "Kitchen",
             "S05E3",
             5,
             3,
             "7.1 (ATSC-1)",
             1,
             kStart,
             kAirDate,
             0,
             false,
             false,
             true,
             false,
             17},
            {"Show_E",
             {"--name", "Kitchen", "--season", "5", "--episode", "1", "--state-form", "blob",
              "--play-state", "Played", "--position", "5"},
             "Kitchen",
             "S5E1",
             5,
             1,
             "7.1 (ATSC-1)",
             1,
             kStart,
             kAirDate,
             5,
             true,
             false,
             true,
             false,
             17},
            {"Show_F",
             {"--name", "Quiz", "--start-time-form", "iso-local", "--air-date-form", "string",
              "--channel-id", "zz"},
             "Quiz",
             "S1E2",
             1,
             2,
             "",
             -1,
             QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)),
             QDateTime(),
             0,
             false,
             false,
             true,
             false,
             17},
            {"Show_G",
             {"--name", "Quiz", "--season", "", "--episode", "", "--start-time-form", "zero",
              "--air-date-form", "zero", "--series-id", "0"},
             "Quiz",
             "",
             -1,
             -1,
             "7.1 (ATSC-1)",
             1,
             QDateTime::fromSecsSinceEpoch(0),
             QDateTime(),
             0,
             false,
             false,
             false,
             false,
             17},
            {"Show_H",
             {"--name", "Valley", "--start-time-form", "junk", "--partial", "--event-id",
              "9007199254740993", "--state", "num_seconds", "--position", "1"},
             "Valley",
             "S1E2",
             1,
             2,
             "7.1 (ATSC-1)",
             1,
             QDateTime(),
             kAirDate,
             1,
             false,
             true,
             true,
             false,
             Q_INT64_C(9007199254740993)},
            {"Show_I",
             {"--name", "River", "--no-state-table", "--title-track", "--audio-tracks", "2",
              "--atsc", "3", "--channel-major", "30", "--channel-minor", "4"},
             "River",
             "S1E2",
             1,
             2,
             "30.4 (ATSC-3)",
             3,
             kStart,
             kAirDate,
             0,
             false,
             false,
             true,
             false,
             17},
    };
}

// Folders that are not recordings, and the warning each scan gives for them.
const QList<QPair<const char *, QStringList>> kNotRecordings{
        {"X_noinfo", {"--no-info-row"}},
        {"X_array", {"--info-json", "[1,2]"}},
        {"X_broken", {"--info-json", "{broken"}},
        {".ombrel-dl/Staged", {}},
};

// Sorted by name without regard to case, then season, then episode. "harbor lights" S1E1 (Show_B)
// therefore precedes "Harbor Lights" S1E2 (Show_A), and the Quiz without a season (Show_G)
// precedes Quiz S1E2 (Show_F). An entry added to forms() needs its place here too.
const QStringList kLibraryOrder{"Show_C", "Show_B", "Show_A", "Show_E", "Show_D",
                                "Show_G", "Show_F", "Show_I", "Show_H"};

} // namespace

// The folders are generated once into m_library and the single test works on them in stages, each
// stage relying on the state the previous one left on disk.
class TestLibraryEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanDeleteAndUndo();

private:
    bool make(const QString &folder, const QStringList &args);
    void expectScanWarnings();
    void checkRows(const LibraryModel &model, const LocalSource &source);

    QTemporaryDir m_library;
};

// Runs the generator script for one folder and waits for it. A script that can't be started, runs
// longer than 60 seconds, crashes or exits with a non-zero code gives false.
bool TestLibraryEndToEnd::make(const QString &folder, const QStringList &args)
{
    QProcess process;
    // Passes the script's error output through to the test's own, so a failed generation shows its
    // reason there.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The environment must name the source tree. When the variable is unset the path starts at
    // "/tools" and the script isn't found there.
    const QString script = qEnvironmentVariable("OMBREL_SOURCE_DIR") + "/tools/make_recording.py";
    process.start(qEnvironmentVariable("PYTHON3", "python3"),
                  QStringList{script, m_library.filePath(folder), "--size", "64x36"} + args);
    // The exit status is tested before the exit code, since the code means nothing after a crash.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// Qt Test runs this before the test function and skips that function if a check here fails, so the
// test can count on a complete library.
void TestLibraryEndToEnd::initTestCase()
{
    QVERIFY(m_library.isValid());
    for (const Form &form : forms())
        QVERIFY2(make(form.folder, form.args), form.folder);
    for (const auto &other : kNotRecordings)
        QVERIFY2(make(other.first, other.second), other.first);
}

// Announces one parse warning for each of the two folders with bad JSON. It must run before the
// scan, as ignoreMessage() only acts on later messages, and the test fails if an announced message
// doesn't arrive. The other two entries of kNotRecordings have no warning announced.
void TestLibraryEndToEnd::expectScanWarnings()
{
    for (const char *folder : {"X_array", "X_broken"}) {
        QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(
                        QStringLiteral("^readLocalRecording: JSON parse failed for .*/%1/tn_metadata.db")
                                .arg(folder)));
    }
}

// Compares each model row, and the source record at the same index, with its Form. A failed check
// returns from this helper only, so callers must test currentTestFailed() before they go on.
void TestLibraryEndToEnd::checkRows(const LibraryModel &model, const LocalSource &source)
{
    QHash<QString, Form> byFolder;
    for (const Form &form : forms())
        byFolder.insert(form.folder, form);

    // Also proves that none of the folders in kNotRecordings became a row, and keeps the loop from
    // indexing past the end.
    QCOMPARE(model.rowCount(), kLibraryOrder.size());
    for (int row = 0; row < kLibraryOrder.size(); ++row) {
        const Form form = byFolder.value(kLibraryOrder.at(row));
        const QString path = m_library.filePath(form.folder);
        const QModelIndex index = model.index(row, 0);
        const RecordingInfo &record = source.recordings().at(row);
        // Names the row and the expected folder in the failure text. The path is compared first,
        // so a wrong order is reported as such and not as a puzzling difference in some later
        // field.
        const QByteArray where = QByteArray("row ") + QByteArray::number(row) + " " + form.folder;

        QVERIFY2(index.data(LibraryModel::PathRole).toString() == path, where);
        QCOMPARE(index.data(LibraryModel::NameRole).toString(), QString(form.name));
        QCOMPARE(index.data(LibraryModel::TitleRole).toString(), QStringLiteral("Pilot"));
        QCOMPARE(index.data(LibraryModel::DescriptionRole).toString(),
                 QStringLiteral("A recording made for tests."));
        QCOMPARE(index.data(LibraryModel::SeasonEpisodeRole).toString(), QString(form.seasonEpisode));
        QCOMPARE(index.data(LibraryModel::SeasonRole).toInt(), form.season);
        QCOMPARE(index.data(LibraryModel::EpisodeRole).toInt(), form.episode);
        QCOMPARE(index.data(LibraryModel::ChannelRole).toString(), QString(form.channel));
        QCOMPARE(index.data(LibraryModel::AtscVersionRole).toInt(), form.atscVersion);
        QCOMPARE(index.data(LibraryModel::RecordedAtRole).toDateTime(), form.recordedAt);
        QCOMPARE(index.data(LibraryModel::AirDateRole).toDateTime(), form.airDate);
        // No Form overrides the duration, so one value fits all rows.
        QCOMPARE(index.data(LibraryModel::DurationRole).toInt(), 12);
        QCOMPARE(index.data(LibraryModel::PositionRole).toInt(), form.position);
        QCOMPARE(index.data(LibraryModel::WatchedRole).toBool(), form.watched);
        QCOMPARE(index.data(LibraryModel::IsSeriesRole).toBool(), form.isSeries);
        // Show_G stores series id 0, which means not a series. The others carry the script's
        // default, 4242.
        QCOMPARE(index.data(LibraryModel::SeriesIdRole).toLongLong(), form.isSeries ? 4242 : 0);
        QCOMPARE(index.data(LibraryModel::DeviceIdRole).toString(), QStringLiteral("10a1b2c3"));
        QCOMPARE(index.data(LibraryModel::MasterUrlRole).toUrl(),
                 QUrl::fromLocalFile(path + "/master.m3u8"));
        QCOMPARE(index.data(LibraryModel::HasPlaylistRole).toBool(), false);
        QCOMPARE(index.data(LibraryModel::PosterUrlRole).toUrl(),
                 form.poster ? QUrl::fromLocalFile(path + "/poster.png") : QUrl());
        // These three values are compared on the source's record, not through a model role.
        QCOMPARE(record.isPartial, form.isPartial);
        QCOMPARE(record.eventId, form.eventId);
        QCOMPARE(record.programId, qint64(9001));
    }
}

// Scan, delete in two overlapping batches, undo both, then rescan. Rows, records and file contents
// must come through unchanged.
void TestLibraryEndToEnd::scanDeleteAndUndo()
{
    // The model holds a pointer to the source, so the source is declared first and destroyed last.
    LocalSource source;
    LibraryModel model(&source);
    expectScanWarnings();
    model.setLibraryRoot(QUrl::fromLocalFile(m_library.path()));
    checkRows(model, source);
    // Without this return, a failure inside checkRows() would be followed by deletions based on a
    // list already known to be wrong.
    if (QTest::currentTestFailed())
        return;

    QHash<QString, QMap<QString, QByteArray>> digests;
    QStringList paths;
    for (const QString &folder : kLibraryOrder) {
        paths << m_library.filePath(folder);
        digests.insert(folder, RecordingFixture::folderDigest(m_library.filePath(folder)));
        // Guards the later comparison: two empty digests would be equal and prove nothing.
        QVERIFY(digests.value(folder).contains("video1"));
    }
    // Taken as a separate list before the removal, because the source's own list changes with each
    // remove() and restore().
    const QList<RecordingInfo> before = source.recordings();

    // Delete every other recording, then the rest, and undo both in reverse.
    QStringList firstHalf;
    // Takes rows 0, 2, 4, 6 and 8, five of the nine, so the removed rows are scattered and not one
    // block.
    for (int i = 0; i < paths.size(); i += 2)
        firstHalf << paths.at(i);
    const LocalRemoveResult first = source.remove(firstHalf);
    QCOMPARE(first.removed.size(), firstHalf.size());
    // Passes all nine paths again, including the five already gone. Only the remaining four may be
    // reported as removed.
    const LocalRemoveResult second = source.remove(paths);
    QCOMPARE(second.removed.size(), paths.size() - firstHalf.size());
    QCOMPARE(model.count(), 0);
    for (const QString &path : paths)
        QVERIFY(!QFileInfo::exists(path));

    // The last batch comes back first, so its rows return to an empty list and the first batch has
    // to be slotted in between them.
    QCOMPARE(source.restore(second.removed), second.removed.size());
    QCOMPARE(source.restore(first.removed), first.removed.size());
    checkRows(model, source);
    if (QTest::currentTestFailed())
        return;
    // Compares the whole record maps, which covers fields that checkRows() doesn't look at.
    for (int row = 0; row < before.size(); ++row)
        QCOMPARE(localRecordingMap(source.recordings().at(row)), localRecordingMap(before.at(row)));
    // Trash and restore must bring back the same file contents, not just the same metadata.
    for (const QString &folder : kLibraryOrder)
        QCOMPARE(RecordingFixture::folderDigest(m_library.filePath(folder)), digests.value(folder));

    // A rescan finds the same library; the unchanged broken folders are still reported, but
    // not logged again.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^readLocalRecording: ")));
    model.refresh();
    checkRows(model, source);
    // Only folders whose JSON failed to parse count as unreadable. The folder without an info row
    // and the staged one don't appear.
    QCOMPARE(model.unreadableFolders(),
             QStringList({m_library.filePath("X_array"), m_library.filePath("X_broken")}));
    if (QTest::currentTestFailed())
        return;
}

// No GUI application is needed, as posters are compared by URL and not loaded. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLibraryEndToEnd)
#include "tst_libraryendtoend.moc"
