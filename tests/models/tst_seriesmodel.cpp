/*
 * Checks how SeriesModel groups recordings into series: which key a recording gets, what a series
 * row aggregates, how the rows are ordered and which signals a change causes. The tests build a
 * DeviceStack from a list of Rec values, change its filter or its recording table, and compare
 * roles, row counts and signal counts. Regrouping is put off to a later turn of the event loop, so
 * settle() stands between a change and the checks that depend on new groups. Source rows, which
 * include hidden recordings, and series rows are numbered separately, and the tests use both.
 */
#include "modelstack.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

// Makes the list type known to Qt's meta-type system, through which the data tables and QFETCH
// carry the recordings.
Q_DECLARE_METATYPE(QList<Rec>)

namespace {

// An id of 0 stands for a recording without a series id, which is keyed by its name unless a
// recording of the same name lends an id. The default date is the same for all, so tests that
// don't care about order can leave it out.
Rec named(const QString &name, qint64 id = 0, const QDateTime &when = at(0))
{
    Rec r;
    r.name = name;
    r.seriesId = id;
    r.recordedAt = when;
    return r;
}

// Asks by source row, not by series row, so recordings hidden by the filter get their key checked
// too.
QStringList rowKeys(SeriesModel &series, int n)
{
    QStringList keys;
    for (int row = 0; row < n; ++row)
        keys.append(series.groupKeyOfRow(row));
    return keys;
}

QStringList seriesCounts(const SeriesModel &series)
{
    QStringList out;
    for (int r = 0; r < series.rowCount(); ++r) {
        const QModelIndex i = series.index(r, 0);
        out.append(i.data(SeriesModel::GroupKeyRole).toString() + '='
                   + i.data(SeriesModel::EpisodeCountRole).toString());
    }
    // Sorting takes the model's row order out of the comparison. Expected lists must therefore be
    // in plain string order, e.g. "s:-3=2" before "s:2=1".
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data only fills the table for the
// test of the same name, so the two names must stay in step.
class TestSeriesModel : public QObject
{
    Q_OBJECT

private slots:
    void groupKeys_data();
    void groupKeys();
    void aggregates_data();
    void aggregates();
    void order_data();
    void order();
    void searchChangesWithinOneTurnRegroupOnce();
    void changedKeysResetTheModel();
    void seenMarkUpdatesOneSeriesRow();
    void changesTheFilterHides_data();
    void changesTheFilterHides();
    void hiddenSeriesAndEpisodeLists();
    void episodeListsFollowTheFilter();
    void localLibrary();
};

void TestSeriesModel::groupKeys_data()
{
    QTest::addColumn<QList<Rec>>("recs");
    QTest::addColumn<bool>("showAtsc3");
    // One key for each source row, in source order; the next column holds the sorted "key=count"
    // of the series that are shown.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("series");

    QTest::newRow("blanks and case fold into one name")
            << QList<Rec>{named(" News "), named("news")} << true << QStringList{"n:news", "n:news"}
            << QStringList{"n:news=2"};
    // The long s (U+017F) is already lower case, so toLower() would leave it alone; only case
    // folding turns it into a plain s and joins the two names.
    QTest::newRow("case folding, not lower-casing")
            << QList<Rec>{named(QString::fromUtf8("Newſ")), named("NEWS")} << true
            << QStringList{"n:news", "n:news"} << QStringList{"n:news=2"};
    // Id 7 occurs twice and id 5 once, so the fourth recording joins 7 and makes its count 3. The
    // recording with id 5 stays apart although its name is the same.
    QTest::newRow("own id kept, id-less row adopts the majority")
            << QList<Rec>{named("Show", 7), named("Show", 7), named("Show", 5), named("Show")}
            << true << QStringList{"s:7", "s:7", "s:5", "s:7"} << QStringList{"s:5=1", "s:7=3"};
    // Both ids occur twice; the last recording goes to 5, although 7 was seen first.
    QTest::newRow("tie goes to the smaller id")
            << QList<Rec>{named("Show", 7), named("Show", 5), named("Show", 7), named("Show", 5),
                          named("Show")}
            << true << QStringList{"s:7", "s:5", "s:7", "s:5", "s:5"}
            << QStringList{"s:5=3", "s:7=2"};
    // Compared as unsigned numbers, -3 would be huge and 2 would win the tie.
    QTest::newRow("tie compares ids signed")
            << QList<Rec>{named("Show", 2), named("Show", -3), named("Show")} << true
            << QStringList{"s:2", "s:-3", "s:-3"} << QStringList{"s:-3=2", "s:2=1"};
    // " SHOW" normalises to the same name as "Show" and takes id 7, while "Other" finds no lender
    // and keeps its name key.
    QTest::newRow("adoption within the normalised name only")
            << QList<Rec>{named("Show", 7), named(" SHOW"), named("Other")} << true
            << QStringList{"s:7", "s:7", "n:other"} << QStringList{"n:other=1", "s:7=2"};
    // A name of blanks alone normalises to nothing and leaves the bare prefix "n:", so nameless
    // recordings share one group.
    QTest::newRow("recording without a name") << QList<Rec>{named(""), named("  ")} << true
                                              << QStringList{"n:", "n:"} << QStringList{"n:=2"};

    // The hidden recording still gives id 9 to the shown one, but the series counts only the shown
    // one: two keys, yet a count of 1.
    Rec hidden = named("Show", 9);
    hidden.atscVersion = 3;
    QTest::newRow("rows the filter hides still lend their id")
            << QList<Rec>{hidden, named("Show")} << false << QStringList{"s:9", "s:9"}
            << QStringList{"s:9=1"};
}

void TestSeriesModel::groupKeys()
{
    QFETCH(QList<Rec>, recs);
    QFETCH(bool, showAtsc3);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, series);

    DeviceStack s(recs);
    s.filter.setShowAtsc3(showAtsc3);
    settle();
    // The number of recordings, not of series, is passed here, as keys are expected for hidden
    // rows as well.
    QCOMPARE(rowKeys(s.series, int(recs.size())), keys);
    QCOMPARE(seriesCounts(s.series), series);
    // A group counts as a real series just when its key comes from an id; name groups must report
    // false.
    for (int r = 0; r < s.series.rowCount(); ++r) {
        const QModelIndex i = s.series.index(r, 0);
        QCOMPARE(i.data(SeriesModel::IsSeriesRole).toBool(),
                 i.data(SeriesModel::GroupKeyRole).toString().startsWith("s:"));
    }
}

void TestSeriesModel::aggregates_data()
{
    QTest::addColumn<QList<Rec>>("recs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("poster");
    QTest::addColumn<QDateTime>("latest");
    QTest::addColumn<bool>("anyRecording");
    QTest::addColumn<bool>("anyUnwatched");
    QTest::addColumn<int>("newCount");
    QTest::addColumn<bool>("allOnComputer");

    // All members are marked watched, so anyUnwatched stays false until a row clears the flag on
    // purpose. The names differ at most in case, which keeps the members in one series.
    auto rec = [](const QString &name, const QDateTime &when, const QString &poster = {}) {
        Rec r = named(name, 0, when);
        r.posterUrl = poster;
        r.watched = true;
        return r;
    };
    // An invalid QDateTime, used for recordings without a date.
    const QDateTime none;

    QTest::newRow("name of the newest dated member")
            << QList<Rec>{rec("Show", at(1)), rec("SHOW", at(5)), rec("show", at(3))} << "SHOW"
            << "" << at(5) << false << false << 0 << false;
    // A later member must be strictly newer to take over the name, so the first of two equal dates
    // wins.
    QTest::newRow("equal dates keep the earlier member's name")
            << QList<Rec>{rec("Show", at(2)), rec("SHOW", at(2))} << "Show"
            << "" << at(2) << false << false << 0 << false;
    QTest::newRow("undated members: the first one's name")
            << QList<Rec>{rec("Show", none), rec("SHOW", none)} << "Show"
            << "" << none << false << false << 0 << false;
    QTest::newRow("a dated member wins over an undated first one")
            << QList<Rec>{rec("Show", none), rec("SHOW", at(1))} << "SHOW"
            << "" << at(1) << false << false << 0 << false;
    // The newest member, at(5), has no poster, so the search goes on to at(3); name and date still
    // come from at(5).
    QTest::newRow("poster of the newest member that has one")
            << QList<Rec>{rec("Show", at(5)), rec("Show", at(3), "p3"), rec("Show", at(1), "p1")}
            << "Show"
            << "p3" << at(5) << false << false << 0 << false;
    // Being first in the list doesn't help an undated poster: "p1" wins because its member has a
    // date.
    QTest::newRow("undated poster only without a dated one")
            << QList<Rec>{rec("Show", none, "pu"), rec("Show", at(1), "p1")} << "Show"
            << "p1" << at(1) << false << false << 0 << false;
    // Poster and date may come from different members: "pu" from the undated one, at(1) from the
    // other.
    QTest::newRow("undated poster when no dated member has one")
            << QList<Rec>{rec("Show", none, "pu"), rec("Show", at(1))} << "Show"
            << "pu" << at(1) << false << false << 0 << false;

    // One member is recording, another is unwatched and two are new, so the "any" roles must find
    // a single member while newCount has to add up to 2.
    QList<Rec> flags{rec("Show", at(1)), rec("Show", at(2)), rec("Show", at(3))};
    flags[0].isRecording = true;
    flags[1].watched = false;
    flags[0].isNew = flags[2].isNew = true;
    for (Rec &r : flags)
        r.onComputer = true;
    QTest::newRow("flags and counts") << flags << "Show"
                                      << "" << at(3) << true << true << 2 << true;
    // The table row above already holds its own copy of the list, so this affects only the next
    // row. One member off the computer is enough to turn allOnComputer false.
    flags[1].onComputer = false;
    QTest::newRow("one member not on the computer") << flags << "Show"
                                                    << "" << at(3) << true << true << 2 << false;
}

void TestSeriesModel::aggregates()
{
    QFETCH(QList<Rec>, recs);
    DeviceStack s(recs);
    // Guards the index below: the recordings of a table row must all fall into one series.
    QCOMPARE(s.series.rowCount(), 1);
    const QModelIndex i = s.series.index(0, 0);
    QTEST(i.data(SeriesModel::NameRole).toString(), "name");
    QTEST(i.data(SeriesModel::PosterUrlRole).toString(), "poster");
    QTEST(i.data(SeriesModel::LatestAtRole).toDateTime(), "latest");
    QFETCH(QDateTime, latest);
    // toDateTime() makes an invalid date out of a null variant too, so the comparison above can't
    // show which one the role returned. An undated series must give null.
    QCOMPARE(i.data(SeriesModel::LatestAtRole).isNull(), !latest.isValid());
    QTEST(i.data(SeriesModel::AnyRecordingRole).toBool(), "anyRecording");
    QTEST(i.data(SeriesModel::AnyUnwatchedRole).toBool(), "anyUnwatched");
    QTEST(i.data(SeriesModel::NewCountRole).toInt(), "newCount");
    QTEST(i.data(SeriesModel::AllOnComputerRole).toBool(), "allOnComputer");
    QCOMPARE(i.data(SeriesModel::EpisodeCountRole).toInt(), int(recs.size()));
}

void TestSeriesModel::order_data()
{
    QTest::addColumn<QList<Rec>>("recs");
    QTest::addColumn<QStringList>("keys");
    const QDateTime none;

    QTest::newRow("newest first") << QList<Rec>{named("A", 0, at(1)), named("B", 0, at(3)),
                                                named("C", 0, at(2))}
                                  << QStringList{"n:b", "n:c", "n:a"};
    QTest::newRow("undated after dated")
            << QList<Rec>{named("A", 0, none), named("B", 0, at(1))} << QStringList{"n:b", "n:a"};
    // The dated "gamma" leads although it is last by name; the name decides only between the two
    // undated series.
    QTest::newRow("undated by name ignoring case")
            << QList<Rec>{named("beta", 0, none), named("Alpha", 0, none), named("gamma", 0, at(1))}
            << QStringList{"n:gamma", "n:alpha", "n:beta"};
    QTest::newRow("equal dates by name ignoring case")
            << QList<Rec>{named("b", 0, at(1)), named("A", 0, at(1))} << QStringList{"n:a", "n:b"};
    // The dates are equal and the names differ only in case, so s:2 stays first: neither the
    // smaller id nor the capital letter may move s:1 ahead of it.
    QTest::newRow("full ties keep the order of first appearance")
            << QList<Rec>{named("show", 2, at(1)), named("Show", 1, at(1))}
            << QStringList{"s:2", "s:1"};
}

void TestSeriesModel::order()
{
    QFETCH(QList<Rec>, recs);
    DeviceStack s(recs);
    QTEST(column(&s.series, "groupKey"), "keys");
}

void TestSeriesModel::searchChangesWithinOneTurnRegroupOnce()
{
    // Two series come from the three recordings: News in row 0 through its at(3) member, Movie in
    // row 1.
    DeviceStack s({named("News", 0, at(1)), named("Movie", 0, at(2)), named("News", 0, at(3))});
    QSignalSpy resets(&s.series, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&s.series, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&s.series, &SeriesModel::countChanged);

    // No settle() between these calls: they must collapse into a single regrouping, which then
    // finds the same keys in the same order.
    s.filter.setFilterText("news");
    s.filter.setFilterText("");
    s.filter.setChip(RemoteRecordingsFilterModel::NewChip);
    s.filter.setChip(RemoteRecordingsFilterModel::AllChip);
    settle();

    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changes.at(0).at(1).toModelIndex().row(), 1);
    // With unchanged keys one dataChanged covers rows 0 to 1. An empty role list tells views that
    // any role may have changed.
    QVERIFY(changes.at(0).at(2).value<QList<int>>().isEmpty());
    QCOMPARE(counts.size(), 0);
}

void TestSeriesModel::changedKeysResetTheModel()
{
    DeviceStack s({named("News", 0, at(1)), named("Movie", 0, at(2))});
    QSignalSpy resets(&s.series, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&s.series, &SeriesModel::countChanged);
    s.filter.setFilterText("news");
    settle();
    // Two series shrink to one, so the keys and the count both change.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(column(&s.series, "groupKey"), QStringList{"n:news"});

    // Same number of rows, other keys: still a reset, but the count stays.
    s.filter.setFilterText("movie");
    settle();
    QCOMPARE(resets.size(), 2);
    QCOMPARE(counts.size(), 1);
}

void TestSeriesModel::seenMarkUpdatesOneSeriesRow()
{
    Rec a = named("A", 0, at(3));
    Rec b1 = named("B", 0, at(2));
    Rec b2 = named("B", 0, at(1));
    b1.isNew = b2.isNew = true;
    DeviceStack s({a, b1, b2});
    // Table row 2 below is b2, whereas this is the row of series B in the series model; the two
    // numberings must not be mixed up.
    const int row = s.series.indexOfKey("n:b");
    QCOMPARE(s.series.index(row, 0).data(SeriesModel::NewCountRole).toInt(), 2);

    QSignalSpy resets(&s.series, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&s.series, &QAbstractItemModel::dataChanged);
    // Only b2 loses its mark, so the count goes from 2 to 1 through b1, and only B's row may be
    // announced.
    s.table.update(2, {{"isNew", false}}, {"position", "watched", "isNew"});
    settle();

    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex().row(), row);
    QCOMPARE(changes.at(0).at(1).toModelIndex().row(), row);
    QCOMPARE(s.series.index(row, 0).data(SeriesModel::NewCountRole).toInt(), 1);
}

