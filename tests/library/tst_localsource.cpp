/*
 * Runs a LocalSource against real folders in a temporary library and checks how it scans, follows,
 * trashes, restores, deletes and updates recordings. The usual path is to write recordings with
 * RecordingFixture, point the source at the folder with setRoot, which scans before it returns,
 * and then act on it by path. Results are checked from three sides: the returned values, the rows
 * carried by the signals, and the files left on disk. Tests share nothing but the two members that
 * init() makes anew and cleanup() drops. An expected warning has to be announced before the call
 * that logs it, since an unannounced one fails the test.
 */
#include "librarymodel.h"
#include "localrecordingreader.h"
#include "localsource.h"
#include "recordingfixture.h"
#include "trash.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

namespace {

// Takes the first argument of each emission, in the order emitted, so a comparison checks the
// sequence of rows as well as the set. It fits the removed, inserted and updated signals, whose
// first argument is the row.
QList<int> rowsOf(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &args : spy)
        rows << args.at(0).toInt();
    return rows;
}

// Names in row order. They come from the metadata, not from the folder, so they tell recordings
// apart only where a test gave them different names.
QStringList namesOf(const RecordingSource &source)
{
    QStringList names;
    for (const RecordingInfo &r : source.recordings())
        names << r.name;
    return names;
}

QString trashInfoFor(const QString &trashPath)
{
    return Platform::trashInfoPath(trashPath);
}

// A drive without a trash: every move to the trash is refused.
class NoTrashSource : public LocalSource
{
protected:
    // Touches neither the folder nor the output path, so remove() has to cope with a refusal that
    // leaves everything in place.
    bool moveToTrash(const QString &, QString *) override { return false; }
};

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and around each row of its _data slot. No row sees the folders or the source of another.
class TestLocalSource : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void identity();
    void setRootRescansOnlyOnChange();
    void rootStates_data();
    void rootStates();
    void followsTheLibraryFolder();

    void removeAndRestoreKeepRows();
    void restoreIntoChangedList_data();
    void restoreIntoChangedList();
    void restoreSkipsExistingTarget();
    void unknownPathIgnored();
    void trashRoundTripIsByteIdentical();
    void reusedTrashNameRefused_data();
    void reusedTrashNameRefused();
    void refusedByTrash_data();
    void refusedByTrash();
    void deletePermanently();
    void deleteThroughLinkRemovesTheLinkOnly();
    void linkedFoldersListedOnce_data();
    void linkedFoldersListedOnce();
    void scanLeavesFolderUntouched_data();
    void scanLeavesFolderUntouched();
    void unreadableFoldersReported();
    void refreshEqualsFullScan_data();
    void refreshEqualsFullScan();

    void updatePosition_data();
    void updatePosition();
    void markPlaylistGenerated_data();
    void markPlaylistGenerated();

private:
    // A library of recordings named R0..R<n-1>, in that order.
    void makeLibrary(int n);
    // Only builds the path; the folder need not exist. Tests use this for rename targets and for
    // recordings about to be written.
    QString recordingPath(int i) const { return m_library->filePath(QStringLiteral("R%1").arg(i)); }

    // Declared before the source, so that member destruction, which runs backwards, also ends the
    // source while its folder still exists.
    std::unique_ptr<QTemporaryDir> m_library;
    std::unique_ptr<LocalSource> m_source;
};

void TestLocalSource::init()
{
    m_library = std::make_unique<QTemporaryDir>();
    QVERIFY(m_library->isValid());
    m_source = std::make_unique<LocalSource>();
    // Qt forgets these patterns after each test function, hence the call in init() and not once
    // for the class. The pattern matches any text; a message expected through ignoreMessage is
    // taken out first and does not fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestLocalSource::cleanup()
{
    // The source follows its folder, so it goes first and cannot react to the folder being
    // deleted.
    m_source.reset();
    m_library.reset();
}

// A QVERIFY that fails in here returns from this helper only; the calling test is marked as failed
// but runs on. Keep n at ten or less: R05 is listed right after R0, so names sort by character and
// an R10 would land before R2.
void TestLocalSource::makeLibrary(int n)
{
    for (int i = 0; i < n; ++i) {
        QVERIFY(RecordingFixture::writeRecording(recordingPath(i), QStringLiteral("R%1").arg(i), 1,
                                                 1, R"("duration":100)"));
        // Each recording gets its own filler, 'a' for R0, 'b' for R1 and so on, so that a folder
        // put back with another recording's content shows in a digest.
        QVERIFY(RecordingFixture::writeFile(recordingPath(i) + "/video1",
                                            QByteArray(4096, char('a' + i))));
    }
    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    QCOMPARE(m_source->recordings().size(), n);
}

// A source without a root is Ready and empty, not Offline: Offline is kept for a folder that was
// named and is missing.
void TestLocalSource::identity()
{
    QCOMPARE(m_source->id(), QStringLiteral("local"));
    QCOMPARE(m_source->displayName(), QStringLiteral("This Computer"));
    QCOMPARE(m_source->kind(), RecordingSource::Kind::Local);
    QCOMPARE(m_source->state(), RecordingSource::State::Ready);
    QVERIFY(m_source->root().isEmpty());
    QVERIFY(m_source->recordings().isEmpty());
    QVERIFY(m_source->lastError().isEmpty());
}

void TestLocalSource::setRootRescansOnlyOnChange()
{
    QVERIFY(RecordingFixture::writeRecording(recordingPath(0), "R0"));
    // Both spies are attached before the first setRoot, so the counts below cover everything the
    // source emits for this root.
    QSignalSpy changed(m_source.get(), &RecordingSource::recordingsChanged);
    QSignalSpy finished(m_source.get(), &RecordingSource::refreshFinished);
    const QUrl root = QUrl::fromLocalFile(m_library->path());

    m_source->setRoot(root);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_source->root(), root);
    QCOMPARE(m_source->recordings().size(), 1);

    // The same URL again must be a no-op: both counts stay at 1, where a rescan would make them 2.
    m_source->setRoot(root);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), (QList<QVariant>{true, QString()}));
}

