/*
 * Puts rows from a RecordingTable behind the real filter model and checks which of them get
 * through. The data-driven test tries one row against one combination of settings; the others
 * change a live table or filter and watch the rows, the change signals and the number of filter
 * calls. The table stands in for the device list, so a test can change a value silently and
 * announce it later. Settings are applied after the source model is attached, so each one has to
 * refilter rows that are already there.
 */
#include "recordingtable.h"

#include "remoterecordingsfiltermodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts how often the filter is asked about a row, which shows whether a setter really ran the
// filter again. The answer itself still comes from the real model.
class CountingFilter : public RemoteRecordingsFilterModel
{
public:
    // Mutable because filterAcceptsRow() is const.
    mutable int calls = 0;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        ++calls;
        return RemoteRecordingsFilterModel::filterAcceptsRow(row, parent);
    }
};

// The other fields keep the defaults of Rec: ATSC version 1, not new, no copy on the computer.
Rec rec(const QString &name, const QString &title = {})
{
    Rec r;
    r.name = name;
    r.title = title;
    return r;
}

} // namespace

class TestRemoteRecordingsFilter : public QObject
{
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void rowDataChangesRefilter();
    void equalValuesChangeNothing();
    void countFollowsTheRows();
};

void TestRemoteRecordingsFilter::accepts_data()
{
    QTest::addColumn<int>("atscVersion");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("onComputer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showAtsc3");
    QTest::addColumn<int>("chip");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    const int all = RemoteRecordingsFilterModel::AllChip;
    const int fresh = RemoteRecordingsFilterModel::NewChip;
    const int notHere = RemoteRecordingsFilterModel::NotOnComputerChip;
    QTest::newRow("plain row") << 1 << false << false << "News"
                               << "" << false << all << "" << true;
    QTest::newRow("ATSC 3.0 hidden") << 3 << true << false << "News"
                                     << "" << false << all << "" << false;
    // The row is new and its name matches the search, so only the ATSC 3.0 setting can reject it.
    QTest::newRow("ATSC 3.0 hidden under every chip") << 3 << true << false << "News"
                                                      << "" << false << fresh << "news" << false;
    QTest::newRow("ATSC 3.0 shown") << 3 << false << false << "News"
                                    << "" << true << all << "" << true;
    // Version -1 passes while ATSC 3.0 is hidden, so an unknown version does not count as 3.
    QTest::newRow("unknown ATSC version shown") << -1 << false << false << "News"
                                                << "" << false << all << "" << true;
    QTest::newRow("new chip, seen row") << 1 << false << false << "News"
                                        << "" << true << fresh << "" << false;
    QTest::newRow("new chip, new row") << 1 << true << false << "News"
                                       << "" << true << fresh << "" << true;
    QTest::newRow("not-on-computer chip, local copy") << 1 << false << true << "News"
                                                      << "" << true << notHere << "" << false;
    QTest::newRow("not-on-computer chip, no copy") << 1 << false << false << "News"
                                                   << "" << true << notHere << "" << true;
    // The row is neither new nor missing from the computer, so it would fail both special chips.
    // With chip 7 it passes.
    QTest::newRow("other chip values filter like all") << 1 << false << true << "News"
                                                       << "" << true << 7 << "" << true;
    // One word is found in the name and the other in the title, and "news" matches "News": the
    // words may be spread over the fields and case does not count.
    QTest::newRow("words in name and title")
            << 1 << false << false << "News"
            << "Recorded 2024" << true << all << "news 2024" << true;
    QTest::newRow("only one of two words") << 1 << false << false << "News"
                                           << "" << true << all << "news 2024" << false;
    QTest::newRow("blank-only search") << 1 << false << false << "News"
                                       << "" << true << all << "   " << true;
    // The chip alone would let the row through. Chip and search both have to agree.
    QTest::newRow("search with the chip") << 1 << true << false << "News"
                                          << "" << true << fresh << "weather" << false;
}

void TestRemoteRecordingsFilter::accepts()
{
    QFETCH(int, atscVersion);
    QFETCH(bool, isNew);
    QFETCH(bool, onComputer);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, showAtsc3);
    QFETCH(int, chip);
    QFETCH(QString, text);

    Rec r = rec(name, title);
    r.atscVersion = atscVersion;
    r.isNew = isNew;
    r.onComputer = onComputer;
    RecordingTable table(RecordingTable::deviceRoles());
    table.reset({r.toRow()});
    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(&table);
    // Attached before the setters, so the model tester also checks the signals that each refilter
    // sends.
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setShowAtsc3(showAtsc3);
    filter.setChip(chip);
    filter.setFilterText(text);
    // With a single row in the table, a row count of 1 means accepted and 0 means rejected.
    QTEST(filter.rowCount() == 1, "accepted");
}

