// The local-copy index: which of a device's recordings the library holds (by folder name, or by
// broadcast for a copy under another name), and when a rescan changes its answers.

#include "localcopyindex.h"

#include <QTest>

namespace {

// Both builders offset their start from this one instant, so only the gap between two recordings
// counts: offsets of 0 and 30 are half a minute apart.
const QDateTime kEight(QDate(2026, 3, 2), QTime(20, 0));

// A library recording in folder `folder`; `startSecs` after eight.
RecordingInfo local(const QString &folder, qint64 eventId = 0, const QString &channel = {},
                    int startSecs = 0)
{
    // Only the path carries the folder name here; driveBasename stays at its default, so an index
    // built from these has to take the name from the end of the path.
    RecordingInfo r;
    r.path = QStringLiteral("/home/viewer/Recordings/") + folder;
    r.eventId = eventId;
    r.channel = channel;
    r.recordedAt = kEight.addSecs(startSecs);
    return r;
}

// A device recording in folder `basename` of its drive.
RecordingInfo onDevice(const QString &basename, qint64 eventId = 0, const QString &channel = {},
                       int startSecs = 0)
{
    // The mirror image of local(): the name goes into driveBasename and the path stays at its
    // default.
    RecordingInfo r;
    r.driveBasename = basename;
    r.eventId = eventId;
    r.channel = channel;
    r.recordedAt = kEight.addSecs(startSecs);
    return r;
}

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus _data. The class is
// declared in a .cpp file, so the .moc include at the end is needed to link its meta-object code.
class TestLocalCopyIndex : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void rebuild_data();
    void rebuild();
};

void TestLocalCopyIndex::answers_data()
{
    QTest::addColumn<QList<RecordingInfo>>("library");
    QTest::addColumn<RecordingInfo>("recording");
    QTest::addColumn<bool>("onComputer");
    QTest::addColumn<bool>("seems");

    // The first entry has no event id or channel and can match by folder name only; the second can
    // also match by its broadcast: event 502 on 7.1 at eight.
    const QList<RecordingInfo> news{local("rec-a"), local("Tuesday copy", 502, "7.1 KOMO", 0)};
    QTest::newRow("same folder name") << news << onDevice("rec-a") << true << false;
    // Both ways of matching hold here, and the folder name wins: seemsOnComputer() is expected to
    // be true only for a copy not already found by name.
    QTest::newRow("same folder name and broadcast: on it, not a look-alike")
            << news << onDevice("Tuesday copy", 502, "7.1", 0) << true << false;
    QTest::newRow("folder name in another letter case")
            << news << onDevice("REC-A") << false << false;
    QTest::newRow("no folder name never matches, even a library folder ending in a slash")
            << QList<RecordingInfo>{local("")} << onDevice("") << false << false;
    QTest::newRow("copy under another name: the channel number counts, not its name")
            << news << onDevice("rec-b", 502, "7.1 Other", 30) << false << true;
    QTest::newRow("event id alone: another channel")
            << news << onDevice("rec-b", 502, "9.1", 0) << false << false;
    // With the 30-second row above, this brackets the tolerance for the start: 30 seconds still
    // match, 60 do not.
    QTest::newRow("event id alone: a minute apart")
            << news << onDevice("rec-b", 502, "7.1", 60) << false << false;
    QTest::newRow("event id alone: a minute earlier")
            << news << onDevice("rec-b", 502, "7.1", -60) << false << false;
    // Channel and start are equal on both sides, so only the event id of 0, meaning none, keeps
    // these two apart.
    QTest::newRow("no event id") << QList<RecordingInfo>{local("x", 0, "7.1")}
                                 << onDevice("rec-b", 0, "7.1") << false << false;
    // Id and start agree, and two empty channels must not count as the same channel.
    QTest::newRow("no channel on either side")
            << QList<RecordingInfo>{local("x", 502)} << onDevice("rec-b", 502) << false << false;
    // Event and channel fit the second entry of news, so the invalid start alone decides this row.
    RecordingInfo unknownStart = onDevice("rec-b", 502, "7.1");
    unknownStart.recordedAt = QDateTime();
    QTest::newRow("start unknown") << news << unknownStart << false << false;
    // The recording starts 10 seconds after y and on its channel, while x differs in both. An
    // index that kept one entry per event id could lose y.
    QTest::newRow("two local recordings of one event: either matches")
            << QList<RecordingInfo>{local("x", 502, "9.1", 0), local("y", 502, "7.1", 3600)}
            << onDevice("rec-b", 502, "7.1", 3610) << false << true;
    QTest::newRow("empty library")
            << QList<RecordingInfo>{} << onDevice("rec-a", 502, "7.1") << false << false;
}

