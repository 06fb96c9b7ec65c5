/*
 * Checks SeriesViewModel, the page of a single series chosen with setKey(). Search text, season
 * and the show-all switch narrow or widen its rows, while total() and the whole-series lists
 * ignore them; hiding ATSC 3.0 recordings affects both. The page is obtained from the stack's
 * series model and reads the same filter and table, so the tests change those and then look at the
 * page. Many checks come straight after a change without settle(), which means the page has to be
 * up to date at once.
 */
#include "modelstack.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One series of five recordings over three seasons (season 0 and no season count as -1), plus a
// recording of another series.
QList<Rec> fiveEpisodes()
{
    const QList<QPair<QString, int>> episodes{
            {"Alpha", 1}, {"Beta", 1}, {"Gamma", 2}, {"Delta", 0}, {"Alpha two", -1}};
    QList<Rec> recs;
    for (int i = 0; i < episodes.size(); ++i) {
        Rec r;
        r.name = "Show";
        r.seriesId = 4;
        r.title = episodes.at(i).first;
        r.season = episodes.at(i).second;
        // Later entries are newer, so the page lists them backwards, from playId 104 down to 100.
        r.recordedAt = at(10 + i);
        r.playId = uint(100 + i);
        recs.append(r);
    }
    Rec other;
    other.name = "Other";
    // Shares a title with an episode of "Show", so a search for "alpha" would also bring in playId
    // 200 if the page failed to keep to its own series.
    other.title = "Alpha";
    other.recordedAt = at(1);
    other.playId = 200;
    recs.append(other);
    return recs;
}

// Writes "season:count" pairs in the order given, so the tests check the order of the seasons as
// well as their counts.
QString seasonsText(const QVariantList &seasons)
{
    QStringList parts;
    for (const QVariant &v : seasons) {
        const QVariantMap m = v.toMap();
        parts.append(
                QStringLiteral("%1:%2").arg(m.value("season").toInt()).arg(m.value("count").toInt()));
    }
    return parts.join(' ');
}

} // namespace

class TestSeriesViewModel : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void showAllLastsUntilTheKeyChanges();
    void seasonFallsBackWhenItHasNoMatches_data();
    void seasonFallsBackWhenItHasNoMatches();
    void seasonWithoutNumber();
    void atsc3Hidden();
    void chipNarrowsTheEpisodeListNotThePage();
    void undatedLast();
    void listsOfTheWholeSeries();
    void closedPage();
    void summaryChangedOnlyOnChange();
};

void TestSeriesViewModel::summary_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("filtering");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("matched");
    QTest::addColumn<QString>("seasons");
    QTest::addColumn<QStringList>("rows");

    const QStringList all{"104", "103", "102", "101", "100"};
    // Season 0 and a missing season share the entry -1, which comes last: "Delta" and "Alpha two"
    // make "-1:2".
    QTest::newRow("no search") << "" << false << 5 << 5 << "1:2 2:1 -1:2" << all;
    // The season counts follow the matches: one "Alpha" in season 1 and one without a number.
    QTest::newRow("some match") << "alpha" << true << 2 << 2 << "1:1 -1:1"
                                << QStringList{"104", "100"};
    // The search matches the series name and so leaves nothing out; filtering is therefore false
    // although there is a search text.
    QTest::newRow("all match") << "show" << false << 5 << 5 << "1:2 2:1 -1:2" << all;
    // Without a match the page shows all its rows instead of none; only matched, at 0, tells the
    // difference.
    QTest::newRow("none match") << "zzz" << false << 5 << 0 << "1:2 2:1 -1:2" << all;
    // Both terms must occur, in any order and case, so only "Alpha two" remains.
    QTest::newRow("terms split at blanks")
            << "  TWO   alpha " << true << 1 << 1 << "-1:1" << QStringList{"104"};
    // Name and title would contain this text only if they were joined as "ShowAlpha".
    QTest::newRow("terms in name or title, not across")
            << "showalpha" << false << 5 << 0 << "1:2 2:1 -1:2" << all;
}