void TestRemoteRecordingsFilter::rowDataChangesRefilter()
{
    Rec a = rec("A");
    Rec b = rec("B");
    a.isNew = b.isNew = true;
    RecordingTable table(RecordingTable::deviceRoles());
    table.reset({a.toRow(), b.toRow()});
    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(&table);
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);

    filter.setChip(RemoteRecordingsFilterModel::NewChip);
    QCOMPARE(filter.rowCount(), 2);
    // Row A loses its new mark, so the New chip drops it and one row is left.
    table.update(0, {{"isNew", false}}, {"position", "watched", "isNew"});
    QCOMPARE(filter.rowCount(), 1);

    filter.setChip(RemoteRecordingsFilterModel::NotOnComputerChip);
    // Neither row has a local copy yet, so A comes back although it is no longer new.
    QCOMPARE(filter.rowCount(), 2);
    // The stored value changes silently. The filter can only react to the announcement on the next
    // line.
    table.setQuiet(1, "onComputer", true);
    table.announceAll("onComputer");
    QCOMPARE(filter.rowCount(), 1);
    // Row B got the copy, so A is the row that remains. Its name is read by role number.
    QCOMPARE(filter.index(0, 0).data(257).toString(), QString("A"));
}

void TestRemoteRecordingsFilter::equalValuesChangeNothing()
{
    RecordingTable table(RecordingTable::deviceRoles());
    table.reset({rec("A").toRow(), rec("B").toRow()});
    CountingFilter filter;
    filter.setSourceModel(&table);
    QSignalSpy chip(&filter, &RemoteRecordingsFilterModel::chipChanged);
    QSignalSpy text(&filter, &RemoteRecordingsFilterModel::filterTextChanged);
    QSignalSpy atsc(&filter, &RemoteRecordingsFilterModel::showAtsc3Changed);
    // The proxy model builds its row mapping on first use and calls the filter for it. Doing that
    // before the counter is cleared keeps those calls out of the checks below.
    filter.rowCount();
    filter.calls = 0;

    // These three values are the defaults of a new filter, so no setter may refilter or signal.
    filter.setChip(RemoteRecordingsFilterModel::AllChip);
    filter.setFilterText(QString());
    filter.setShowAtsc3(true);
    QCOMPARE(filter.calls, 0);
    QCOMPARE(chip.size() + text.size() + atsc.size(), 0);

    filter.setFilterText("a");
    QCOMPARE(text.size(), 1);
    QVERIFY(filter.calls > 0);
    // Compared as text: another letter case is another value.
    filter.setFilterText("A");
    QCOMPARE(text.size(), 2);
}

// The steps build on each other. News is new and Movie is ATSC 3.0, so the search and the New chip
// each leave News, and so does hiding ATSC 3.0. Inserting a second News gives 2, removing it 1,
// and the empty listing 0.
void TestRemoteRecordingsFilter::countFollowsTheRows()
{
    Rec n = rec("News");
    n.isNew = true;
    Rec m = rec("Movie");
    m.atscVersion = 3;
    RecordingTable table(RecordingTable::deviceRoles());
    table.reset({n.toRow(), m.toRow()});
    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(&table);
    QSignalSpy counts(&filter, &RemoteRecordingsFilterModel::countChanged);
    QCOMPARE(filter.count(), 2);

    // Makes one change, then checks the count and that countChanged fired at least once. More than
    // one signal for a change is accepted.
    auto step = [&](const char *what, auto change, int expected) {
        const int before = int(counts.size());
        change();
        QVERIFY2(filter.count() == expected, what);
        QVERIFY2(counts.size() > before, what);
    };
    step(
            "search", [&] { filter.setFilterText("news"); }, 1);
    step(
            "search cleared", [&] { filter.setFilterText(""); }, 2);
    step(
            "chip", [&] { filter.setChip(RemoteRecordingsFilterModel::NewChip); }, 1);
    step(
            "chip back", [&] { filter.setChip(RemoteRecordingsFilterModel::AllChip); }, 2);
    step(
            "ATSC 3.0 off", [&] { filter.setShowAtsc3(false); }, 1);
    step(
            "row inserted", [&] { table.insert(0, n.toRow()); }, 2);
    step(
            "row removed", [&] { table.remove(0); }, 1);
    step(
            "new listing", [&] { table.reset({}); }, 0);
}

QTEST_GUILESS_MAIN(TestRemoteRecordingsFilter)
#include "tst_remoterecordingsfilter.moc"