// The library folder changes under the running program: a recording that another program puts
// there appears, the folder renamed away shows the missing-folder state, and renamed back it is
// listed again, each without a refresh by hand; the recordings unchanged keep their records.
void TestLocalSource::followsTheLibraryFolder()
{
    makeLibrary(2);
    const QString library = m_library->path();
    const RecordingInfo first = m_source->recordings().first();

    // Written under another folder and then renamed into place, so the recording turns up under
    // its final path complete, never with its metadata half written.
    QVERIFY(RecordingFixture::writeRecording(library + "/.incoming/R2", "R2"));
    QVERIFY(QDir().rename(library + "/.incoming/R2", recordingPath(2)));
    // The change is noticed through the event loop, which QTRY_COMPARE keeps running while it
    // polls. A plain QCOMPARE would look before the source had a chance to rescan.
    QTRY_COMPARE(m_source->recordings().size(), 3);

    // Has to come before the rename, since the rescan that follows logs the line. One call covers
    // one message, so this also checks that the missing folder is not logged a second time.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("scanLocalFolder: library root does not exist: " + library));
    QVERIFY(QDir().rename(library, library + "-away"));
    // A failed check returns from the test early; the guard then renames the folder back so that
    // the temporary directory still finds it to delete. It is dismissed once the rename below has
    // succeeded.
    auto back = qScopeGuard([&] { QDir().rename(library + "-away", library); });
    QTRY_COMPARE(m_source->state(), RecordingSource::State::Offline);
    QVERIFY(m_source->recordings().isEmpty());

    // A position write meanwhile finds no row: nothing stands for the missing folder.
    m_source->updatePosition(recordingPath(0), 30, false);
    QVERIFY(m_source->recordings().isEmpty());

    QVERIFY(QDir().rename(library + "-away", library));
    back.dismiss();
    QTRY_COMPARE(m_source->state(), RecordingSource::State::Ready);
    QTRY_COMPARE(m_source->recordings().size(), 3);
    QCOMPARE(m_source->recordings().first().path, first.path);
    QCOMPARE(m_source->recordings().first().name, first.name);
    QCOMPARE(m_source->recordings().first().duration, first.duration);
}

void TestLocalSource::rootStates_data()
{
    // Placeholders are needed because the data rows are built before init() has made the folder
    // for a row; rootStates() fills in the real path.
    QTest::addColumn<QString>("root"); // "<lib>" stands for the temporary library folder
    QTest::addColumn<RecordingSource::State>("state");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("warning");

    QTest::newRow("library folder") << "<lib>" << RecordingSource::State::Ready << 1 << QString();
    // A URL that is not a local file lists nothing, but it is neither Offline nor worth a warning.
    QTest::newRow("web address") << "http://example.com/lib" << RecordingSource::State::Ready << 0
                                 << QString();
    // The same as the root of a new source, so setRoot would do nothing here without the detour
    // through another root in rootStates().
    QTest::newRow("empty URL") << "" << RecordingSource::State::Ready << 0 << QString();
    QTest::newRow("missing folder") << "<lib>/gone" << RecordingSource::State::Offline << 0
                                    << "scanLocalFolder: library root does not exist: <lib>/gone";
}

void TestLocalSource::rootStates()
{
    QFETCH(QString, root);
    QFETCH(RecordingSource::State, state);
    QFETCH(int, count);
    QFETCH(QString, warning);
    QVERIFY(RecordingFixture::writeRecording(recordingPath(0), "R0"));

    root.replace("<lib>", m_library->path());
    warning.replace("<lib>", m_library->path());
    // Only a text that starts with '/' after the replacement is a file path. "<lib>/gone" becomes
    // a file URL, while the web address and the empty text go to QUrl as they are.
    const QUrl url = root.startsWith('/') ? QUrl::fromLocalFile(root) : QUrl(root);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    // Start from a different root so that every case rescans.
    m_source->setRoot(QUrl::fromLocalFile(m_library->filePath("R0")));
    // Attached after the first setRoot, so the counts cover only the root under test. The first
    // root is an existing folder and leaves the state Ready, which is why a signal is due for
    // Offline alone.
    QSignalSpy stateSpy(m_source.get(), &RecordingSource::stateChanged);
    QSignalSpy finished(m_source.get(), &RecordingSource::refreshFinished);
    m_source->setRoot(url);
    QCOMPARE(m_source->state(), state);
    QCOMPARE(stateSpy.size(), state == RecordingSource::State::Ready ? 0 : 1);
    QCOMPARE(m_source->recordings().size(), count);
    QCOMPARE(finished.size(), 1);
    // Finding the folder missing still counts as a successful refresh: the absence is told by the
    // state, not by the success flag or the error text.
    QCOMPARE(finished.last(), (QList<QVariant>{true, QString()}));
}

