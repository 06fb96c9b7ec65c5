#include "localsource.h"
#include "recordingfixture.h"
#include "trash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QList<int> rowsOf(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &args : spy)
        rows << args.at(0).toInt();
    return rows;
}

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
    bool moveToTrash(const QString &, QString *) override { return false; }
};

} // namespace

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

    void updatePosition_data();
    void updatePosition();
    void markPlaylistGenerated_data();
    void markPlaylistGenerated();

private:
    // A library of recordings named R0..R<n-1>, in that order.
    void makeLibrary(int n);
    QString recordingPath(int i) const { return m_library->filePath(QStringLiteral("R%1").arg(i)); }

    std::unique_ptr<QTemporaryDir> m_library;
    std::unique_ptr<LocalSource> m_source;
};

void TestLocalSource::init()
{
    m_library = std::make_unique<QTemporaryDir>();
    QVERIFY(m_library->isValid());
    m_source = std::make_unique<LocalSource>();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestLocalSource::cleanup()
{
    m_source.reset();
    m_library.reset();
}

void TestLocalSource::makeLibrary(int n)
{
    for (int i = 0; i < n; ++i) {
        QVERIFY(RecordingFixture::writeRecording(recordingPath(i), QStringLiteral("R%1").arg(i), 1, 1,
                                                 R"("duration":100)"));
        QVERIFY(RecordingFixture::writeFile(recordingPath(i) + "/video1", QByteArray(4096, char('a' + i))));
    }
    m_source->setRoot(QUrl::fromLocalFile(m_library->path()));
    QCOMPARE(m_source->recordings().size(), n);
}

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
    QSignalSpy changed(m_source.get(), &RecordingSource::recordingsChanged);
    QSignalSpy finished(m_source.get(), &RecordingSource::refreshFinished);
    const QUrl root = QUrl::fromLocalFile(m_library->path());

    m_source->setRoot(root);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_source->root(), root);
    QCOMPARE(m_source->recordings().size(), 1);

    m_source->setRoot(root);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), (QList<QVariant>{true, QString()}));
}

void TestLocalSource::rootStates_data()
{
    QTest::addColumn<QString>("root"); // "<lib>" stands for the temporary library folder
    QTest::addColumn<RecordingSource::State>("state");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("warning");

    QTest::newRow("library folder") << "<lib>" << RecordingSource::State::Ready << 1 << QString();
    QTest::newRow("web address") << "http://example.com/lib" << RecordingSource::State::Ready << 0
                                 << QString();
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
    const QUrl url = root.startsWith('/') ? QUrl::fromLocalFile(root) : QUrl(root);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    // Start from a different root so that every case rescans.
    m_source->setRoot(QUrl::fromLocalFile(m_library->filePath("R0")));
    QSignalSpy stateSpy(m_source.get(), &RecordingSource::stateChanged);
    QSignalSpy finished(m_source.get(), &RecordingSource::refreshFinished);
    m_source->setRoot(url);
    QCOMPARE(m_source->state(), state);
    QCOMPARE(stateSpy.size(), state == RecordingSource::State::Ready ? 0 : 1);
    QCOMPARE(m_source->recordings().size(), count);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.last(), (QList<QVariant>{true, QString()}));
}

void TestLocalSource::removeAndRestoreKeepRows()
{
    makeLibrary(5);
    const auto before = m_source->recordings();
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);
    QSignalSpy insertedSpy(m_source.get(), &RecordingSource::recordingInserted);

    const LocalRemoveResult result =
            m_source->remove({recordingPath(4), recordingPath(1), recordingPath(2)});
    QCOMPARE(rowsOf(removedSpy), (QList<int>{4, 2, 1}));
    QCOMPARE(result.removed.size(), 3);
    QList<int> rows;
    for (const RemovedRecording &r : result.removed) {
        rows << r.row;
        QCOMPARE(r.recording.path, before.at(r.row).path);
        QVERIFY(!QFileInfo::exists(r.recording.path));
        QVERIFY(QFileInfo(r.trashPath).isDir());
    }
    QCOMPARE(rows, (QList<int>{1, 2, 4}));
    QVERIFY(result.inUse.isEmpty() && result.noTrash.isEmpty());
    QCOMPARE(namesOf(*m_source), (QStringList{"R0", "R3"}));

    QCOMPARE(m_source->restore(result.removed), 3);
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