void TestSeriesViewModel::summary()
{
    QFETCH(QString, search);
    DeviceStack s(fiveEpisodes());
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    s.filter.setFilterText(search);
    settle();

    // The total stays 5 whatever the search, unlike shown and matched.
    QCOMPARE(v->total(), 5);
    QTEST(v->filtering(), "filtering");
    QTEST(v->shown(), "shown");
    QTEST(v->matched(), "matched");
    QTEST(seasonsText(v->seasons()), "seasons");
    QTEST(column(v, "playId"), "rows");
    QCOMPARE(v->count(), v->rowCount());
    // The text comes back as typed, with the blanks and capitals that matching ignores.
    QCOMPARE(v->searchText(), search);
    QCOMPARE(v->name(), QString("Show"));
}

void TestSeriesViewModel::showAllLastsUntilTheKeyChanges()
{
    DeviceStack s(fiveEpisodes());
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    s.filter.setFilterText("alpha");
    QCOMPARE(v->count(), 2);

    QSignalSpy summary(v, &SeriesViewModel::summaryChanged);
    v->setShowAll(true);
    QVERIFY(summary.size() >= 1);
    QVERIFY(!v->filtering());
    QCOMPARE(v->count(), 5);
    QCOMPARE(v->shown(), 5);

    summary.clear();
    QSignalSpy keys(v, &SeriesViewModel::keyChanged);
    // Choosing another series switches show-all off and must announce the new summary.
    v->setKey("n:other");
    QCOMPARE(keys.size(), 1);
    QVERIFY(!v->showAll());
    QVERIFY(summary.size() >= 1);

    // Show-all isn't remembered for a series: back on "s:4" the search applies again and leaves
    // two rows.
    v->setKey("s:4");
    QVERIFY(v->filtering());
    QCOMPARE(v->count(), 2);
}

void TestSeriesViewModel::seasonFallsBackWhenItHasNoMatches_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("season");
    QTest::addColumn<int>("count");
    // Season 2 holds only "Gamma", so the page drops the season and shows both matches, one from
    // season 1 and one without a number.
    QTest::newRow("matches, none in the season") << "alpha" << -2 << 2;
    // With no match anywhere the search is set aside, so season 2 is kept and still shows "Gamma".
    QTest::newRow("no match at all") << "zzz" << 2 << 1;
    QTest::newRow("a match in the season") << "gamma" << 2 << 1;
}

void TestSeriesViewModel::seasonFallsBackWhenItHasNoMatches()
{
    QFETCH(QString, search);
    DeviceStack s(fiveEpisodes());
    SeriesViewModel *v = s.view();
    // The season is set before the key and must survive setKey(): only "Gamma" is left.
    v->setSeason(2);
    v->setKey("s:4");
    QCOMPARE(v->count(), 1);

    // Created after the set-up, so it counts only the change made by the fallback.
    QSignalSpy seasons(v, &SeriesViewModel::seasonChanged);
    s.filter.setFilterText(search);
    QFETCH(int, season);
    QCOMPARE(v->season(), season);
    QCOMPARE(seasons.size(), season == 2 ? 0 : 1);
    QTEST(v->count(), "count");
}

void TestSeriesViewModel::seasonWithoutNumber()
{
    DeviceStack s(fiveEpisodes());
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    // Selects "Delta" with season 0 as well as "Alpha two", which has no season.
    v->setSeason(-1);
    QCOMPARE(column(v, "playId"), (QStringList{"104", "103"}));

    // Any value is taken as given, even one the list does not hold.
    v->setSeason(7);
    QCOMPARE(v->season(), 7);
    QCOMPARE(v->count(), 0);
}

void TestSeriesViewModel::atsc3Hidden()
{
    QList<Rec> recs = fiveEpisodes();
    // Affects "Beta", so season 1 drops from two recordings to one when it is hidden.
    recs[1].atscVersion = 3;
    DeviceStack s(recs);
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    QCOMPARE(v->total(), 5);

    s.filter.setShowAtsc3(false);
    // Unlike a search, this setting takes the recording out of the series altogether: total and
    // the whole-series values lose it too.
    QCOMPARE(v->total(), 4);
    QCOMPARE(v->count(), 4);
    QCOMPARE(v->seriesValues("playId"), (QVariantList{100u, 102u, 103u, 104u}));
    QCOMPARE(seasonsText(v->seasons()), QString("1:1 2:1 -1:2"));

    s.filter.setShowAtsc3(true);
    QCOMPARE(v->count(), 5);
}