void TestLocalSource::removeAndRestoreKeepRows()
{
    makeLibrary(5);
    const auto before = m_source->recordings();
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);
    QSignalSpy insertedSpy(m_source.get(), &RecordingSource::recordingInserted);

    // The paths are given out of order on purpose: neither the signals nor the result may depend
    // on the order of the request.
    const LocalRemoveResult result = m_source->remove(
            {recordingPath(4), recordingPath(1), recordingPath(2)});
    // Rows are removed from the highest down, so each number is valid in the list as it stands at
    // that moment. Going 1, 2, 4 instead, the old row 2 would already sit at 1 when its turn came.
    QCOMPARE(rowsOf(removedSpy), (QList<int>{4, 2, 1}));
    QCOMPARE(result.removed.size(), 3);
    QList<int> rows;
    for (const RemovedRecording &r : result.removed) {
        rows << r.row;
        QCOMPARE(r.recording.path, before.at(r.row).path);
        QVERIFY(!QFileInfo::exists(r.recording.path));
        QVERIFY(QFileInfo(r.trashPath).isDir());
    }
    // The result runs the other way, in ascending order and with the rows from before the removal,
    // which is the order restore() needs to insert in.
    QCOMPARE(rows, (QList<int>{1, 2, 4}));
    QVERIFY(result.inUse.isEmpty() && result.noTrash.isEmpty());
    QCOMPARE(namesOf(*m_source), (QStringList{"R0", "R3"}));

    QCOMPARE(m_source->restore(result.removed), 3);
    // Inserting upwards rebuilds the list: R0, R3 takes R1 at 1, then R2 at 2, which pushes R3 to
    // 3, and R4 at 4. Any other order would put some of them at a wrong index.
    QCOMPARE(rowsOf(insertedSpy), (QList<int>{1, 2, 4}));
    QCOMPARE(namesOf(*m_source), (QStringList{"R0", "R1", "R2", "R3", "R4"}));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m_source->recordings().at(i).path, before.at(i).path);
}

void TestLocalSource::restoreIntoChangedList_data()
{
    QTest::addColumn<bool>("addOne");
    QTest::addColumn<QStringList>("expected");
    // A rescan listed one more recording (R05 sorts right after R0): each row goes back to its
    // old index.
    QTest::newRow("longer list") << true << QStringList{"R0", "R1", "R2", "R05", "R4", "R3"};
    // R0 was deleted meanwhile: rows beyond the end go to the end.
    QTest::newRow("shorter list") << false << QStringList{"R3", "R1", "R2", "R4"};
}

// Rows in a removal result are indexes into a list that may have changed since. They are used as
// plain positions and cut to the length of the list, without sorting the list again.
void TestLocalSource::restoreIntoChangedList()
{
    QFETCH(bool, addOne);
    QFETCH(QStringList, expected);
    makeLibrary(5);
    const LocalRemoveResult result = m_source->remove(
            {recordingPath(1), recordingPath(2), recordingPath(4)});
    QCOMPARE(result.removed.size(), 3);
    if (addOne) {
        QVERIFY(RecordingFixture::writeRecording(m_library->filePath("R05"), "R05", 1, 1));
        m_source->refresh();
        QCOMPARE(namesOf(*m_source), (QStringList{"R0", "R05", "R3"}));
    } else {
        QVERIFY(m_source->deletePermanently({recordingPath(0)}).isEmpty());
        QCOMPARE(namesOf(*m_source), (QStringList{"R3"}));
    }
    // Longer list: R0, R05, R3 takes R1 at 1, R2 at 2 and R4 at 4, which leaves R05 at 3 and R3
    // last. Shorter list: R3 takes R1 at 1 and R2 at 2; row 4 lies beyond the three entries, so R4
    // is appended.
    QCOMPARE(m_source->restore(result.removed), 3);
    QCOMPARE(namesOf(*m_source), expected);
}

void TestLocalSource::restoreSkipsExistingTarget()
{
    makeLibrary(2);
    const LocalRemoveResult result = m_source->remove({recordingPath(1)});
    QCOMPARE(result.removed.size(), 1);
    // The user made a new folder with the old name.
    QVERIFY(RecordingFixture::writeFile(recordingPath(1) + "/mine.txt", "new"));
    QSignalSpy insertedSpy(m_source.get(), &RecordingSource::recordingInserted);

    // A folder that now holds the old path wins. The recording is skipped without a warning, gets
    // no row and stays in the trash, so nothing is merged or overwritten and it can still be
    // brought back.
    QCOMPARE(m_source->restore(result.removed), 0);
    QCOMPARE(insertedSpy.size(), 0);
    QCOMPARE(QDir(recordingPath(1)).entryList(QDir::Files), QStringList{"mine.txt"});
    QVERIFY(QFileInfo(result.removed.first().trashPath).isDir());

    // Entries without a trash path (device recordings) are skipped as well.
    RemovedRecording deviceItem;
    // Nothing exists at this path, so the entry is not skipped for the reason tested above.
    deviceItem.recording.path = m_library->filePath("elsewhere");
    QCOMPARE(m_source->restore({deviceItem}), 0);
}