void TestLocalSource::restoreIntoChangedList()
{
    QFETCH(bool, addOne);
    QFETCH(QStringList, expected);
    makeLibrary(5);
    const LocalRemoveResult result =
            m_source->remove({recordingPath(1), recordingPath(2), recordingPath(4)});
    QCOMPARE(result.removed.size(), 3);
    if (addOne) {
        QVERIFY(RecordingFixture::writeRecording(m_library->filePath("R05"), "R05", 1, 1));
        m_source->refresh();
        QCOMPARE(namesOf(*m_source), (QStringList{"R0", "R05", "R3"}));
    } else {
        QVERIFY(m_source->deletePermanently({recordingPath(0)}).isEmpty());
        QCOMPARE(namesOf(*m_source), (QStringList{"R3"}));
    }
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

    QCOMPARE(m_source->restore(result.removed), 0);
    QCOMPARE(insertedSpy.size(), 0);
    QCOMPARE(QDir(recordingPath(1)).entryList(QDir::Files), QStringList{"mine.txt"});
    QVERIFY(QFileInfo(result.removed.first().trashPath).isDir());

    // Entries without a trash path (device recordings) are skipped as well.
    RemovedRecording deviceItem;
    deviceItem.recording.path = m_library->filePath("elsewhere");
    QCOMPARE(m_source->restore({deviceItem}), 0);
}

void TestLocalSource::unknownPathIgnored()
{
    makeLibrary(2);
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);
    const LocalRemoveResult result =
            m_source->remove({m_library->filePath("nothing"), recordingPath(0).toUpper()});
    QVERIFY(result.removed.isEmpty() && result.inUse.isEmpty() && result.noTrash.isEmpty());
    QCOMPARE(removedSpy.size(), 0);
    QCOMPARE(m_source->recordings().size(), 2);
}

void TestLocalSource::trashRoundTripIsByteIdentical()
{
    makeLibrary(3);
    QVERIFY(RecordingFixture::writeFile(recordingPath(1) + "/poster.png", QByteArray(777, '\x89')));
    QVERIFY(RecordingFixture::writeFile(recordingPath(1) + "/sub/title1", "subtitle"));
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
    QTest::newRow("record names another folder")
            << QByteArray("[Trash Info]\nPath=/home/someone/Documents/R1\nDeletionDate=2024-01-01T00:00:00\n");
    QTest::newRow("no record") << QByteArray();
    QTest::newRow("record without a path") << QByteArray("[Trash Info]\nDeletionDate=2024-01-01T00:00:00\n");
}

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

void TestLocalSource::refusedByTrash()
{
    QFETCH(bool, held);
    m_source = std::make_unique<NoTrashSource>();
    makeLibrary(2);
    const QMap<QString, QByteArray> digest = RecordingFixture::folderDigest(recordingPath(1));
    if (held)
        QVERIFY(RecordingFixture::writeFile(recordingPath(1) + ".ombrel-check/x", "x"));
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);

    const LocalRemoveResult result = m_source->remove({recordingPath(1)});
    QVERIFY(result.removed.isEmpty());
    QCOMPARE(result.noTrash, held ? QStringList() : QStringList{recordingPath(1)});
    QCOMPARE(result.inUse, held ? QStringList{recordingPath(1)} : QStringList());
    QCOMPARE(removedSpy.size(), 0);
    QCOMPARE(m_source->recordings().size(), 2);
    // Never deleted, never left under the probe's name.
    QCOMPARE(RecordingFixture::folderDigest(recordingPath(1)), digest);
    QVERIFY(!QFileInfo::exists(recordingPath(1) + ".ombrel-check") || held);
}

void TestLocalSource::deletePermanently()
{
    makeLibrary(3);
    QSignalSpy removedSpy(m_source.get(), &RecordingSource::recordingRemoved);
    QSignalSpy changedSpy(m_source.get(), &RecordingSource::recordingsChanged);
    const QStringList failed =
            m_source->deletePermanently({recordingPath(0), recordingPath(2), m_library->filePath("x")});
    QVERIFY(failed.isEmpty());
    QCOMPARE(rowsOf(removedSpy), (QList<int>{2, 0}));
    QCOMPARE(changedSpy.size(), 0);
    QVERIFY(!QFileInfo::exists(recordingPath(0)) && !QFileInfo::exists(recordingPath(2)));
    QCOMPARE(namesOf(*m_source), QStringList{"R1"});
}

void TestLocalSource::updatePosition_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("played");
    QTest::addColumn<bool>("watched");
    QTest::newRow("played at any position") << QByteArray("{}") << 3 << true << true;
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

QTEST_GUILESS_MAIN(TestLocalSource)
#include "tst_localsource.moc"