void TestSeriesViewModel::chipNarrowsTheEpisodeListNotThePage()
{
    QList<Rec> recs = fiveEpisodes();
    // Two of five are new: the episode list shrinks to them under the chip, while the page keeps
    // all five.
    recs[0].isNew = recs[3].isNew = true;
    DeviceStack s(recs);
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    EpisodeModel *episodes = s.episodes("s:4");
    s.watch(episodes);

    s.filter.setChip(RemoteRecordingsFilterModel::NewChip);
    settle();
    QCOMPARE(v->count(), 5);
    QCOMPARE(v->total(), 5);
    QCOMPARE(column(episodes, "playId"), (QStringList{"103", "100"}));
}

void TestSeriesViewModel::undatedLast()
{
    QList<Rec> recs = fiveEpisodes();
    recs[2].recordedAt = QDateTime();
    recs[4].recordedAt = QDateTime();
    DeviceStack s(recs);
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    EpisodeModel *episodes = s.episodes("s:4");
    // The three dated recordings come newest first; the undated 102 and 104 follow in the order of
    // the table. Page and episode list must agree.
    const QStringList order{"103", "101", "100", "102", "104"};
    QCOMPARE(column(v, "playId"), order);
    QCOMPARE(column(episodes, "playId"), order);
}

void TestSeriesViewModel::listsOfTheWholeSeries()
{
    QList<Rec> recs = fiveEpisodes();
    recs[1].isNew = recs[4].isNew = true;
    // This one belongs to "Other", so its playId 200 must not turn up in newPlayIds().
    recs[5].isNew = true;
    DeviceStack s(recs);
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    v->setSeason(1);
    s.filter.setFilterText("gamma");

    // Neither the season nor the search narrows them; rows in the recording model's order.
    QCOMPARE(v->newPlayIds(), (QVariantList{101u, 104u}));
    QCOMPARE(v->seriesValues("title"),
             (QVariantList{"Alpha", "Beta", "Gamma", "Delta", "Alpha two"}));
    // An unknown role gives an empty list, not five empty values.
    QCOMPARE(v->seriesValues("noSuchRole"), QVariantList());

    // Over the library, which has no isNew role.
    RecordingTable table(RecordingTable::libraryRoles());
    table.reset(DeviceStack::rowsOf(recs));
    LibraryFilterModel filter;
    filter.setSourceModel(&table);
    SeriesModel series;
    series.setSource(&filter);
    auto *lv = qobject_cast<SeriesViewModel *>(series.seriesView());
    lv->setKey("s:4");
    QCOMPARE(lv->total(), 5);
    QCOMPARE(lv->newPlayIds(), QVariantList());
    // The five recordings are there, yet the list is empty, just as for a role the model doesn't
    // know.
    QCOMPARE(lv->seriesValues("playId"), QVariantList());
}

void TestSeriesViewModel::closedPage()
{
    DeviceStack s(fiveEpisodes());
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    QCOMPARE(v->count(), 5);
    // The page was filled first, so this shows that rows, totals, seasons, name and lists are
    // dropped and not left over from "s:4".
    v->setKey("");
    QCOMPARE(v->count(), 0);
    QCOMPARE(v->total(), 0);
    QVERIFY(v->seasons().isEmpty());
    QCOMPARE(v->name(), QString());
    QCOMPARE(v->newPlayIds(), QVariantList());
    QCOMPARE(v->seriesValues("playId"), QVariantList());
}

void TestSeriesViewModel::summaryChangedOnlyOnChange()
{
    DeviceStack s(fiveEpisodes());
    SeriesViewModel *v = s.view();
    v->setKey("s:4");
    QSignalSpy summary(v, &SeriesViewModel::summaryChanged);

    // The playback position isn't part of the summary, so no signal may come.
    s.table.update(0, {{"position", 30}}, {"position", "watched", "isNew"});
    QCOMPARE(summary.size(), 0);

    // The newest recording becomes the oldest and gains a poster, all in one signal. The page
    // shows "p" even so, as no other member has a poster.
    s.table.update(4, {{"recordedAt", at(1)}, {"posterUrl", "p"}}, {});
    QCOMPARE(summary.size(), 1);
    QCOMPARE(v->posterUrl(), QString("p"));
    QCOMPARE(v->name(), QString("Show"));

    // A search text that changes nothing else still reaches the page.
    s.filter.setFilterText("show");
    QCOMPARE(summary.size(), 2);
    QCOMPARE(v->searchText(), QString("show"));
}

// Defines a main() of its own, so this test has to be built as a program separate from the other
// one.
QTEST_GUILESS_MAIN(TestSeriesViewModel)
#include "tst_seriesviewmodel.moc"