void TestLocalSource::unknownPathIgnored()
{
    makeLibrary(2);
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);
    // Paths are compared exactly, so neither a name that is not there nor the right path in
    // capitals matches a row. Such a path ends up in none of the three lists; it is not reported
    // as a failure.
    const LocalRemoveResult result = m_source->remove(
            {m_library->filePath("nothing"), recordingPath(0).toUpper()});
    QVERIFY(result.removed.isEmpty() && result.inUse.isEmpty() && result.noTrash.isEmpty());
    QCOMPARE(removedSpy.size(), 0);
    QCOMPARE(m_source->recordings().size(), 2);
}

void TestLocalSource::trashRoundTripIsByteIdentical()
{
    makeLibrary(3);
    // Binary content and a file in a subfolder make the digest cover more than the flat set of
    // files makeLibrary() writes.
    QVERIFY(RecordingFixture::writeFile(recordingPath(1) + "/poster.png", QByteArray(777, '\x89')));
    QVERIFY(RecordingFixture::writeFile(recordingPath(1) + "/sub/title1", "subtitle"));
    // Reads the folder again now that it has a poster, so that the posterUrl compared at the end
    // comes from a record made with the poster in place.
    m_source->refresh();
    const QMap<QString, QByteArray> digest = RecordingFixture::folderDigest(recordingPath(1));
    const RecordingInfo record = m_source->recordings().at(1);

    const LocalRemoveResult result = m_source->remove({recordingPath(1)});
    QCOMPARE(result.removed.size(), 1);
    const QString trashPath = result.removed.first().trashPath;
    // The folder went to the freedesktop trash of this test's data folder, with its record.
    const QString trashHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + "/Trash";
    QVERIFY2(trashPath.startsWith(trashHome + "/files/"), qPrintable(trashPath));
    // The freedesktop trash keeps two things per item, the content under files and a record of its
    // origin under info. Restoring has to clear both, or the trash would go on listing an item
    // whose content is gone.
    const QString info = trashInfoFor(trashPath);
    QVERIFY(QFileInfo::exists(info));

    QCOMPARE(m_source->restore(result.removed), 1);
    QCOMPARE(RecordingFixture::folderDigest(recordingPath(1)), digest);
    QVERIFY(!QFileInfo::exists(trashPath));
    QVERIFY(!QFileInfo::exists(info));
    QCOMPARE(m_source->recordings().at(1).path, record.path);
    QCOMPARE(m_source->recordings().at(1).posterUrl, record.posterUrl);
}

void TestLocalSource::reusedTrashNameRefused_data()
{
    QTest::addColumn<QByteArray>("record"); // the stranger's record; null: none at all
    QTest::newRow("record names another folder") << QByteArray(
            "[Trash Info]\nPath=/home/someone/Documents/R1\nDeletionDate=2024-01-01T00:00:00\n");
    // A default QByteArray is null, which isNull() tells apart from a record that is merely empty.
    QTest::newRow("no record") << QByteArray();
    QTest::newRow("record without a path")
            << QByteArray("[Trash Info]\nDeletionDate=2024-01-01T00:00:00\n");
}

// A trash path alone does not prove that the folder there is the one removed, because names are
// reused once the trash is emptied. restore() has to find the original path in the item's record;
// a record with another path, without a path or absent altogether means refusal.
void TestLocalSource::reusedTrashNameRefused()
{
    QFETCH(QByteArray, record);
    makeLibrary(2);
    const LocalRemoveResult result = m_source->remove({recordingPath(1)});
    QCOMPARE(result.removed.size(), 1);
    const QString trashPath = result.removed.first().trashPath;
    const QString info = trashInfoFor(trashPath);

    // The trash is emptied, and another folder trashed later gets the same name.
    QVERIFY(QDir(trashPath).removeRecursively());
    QVERIFY(QFile::remove(info));
    QVERIFY(RecordingFixture::writeFile(trashPath + "/letter.txt", "private"));
    if (!record.isNull())
        QVERIFY(RecordingFixture::writeFile(info, record));

    QTest::ignoreMessage(QtWarningMsg, qPrintable("LocalSource: couldn't restore " + trashPath));
    QSignalSpy insertedSpy(m_source.get(), &RecordingSource::recordingInserted);
    QCOMPARE(m_source->restore(result.removed), 0);
    QCOMPARE(insertedSpy.size(), 0);
    // After the refusal the stranger's folder and its record are where they were, and nothing has
    // appeared in the library.
    QVERIFY(!QFileInfo::exists(recordingPath(1)));
    QVERIFY(QFileInfo::exists(trashPath + "/letter.txt"));
    QCOMPARE(QFileInfo::exists(info), !record.isNull());
    QCOMPARE(namesOf(*m_source), QStringList{"R0"});
}

void TestLocalSource::refusedByTrash_data()
{
    QTest::addColumn<bool>("held"); // a folder in the way of the in-use probe's rename
    QTest::newRow("no trash on this drive") << false;
    QTest::newRow("rename refused: in use") << true;
}