// Source changes in rows the filter does not show emit nothing from the filter, yet they move the
// recording-model rows the groups are made of; the model must end up as a fresh one would.
void TestSeriesModel::changesTheFilterHides_data()
{
    QTest::addColumn<int>("scenario");
    QTest::newRow("hidden row removed before shown ones, then a shown row changes") << 0;
    QTest::newRow("undo restores a hidden row before shown ones") << 1;
    QTest::newRow("hidden ATSC 3.0 row removed") << 2;
    QTest::newRow("delete on a series page under a chip") << 3;
    QTest::newRow("hidden row lends its id to shown rows") << 4;
    QTest::newRow("shown row renamed into another series") << 5;
}

void TestSeriesModel::changesTheFilterHides()
{
    QFETCH(int, scenario);
    Rec seen = named("Seen", 0, at(5));
    Rec a1 = named("A", 0, at(4));
    Rec a2 = named("A", 0, at(3));
    Rec b = named("B", 0, at(2));
    a1.isNew = a2.isNew = b.isNew = true;
    a1.playId = 1;
    a2.playId = 2;
    b.playId = 3;
    seen.playId = 4;
    Rec atsc3 = named("A", 0, at(6));
    atsc3.atscVersion = 3;
    atsc3.isNew = true;
    atsc3.playId = 5;

    // No recording has id 9 at first; "s:9" is listed for the scenario that inserts one, so its
    // list exists before the series does.
    const QStringList keys{"n:a", "n:b", "n:seen", "s:9"};
    // Rows 0 and 1 are hidden (ATSC 3.0, not new), rows 2 to 4 are shown.
    DeviceStack s({atsc3, seen, a1, a2, b});
    s.filter.setChip(RemoteRecordingsFilterModel::NewChip);
    s.filter.setShowAtsc3(false);
    // The page and the episode lists are opened before the change, so they have to be carried
    // through it instead of being built from the final state.
    s.view()->setKey("n:a");
    for (const QString &k : keys)
        s.watch(s.episodes(k));
    settle();

    const QList<QByteArray> updateRoles{"position", "watched", "isNew"};
    switch (scenario) {
    case 0:
        // Removing "Seen" moves b from row 4 to row 3, so the update after it hits b under its new
        // number.
        s.table.remove(1);
        s.table.update(3, {{"watched", true}}, updateRoles);
        break;
    case 1: {
        Rec restored = named("Seen", 0, at(8));
        restored.playId = 7;
        // The insertion shifts all rows by one, so row 4 is now a2.
        s.table.insert(0, restored.toRow());
        s.table.update(4, {{"watched", true}}, updateRoles);
        break;
    }
    case 2:
        // Here too b ends up in row 3, this time because the ATSC 3.0 recording before it is gone.
        s.table.remove(0);
        s.table.update(3, {{"watched", true}}, updateRoles);
        break;
    case 3:
        // The series page lists a recording the chip hides; deleting it must not leave the
        // series list aggregating the rows after it.
        s.filter.setChip(RemoteRecordingsFilterModel::NotOnComputerChip);
        s.table.update(2, {{"onComputer", true}}, {"onComputer"});
        // Lets the stack take in that a1 is now hidden before it is removed from under the groups.
        settle();
        s.table.remove(2);
        s.table.announceAll("onComputer");
        break;
    case 4: {
        // The lender isn't marked new, so the chip hides it, yet the id-less recordings named "A"
        // must move from "n:a" to "s:9" while the page still has "n:a" open.
        Rec lender = named("A", 9, at(7));
        lender.playId = 6;
        s.table.insert(0, lender.toRow());
        break;
    }
    case 5:
        // Only a1 moves to "n:b"; a2 keeps series "A" alive.
        s.table.update(2, {{"name", "B"}}, {});
        break;
    }
    settle();

    // The scenarios have no expected values of their own: the reference is a second stack built
    // from the final state, and it must match the one that lived through the changes.
    const auto fresh = freshCopy(s);
    QCOMPARE(snapshot(s, keys), snapshot(*fresh, keys));
}