void TestLocalCopyIndex::answers()
{
    QFETCH(QList<RecordingInfo>, library);
    QFETCH(RecordingInfo, recording);
    QFETCH(bool, onComputer);
    QFETCH(bool, seems);
    LocalCopyIndex index;
    // The return value is left unchecked here; rebuild() covers it.
    index.rebuild(library);
    QCOMPARE(index.isOnComputer(recording), onComputer);
    QCOMPARE(index.seemsOnComputer(recording), seems);
}

// A rescan reports a change whenever an answer of the index may differ, and only then; the
// answers after it are the new library's.
void TestLocalCopyIndex::rebuild_data()
{
    QTest::addColumn<QList<RecordingInfo>>("before");
    QTest::addColumn<QList<RecordingInfo>>("after");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<RecordingInfo>("recording");
    QTest::addColumn<bool>("onComputer");
    QTest::addColumn<bool>("seems");

    const RecordingInfo x = local("x", 501, "7.1", 0);
    const RecordingInfo y = local("y", 501, "9.1", 0);
    QTest::newRow("first scan of an empty library")
            << QList<RecordingInfo>{} << QList<RecordingInfo>{} << false << onDevice("x") << false
            << false;
    QTest::newRow("same folders in another order")
            << QList<RecordingInfo>{x, y} << QList<RecordingInfo>{y, x} << false << onDevice("x")
            << true << false;
    QTest::newRow("a fact the index does not keep")
            << QList<RecordingInfo>{x} << QList<RecordingInfo>{[&] {
                   // Path, event id, channel and start stay those of x, so no answer can differ
                   // and no change is due.
                   RecordingInfo retitled = x;
                   retitled.title = QStringLiteral("Renamed");
                   return retitled;
               }()}
            << false << onDevice("z", 501, "7.1") << false << true;
    // The old folder name no longer matches, but the broadcast still does, so the answer moves
    // from onComputer to seems.
    QTest::newRow("a folder renamed")
            << QList<RecordingInfo>{x} << QList<RecordingInfo>{local("x2", 501, "7.1", 0)} << true
            << onDevice("x", 501, "7.1") << false << true;
    // The folder name stays the same, so the change has to be noticed from the start time alone.
    QTest::newRow("the event moved to another start")
            << QList<RecordingInfo>{x} << QList<RecordingInfo>{local("x", 501, "7.1", 3600)} << true
            << onDevice("z", 501, "7.1", 0) << false << false;
    QTest::newRow("the event id gone") << QList<RecordingInfo>{x} << QList<RecordingInfo>{local("x")}
                                       << true << onDevice("z", 501, "7.1") << false << false;
    // Same folders, same number of events: the broadcast of y is no longer in the library.
    QTest::newRow("two copies of one broadcast where there were two broadcasts")
            << QList<RecordingInfo>{x, y} << QList<RecordingInfo>{x, local("y", 501, "7.1", 0)}
            << true << onDevice("z", 501, "9.1") << false << false;
    // The reverse of the row above: folder names and event ids are the same before and after, and
    // only the channel of y brings the 9.1 broadcast in.
    QTest::newRow("two broadcasts where there were two copies of one")
            << QList<RecordingInfo>{x, local("y", 501, "7.1", 0)} << QList<RecordingInfo>{x, y}
            << true << onDevice("z", 501, "9.1") << false << true;
}

void TestLocalCopyIndex::rebuild()
{
    QFETCH(QList<RecordingInfo>, before);
    QFETCH(QList<RecordingInfo>, after);
    QFETCH(bool, changed);
    QFETCH(RecordingInfo, recording);
    QFETCH(bool, onComputer);
    QFETCH(bool, seems);
    LocalCopyIndex index;
    // A new index holds nothing, so its first rebuild reports a change exactly when the library
    // has recordings.
    QCOMPARE(index.rebuild(before), !before.isEmpty());
    QCOMPARE(index.rebuild(after), changed);
    QCOMPARE(index.isOnComputer(recording), onComputer);
    QCOMPARE(index.seemsOnComputer(recording), seems);
    // Repeating the same library must report nothing, which fails if the previous call returned
    // its result without keeping the new state.
    QCOMPARE(index.rebuild(after), false);
}

QTEST_APPLESS_MAIN(TestLocalCopyIndex)
#include "tst_localcopyindex.moc"