// Two refusals that must stay apart: a folder in use goes to inUse, one that the drive cannot
// trash goes to noTrash. In both, the recording keeps its row and its files.
void TestLocalSource::refusedByTrash()
{
    QFETCH(bool, held);
    // Replaced before makeLibrary(), which sets the root on whatever source the member holds at
    // that time.
    m_source = std::make_unique<NoTrashSource>();
    makeLibrary(2);
    const QMap<QString, QByteArray> digest = RecordingFixture::folderDigest(recordingPath(1));
    // Takes the name the probe renames the folder to. The file inside matters: on POSIX systems a
    // rename may replace an empty directory, but not one with content.
    if (held)
        QVERIFY(RecordingFixture::writeFile(recordingPath(1) + ".ombrel-check/x", "x"));
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);

    const LocalRemoveResult result = m_source->remove({recordingPath(1)});
    QVERIFY(result.removed.isEmpty());
    // This source refuses the trash in the held case too, so an empty noTrash there shows that the
    // probe comes first and ends the attempt.
    QCOMPARE(result.noTrash, held ? QStringList() : QStringList{recordingPath(1)});
    QCOMPARE(result.inUse, held ? QStringList{recordingPath(1)} : QStringList());
    QCOMPARE(removedSpy.size(), 0);
    QCOMPARE(m_source->recordings().size(), 2);
    // Never deleted, never left under the probe's name.
    QCOMPARE(RecordingFixture::folderDigest(recordingPath(1)), digest);
    // In the held case the folder of that name is the test's own, so its absence is expected only
    // in the other.
    QVERIFY(!QFileInfo::exists(recordingPath(1) + ".ombrel-check") || held);
}

void TestLocalSource::deletePermanently()
{
    makeLibrary(3);
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);
    QSignalSpy changedSpy(m_source.get(), &RecordingSource::recordingsChanged);
    // The third path is not in the list. It is passed over and not returned as failed, so an empty
    // result does not mean that every given path was deleted.
    const QStringList failed = m_source->deletePermanently(
            {recordingPath(0), recordingPath(2), m_library->filePath("x")});
    QVERIFY(failed.isEmpty());
    // Highest row first, as in remove(). Each row is signalled by itself, with no
    // recordingsChanged, so a view can keep its place.
    QCOMPARE(rowsOf(removedSpy), (QList<int>{2, 0}));
    QCOMPARE(changedSpy.size(), 0);
    QVERIFY(!QFileInfo::exists(recordingPath(0)) && !QFileInfo::exists(recordingPath(2)));
    QCOMPARE(namesOf(*m_source), QStringList{"R1"});
}

void TestLocalSource::deleteThroughLinkRemovesTheLinkOnly()
{
    QTemporaryDir outside;
    const QString target = outside.filePath("Kept");
    QVERIFY(RecordingFixture::writeRecording(target, "Linked"));
    QVERIFY(RecordingFixture::writeFile(target + "/video1", QByteArray(4096, 'v')));
    const QMap<QString, QByteArray> digest = RecordingFixture::folderDigest(target);
    const QString link = m_library->filePath("Linked");
    QVERIFY(QFile::link(target, link));
    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    QCOMPARE(namesOf(*m_source), QStringList{"Linked"});

    // A recursive delete that followed the link would empty the folder outside the library; only
    // the link itself may go.
    QVERIFY(m_source->deletePermanently({link}).isEmpty());
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well to
    // be sure that the link is gone.
    QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    QCOMPARE(RecordingFixture::folderDigest(target), digest);
    QCOMPARE(m_source->recordings().size(), 0);
}

// Each real folder is one recording, whatever links lead to it.
void TestLocalSource::linkedFoldersListedOnce_data()
{
    // The names are chosen for their order: A and B sort before R0, Y and Z after it. The real
    // folder wins over links in either position; among links to one folder elsewhere the first by
    // name is listed, and under the link's own name. A dangling link is left out without a
    // warning.
    QTest::addColumn<QStringList>("links"); // "name=target", target "<lib>/..." or "<out>/..."
    QTest::addColumn<QStringList>("folders"); // the listed folders' names in the library

    QTest::newRow("link to a folder of the library")
            << QStringList{"Z=<lib>/R0"} << QStringList{"R0"};
    QTest::newRow("link listed before its target") << QStringList{"A=<lib>/R0"} << QStringList{"R0"};
    QTest::newRow("two links to one folder of the library")
            << QStringList{"A=<lib>/R0", "B=<lib>/R0"} << QStringList{"R0"};
    QTest::newRow("link to a folder elsewhere") << QStringList{"Z=<out>/X"} << QStringList{"R0", "Z"};
    QTest::newRow("two links to one folder elsewhere")
            << QStringList{"Y=<out>/X", "Z=<out>/X"} << QStringList{"R0", "Y"};
    QTest::newRow("dangling link") << QStringList{"Z=<out>/none"} << QStringList{"R0"};
}

void TestLocalSource::linkedFoldersListedOnce()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, folders);
    QTemporaryDir outside;
    // Both recordings are called "Show", so a row can be told only by its folder name, which is
    // what the test collects.
    QVERIFY(RecordingFixture::writeRecording(recordingPath(0), "Show"));
    QVERIFY(RecordingFixture::writeRecording(outside.filePath("X"), "Show"));
    for (const QString &link : std::as_const(links)) {
        // "Z=<lib>/R0" splits at the sign into the target "<lib>/R0", here, and the link name "Z",
        // below.
        QString target = link.section('=', 1);
        target.replace("<lib>", m_library->path()).replace("<out>", outside.path());
        QVERIFY(QFile::link(target, m_library->filePath(link.section('=', 0, 0))));
    }
    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    QStringList listed;
    for (const RecordingInfo &r : m_source->recordings())
        listed << QFileInfo(r.path).fileName();
    QCOMPARE(listed, folders);
}