void TestSeriesModel::hiddenSeriesAndEpisodeLists()
{
    DeviceStack s({named("News", 0, at(1)), named("Movie", 0, at(2))});
    s.filter.setFilterText("movie");
    settle();
    QCOMPARE(s.series.indexOfKey("n:news"), -1);
    QCOMPARE(s.series.indexOfKey("n:movie"), 0);

    // A key whose series is hidden still gets a list. It is empty for now and fills by itself once
    // the filter lets the recording through.
    EpisodeModel *news = s.episodes("n:news");
    QVERIFY(news);
    s.watch(news);
    QCOMPARE(news->rowCount(), 0);
    // Asking again for the key returns the same object. It is a QObject child of the series model,
    // so callers must not delete it.
    QCOMPARE(s.series.episodes("n:news"), news);
    QCOMPARE(news->parent(), &s.series);

    s.filter.setFilterText("");
    settle();
    QCOMPARE(news->rowCount(), 1);
    QCOMPARE(s.episodes("nothing")->rowCount(), 0);
}

void TestSeriesModel::episodeListsFollowTheFilter()
{
    QList<Rec> recs;
    for (int i = 0; i < 6; ++i) {
        // Recording 2 has no date and must come last, whatever its number. Even numbers are new,
        // and playId equals the table row until a row is removed.
        Rec r = named("Show", 0, i == 2 ? QDateTime() : at(i));
        r.title = QStringLiteral("t%1").arg(i);
        r.playId = uint(i);
        r.isNew = i % 2 == 0;
        recs.append(r);
    }
    DeviceStack s(recs);
    EpisodeModel *m = s.episodes("n:show");
    s.watch(m);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(column(m, "playId"), (QStringList{"5", "4", "3", "1", "0", "2"}));

    s.filter.setChip(RemoteRecordingsFilterModel::NewChip);
    settle();
    QCOMPARE(column(m, "playId"), (QStringList{"4", "0", "2"}));

    // A row update that moves the recording in time moves it in the list.
    s.table.update(0, {{"recordedAt", at(9)}}, {});
    settle();
    QCOMPARE(column(m, "playId"), (QStringList{"0", "4", "2"}));

    s.filter.setFilterText("t4");
    settle();
    QCOMPARE(column(m, "playId"), QStringList{"4"});

    // Removing the shown recording empties the list at once, before any regrouping.
    s.table.remove(4);
    QCOMPARE(m->rowCount(), 0);
}