namespace {

// Every entry of a folder with its size and modification time, to tell whether anything at all
// was written: a byte, a time stamp or a new file such as -wal or -shm.
QMap<QString, QString> folderState(const QString &folder)
{
    QMap<QString, QString> state;
    // Hidden and system entries are included, which also brings in dangling links, so that no
    // stray file is missed. Links to folders are not followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The folder itself is part of the state: a file created and deleted again leaves no entry
    // behind, but it changes the folder's modification time.
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        // The metadata change time catches a changed permission, or a modification time that was
        // set back. The access time is left out, because mere reading may move it.
        state.insert(path,
                     QStringLiteral("%1 %2 %3")
                             .arg(info.size())
                             .arg(info.lastModified().toMSecsSinceEpoch())
                             .arg(info.metadataChangeTime().toMSecsSinceEpoch()));
    }
    // Content digests catch a rewrite that leaves size and time stamps alike. A key that is not in
    // the map yet gets an entry of its own, which the comparison covers just as well.
    const QMap<QString, QByteArray> digest = RecordingFixture::folderDigest(folder);
    for (auto d = digest.cbegin(); d != digest.cend(); ++d)
        state[d.key()] += QLatin1Char(' ') + QString::fromLatin1(d.value().toHex());
    return state;
}

// Covers the folder and the files directly in it, not subfolders. Folders keep the execute bit
// when read-only, since without it their files could not be opened at all.
void setReadOnly(const QString &folder, bool readOnly)
{
    const QFileDevice::Permissions read = QFileDevice::ReadOwner | QFileDevice::ReadUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    const QFileDevice::Permissions exec = QFileDevice::ExeOwner | QFileDevice::ExeUser
            | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        QFile::setPermissions(it.next(), readOnly ? read : read | write);
    QFile::setPermissions(folder, readOnly ? read | exec : read | write | exec);
}

} // namespace

void TestLocalSource::scanLeavesFolderUntouched_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("rollback journal") << false << false;
    QTest::newRow("WAL database") << true << false;
    QTest::newRow("WAL database in a read-only folder") << true << true;
    QTest::newRow("read-only folder") << false << true;
}

void TestLocalSource::scanLeavesFolderUntouched()
{
    QFETCH(bool, wal);
    QFETCH(bool, readOnly);
    const QString folder = recordingPath(0);
    QVERIFY(RecordingFixture::writeRecording(folder, "Walled", 1, 2));
    if (wal) {
        // SQLite stores the WAL mode in the database file, so it outlasts this connection, whose
        // close removes the -wal file. An ordinary later read would create -wal and -shm again,
        // which is the trace this test looks for.
        QVERIFY(RecordingFixture::runSql(folder + "/tn_metadata.db", {"PRAGMA journal_mode=WAL"}));
        QVERIFY(!QFileInfo::exists(folder + "/tn_metadata.db-wal"));
    }
    if (readOnly)
        setReadOnly(folder, true);
    // Taken after the permissions are set, since setting them moves the metadata change time that
    // folderState() records.
    const QMap<QString, QString> before = folderState(m_library->path());

    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    m_source->refresh();
    RecordingInfo restored;
    // Reads the folder directly as well, so the single read is held to the same rule as the scan.
    QVERIFY(readLocalRecording(folder, &restored));
    const QMap<QString, QString> after = folderState(m_library->path());
    // Made writable after the second state is taken, because this too changes time stamps, but
    // before the comparisons: a failing one returns at once and would leave a folder that the
    // temporary directory cannot delete.
    if (readOnly)
        setReadOnly(folder, false);

    QCOMPARE(namesOf(*m_source), QStringList{"Walled"});
    QCOMPARE(after, before);
}

void TestLocalSource::unreadableFoldersReported()
{
    QVERIFY(RecordingFixture::writeRecording(m_library->filePath("Good"), "Good"));
    QVERIFY(RecordingFixture::writeFile(m_library->filePath("Garbage/tn_metadata.db"),
                                        QByteArray(4096, 'x')));
    QVERIFY(RecordingFixture::writeRecording(m_library->filePath("Truncated"), "Truncated"));
    {
        QFile db(m_library->filePath("Truncated/tn_metadata.db"));
        // Keeps the start of the database and cuts off the rest. The block closes the file before
        // the scan opens it.
        QVERIFY(db.resize(1000));
    }
    QVERIFY(RecordingFixture::writeRecording(m_library->filePath("Endless"), "Endless"));
    // Puts an endless view in place of the table: i counts up from 1 and never falls below 0, so
    // the query yields no row and never ends by itself. The reader has to give up on its own for
    // the scan to return.
    QVERIFY(RecordingFixture::runSql(
            m_library->filePath("Endless/tn_metadata.db"),
            {"DROP TABLE info",
             "CREATE VIEW info AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
             "SELECT 1 AS ID, '{}' AS Json FROM n WHERE i < 0"}));
    // Not recordings, and not reported: no metadata, or metadata without a description row.
    QVERIFY(QDir().mkpath(m_library->filePath("Media only")));
    RecordingFixture::Metadata noRow;
    noRow.info = "{}";
    noRow.infoRowId = 2;
    QVERIFY(RecordingFixture::writeMetadata(m_library->filePath("No row"), noRow));

    // In name order, not in the order written above, because the lists are compared element by
    // element.
    const QStringList unreadable{m_library->filePath("Endless"), m_library->filePath("Garbage"),
                                 m_library->filePath("Truncated")};
    // One expected line per folder; a folder that is not logged fails the test just as one logged
    // twice does.
    for (const QString &path : unreadable)
        QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression("^readLocalRecording: .*" + QRegularExpression::escape(path)));
    LibraryModel model(m_source.get());
    QSignalSpy reported(&model, &LibraryModel::scanReportChanged);
    model.setLibraryRoot(QUrl::fromLocalFile(m_library->path()));
    QCOMPARE(namesOf(*m_source), QStringList{"Good"});
    QCOMPARE(m_source->unreadableFolders(), unreadable);
    QCOMPARE(model.unreadableFolders(), unreadable);
    QVERIFY(!model.folderMissing());
    // One signal for the whole report, not one for each of the three folders.
    QCOMPARE(reported.size(), 1);

    // Still reported on a rescan, not logged again (failOnWarning catches a second line).
    model.refresh();
    QCOMPARE(model.unreadableFolders(), unreadable);
    // The rescan found the same folders, so the report has not changed and is not signalled again.
    QCOMPARE(reported.size(), 1);

    // Mended and gone, the report clears; a missing library folder says so.
    QVERIFY(RecordingFixture::writeRecording(m_library->filePath("Garbage"), "Mended"));
    QVERIFY(QDir(m_library->filePath("Truncated")).removeRecursively());
    QVERIFY(QDir(m_library->filePath("Endless")).removeRecursively());
    model.refresh();
    QCOMPARE(namesOf(*m_source), (QStringList{"Good", "Mended"}));
    QVERIFY(model.unreadableFolders().isEmpty());
    QCOMPARE(reported.size(), 2);

    const QString gone = m_library->filePath("gone");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("scanLocalFolder: library root does not exist: " + gone));
    model.setLibraryRoot(QUrl::fromLocalFile(gone));
    QVERIFY(model.folderMissing());
    QCOMPARE(reported.size(), 3);
    // Pointing the library at a missing folder must not create it.
    QVERIFY(!QFileInfo::exists(gone));
}

namespace {

// Every field a scan fills, to compare two scans' records.
QVariantMap everyField(const RecordingInfo &r)
{
    QVariantMap m = localRecordingMap(r);
    m.insert("season", r.season);
    m.insert("episode", r.episode);
    m.insert("seriesId", r.seriesId);
    m.insert("eventId", r.eventId);
    m.insert("programId", r.programId);
    m.insert("position", r.position);
    m.insert("watched", r.watched);
    m.insert("isPartial", r.isPartial);
    m.insert("deviceId", r.deviceId);
    // Two QDateTime values for the same instant compare equal even with different UTC offsets, so
    // the offset is compared separately.
    m.insert("recordedAtOffset", r.recordedAt.offsetFromUtc());
    return m;
}

// Dates a folder and everything in it an hour back, as a library that has sat for a while.
void ageFolder(const QString &folder)
{
    // An hour is far more than the resolution of file times, so a change made by the test right
    // after cannot share a time stamp with the aged state.
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        QFile file(it.next());
        // ReadWrite because the file must be open to set its time and must keep its content;
        // WriteOnly would truncate it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
    utimbuf times{};
    // QFile cannot open a folder, hence utime(), which takes whole seconds. The folder comes last,
    // so that nothing done inside it can move its time again.
    times.actime = times.modtime = time_t(hourAgo.toSecsSinceEpoch());
    QCOMPARE(::utime(QFile::encodeName(folder).constData(), &times), 0);
}

} // namespace