void TestSeriesModel::localLibrary()
{
    // The objects are declared from source to consumer, so they are destroyed in reverse and no
    // model outlives the one it reads from.
    RecordingTable table(RecordingTable::libraryRoles());
    Rec a = named("Show", 4, at(1));
    a.isNew = true; // the library has no such roles: these never count
    a.onComputer = true;
    a.isRecording = true;
    Rec b = named("show", 0, at(2));
    b.isNew = b.onComputer = b.isRecording = true;
    table.reset({a.toRow(), b.toRow()});
    LibraryFilterModel filter;
    filter.setSourceModel(&table);
    SeriesModel series;
    series.setSource(&filter);
    // Checks the model's signals and indexes against Qt's rules and reports a breach as a failure
    // of this test.
    QAbstractItemModelTester tester(&series, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(series.rowCount(), 1);
    const QModelIndex i = series.index(0, 0);
    // b has no id and adopts 4 from a, while the name comes from b because it is newer.
    QCOMPARE(i.data(SeriesModel::GroupKeyRole).toString(), QString("s:4"));
    QCOMPARE(i.data(SeriesModel::NameRole).toString(), QString("show"));
    QCOMPARE(i.data(SeriesModel::LatestAtRole).toDateTime(), at(2));
    QCOMPARE(i.data(SeriesModel::NewCountRole).toInt(), 0);
    QCOMPARE(i.data(SeriesModel::AllOnComputerRole).toBool(), false);
    QCOMPARE(i.data(SeriesModel::AnyRecordingRole).toBool(), false);
    // Neither recording was set to watched, so this flag is true while the ones without a role
    // stay false.
    QCOMPARE(i.data(SeriesModel::AnyUnwatchedRole).toBool(), true);
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSeriesModel)
#include "tst_seriesmodel.moc"