// A refresh that keeps records of unchanged folders gives what a fresh scan gives, after any of
// the changes a library sees.
void TestLocalSource::refreshEqualsFullScan_data()
{
    QTest::addColumn<QString>("change");
    // Each name selects a branch in refreshEqualsFullScan(). A name without a branch there would
    // run as "none" and pass without testing anything.
    for (const char *change :
         {"none", "position stored", "playlist generated", "poster removed", "folder added",
          "folder removed", "metadata broken", "metadata mended", "folder renamed", "link added"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestLocalSource::refreshEqualsFullScan()
{
    QFETCH(QString, change);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(RecordingFixture::writeRecording(recordingPath(i), QStringLiteral("R%1").arg(i), 1,
                                                 i, R"("duration":100,"start_time":1700000000)"));
        QVERIFY(RecordingFixture::writeFile(recordingPath(i) + "/poster.png", "png"));
    }
    // R3 starts out unreadable, so the refresh has to carry over a failed folder as well as good
    // records. That leaves three of the four listed.
    QVERIFY(RecordingFixture::writeFile(recordingPath(3) + "/tn_metadata.db", "broken"));
    for (int i = 0; i < 4; ++i)
        ageFolder(recordingPath(i));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^readLocalRecording: .*/R3/"));
    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    QCOMPARE(m_source->recordings().size(), 3);

    const QString db1 = recordingPath(1) + "/tn_metadata.db";
    if (change == "position stored") {
        // Written straight into the database, past the source, so the refresh has to detect the
        // change from the files alone.
        QVERIFY(RecordingFixture::runSql(
                db1, {R"(INSERT OR REPLACE INTO state VALUES(1, '{"position":95}'))"}));
    } else if (change == "playlist generated") {
        QVERIFY(RecordingFixture::writeFile(recordingPath(1) + "/master.m3u8", "#EXTM3U\n"));
    } else if (change == "poster removed") {
        QVERIFY(QFile::remove(recordingPath(1) + "/poster.png"));
    } else if (change == "folder added") {
        QVERIFY(RecordingFixture::writeRecording(recordingPath(4), "R4"));
    } else if (change == "folder removed") {
        QVERIFY(QDir(recordingPath(1)).removeRecursively());
    } else if (change == "metadata broken") {
        QVERIFY(RecordingFixture::writeFile(db1, "broken"));
        // Only R1 is announced. R3 is still broken but unchanged, and a refresh does not log it a
        // second time.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^readLocalRecording: .*/R1/"));
    } else if (change == "metadata mended") {
        QVERIFY(RecordingFixture::writeRecording(recordingPath(3), "R3"));
    } else if (change == "folder renamed") {
        // The content is the same under a new path, so the kept record of R2 must not be served
        // for R5.
        QVERIFY(QDir().rename(recordingPath(2), recordingPath(5)));
    } else if (change == "link added") {
        // Sorts before R0, the folder it leads to, so the refresh meets the link first and still
        // has to list what a full scan lists.
        QVERIFY(QFile::link(recordingPath(0), m_library->filePath("A-link")));
    }
    m_source->refresh();

    QStringList unreadable;
    if (change != "metadata mended")
        unreadable << recordingPath(3);
    if (change == "metadata broken")
        unreadable.prepend(recordingPath(1));
    for (const QString &path : std::as_const(unreadable))
        QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression("^readLocalRecording: .*" + QRegularExpression::escape(path)));
    // A scanner without memory of the earlier scans reads every folder and logs every unreadable
    // one, including R3, which is why the expected lines are announced again above.
    LibraryScanner fresh;
    const LibraryScan full = fresh.scan(m_library->path());
    QCOMPARE(m_source->unreadableFolders(), full.unreadable);
    // Checked before the loop, which reads both lists by the same row.
    QCOMPARE(m_source->recordings().size(), full.recordings.size());
    for (int row = 0; row < full.recordings.size(); ++row)
        QCOMPARE(everyField(m_source->recordings().at(row)), everyField(full.recordings.at(row)));
}

// The duration is 100 s in each row and the limit is 10 s before the end: at 89 there are 11 s
// left and the recording is not watched, at 90 there are 10 and it is. The played flag makes it
// watched anywhere, as at 3.
void TestLocalSource::updatePosition_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("played");
    QTest::addColumn<bool>("watched");
    QTest::newRow("played at any position") << QByteArray("{}") << 3 << true << true;
    // Starts as played, so the row shows that the mark is taken back, not merely that it was never
    // set.
    QTest::newRow("11 s before the end clears watched")
            << QByteArray(R"({"play_state":"played"})") << 89 << false << false;
    QTest::newRow("10 s before the end") << QByteArray("{}") << 90 << false << true;
}

void TestLocalSource::updatePosition()
{
    QFETCH(QByteArray, state);
    QFETCH(int, seconds);
    QFETCH(bool, played);
    QFETCH(bool, watched);
    RecordingFixture::Metadata metadata;
    metadata.info = RecordingFixture::infoJson(R"("name":"Show","duration":100)");
    metadata.state = state;
    QVERIFY(RecordingFixture::writeMetadata(recordingPath(0), metadata));
    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    QSignalSpy updated(m_source.get(), &RecordingSource::recordingUpdated);

    m_source->updatePosition(recordingPath(0), seconds, played);
    QCOMPARE(rowsOf(updated), QList<int>{0});
    QCOMPARE(m_source->recordings().at(0).position, seconds);
    QCOMPARE(m_source->recordings().at(0).watched, watched);

    // With a trailing slash the path matches no row. The values differ from those stored, so the
    // count would rise if it did.
    m_source->updatePosition(recordingPath(0) + "/", 1, true);
    QCOMPARE(updated.size(), 1);
}

void TestLocalSource::markPlaylistGenerated_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("matched");
    QTest::newRow("exact path") << QString() << false << true;
    QTest::newRow("trailing separator") << QString("/") << false << false;
    QTest::newRow("other letter case") << QString() << true << false;
}

// The return value, the flag on the record and the signal have to agree: either all three show the
// match or none does. The test writes no playlist file, so the flag comes from the call and not
// from a scan.
void TestLocalSource::markPlaylistGenerated()
{
    QFETCH(QString, suffix);
    QFETCH(bool, upper);
    QFETCH(bool, matched);
    makeLibrary(2);
    QSignalSpy updated(m_source.get(), &RecordingSource::recordingUpdated);
    QString path = recordingPath(1) + suffix;
    if (upper)
        path.replace("/R1", "/r1");

    QCOMPARE(m_source->markPlaylistGenerated(path), matched);
    QCOMPARE(m_source->recordings().at(1).hasPlaylist, matched);
    QCOMPARE(rowsOf(updated), matched ? QList<int>{1} : QList<int>{});
}

// Runs with a QCoreApplication, which supplies the event loop that the polling checks need without
// requiring a display. The moc file is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestLocalSource)
#include "tst_localsource.moc"
