/*
 * Checks how the library model presents the recordings of a local source, and how the filter model
 * narrows them by text and ATSC version. Each test function gets a new temporary folder, source
 * and model; metadata is written to the folder first, and setting the library root then scans it
 * into rows. Later changes are made through the source, and the tests watch which signals, rows
 * and values come out of the model and the filter. Any warning a test hasn't announced beforehand
 * fails it.
 */
#include "libraryfiltermodel.h"
#include "librarymodel.h"
#include "localsource.h"
#include "recordingfixture.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The part of a recording that the filter tests vary. makeLibrary() turns each one into a folder
// with metadata.
struct Row
{
    QString folder;
    QString name;
    QString title;
    int atsc; // 0: no channel id
};

// Gives an ATSC 3.0 id for 3 and an ATSC 1.0 id for any other value. Callers must handle 0
// themselves, since it would get an ATSC 1.0 id here.
QByteArray channelId(int atsc)
{
    return atsc == 3 ? "3000000000007001" : "1000000000002003";
}

// Reads one role from the top-level rows in order. It takes the base class, so the same helper
// serves the library model and the filter on top of it.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(role).toString();
    return out;
}

} // namespace

// The three members are rebuilt around each test function, and around each data row of the
// data-driven ones, so no test sees another's folders or rows.
class TestLibraryModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rolesAndValues();
    void recordingMaps();
    void recordingForPath_data();
    void recordingForPath();
    void recordingForUrl();
    void setLibraryRoot();
    void followsSourceRows();
    void markPlaylistGenerated();
    void modelTesters();

    void matchesAllTerms_data();
    void matchesAllTerms();
    void filter_data();
    void filter();
    void filterSignals();

private:
    void makeLibrary(const QList<Row> &rows);
    QString path(const QString &folder) const { return m_dir->filePath(folder); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalSource> m_source;
    std::unique_ptr<LibraryModel> m_model;
};

// Creation order matters: the model is given a raw pointer to the source, which has to exist
// first.
void TestLibraryModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_source = std::make_unique<LocalSource>();
    m_model = std::make_unique<LibraryModel>(m_source.get());
    // Qt Test drops this setting when a test function ends, so it is made again here. A warning
    // announced with ignoreMessage() is still allowed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Releases in the reverse order of init(), so the model goes before the source it points to, and
// the folder goes last.
void TestLibraryModel::cleanup()
{
    m_model.reset();
    m_source.reset();
    m_dir.reset();
}

// Writes the folders, then scans them by setting the root. Names and titles are pasted into the
// JSON without escaping, so they must not contain quotes or backslashes. Each recording lasts 100
// seconds, which followsSourceRows() relies on.
void TestLibraryModel::makeLibrary(const QList<Row> &rows)
{
    for (const Row &r : rows) {
        RecordingFixture::Metadata metadata;
        QByteArray program = "\"name\":\"" + r.name.toUtf8() + "\",\"title\":\"" + r.title.toUtf8()
                + "\",\"duration\":100";
        // With atsc 0 the channel part stays empty, which yields a recording without a channel id.
        metadata.info = RecordingFixture::infoJson(
                program, r.atsc ? "\"id\":\"" + channelId(r.atsc) + "\"" : QByteArray());
        QVERIFY(RecordingFixture::writeMetadata(path(r.folder), metadata));
    }
    // Has to be announced before the scan. It also acts as a check, since Qt Test fails the test
    // if the message doesn't come.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^LibraryModel::refresh\\(\\) loaded"));
    m_model->setLibraryRoot(QUrl::fromLocalFile(m_dir->path()));
    // Catches a folder that was written but not accepted as a recording, before the test draws
    // conclusions from the rows.
    QCOMPARE(m_model->count(), rows.size());
}

// Pins the role names, the role numbers and the value types for one fully described recording.
void TestLibraryModel::rolesAndValues()
{
    RecordingFixture::Metadata metadata;
    metadata.info = RecordingFixture::infoJson(
            R"("name":"News","title":"Late","description":"D","season_num":2,"episode_num":5,)"
            R"("start_time":1700000000,"air_date":1699920000,"series_id":42,"device_id":"10a1")",
            R"("id":"3000000000007001")");
    // The program data above gives no duration, so the expected 1800 is the num_seconds value
    // here. Position 1795 leaves 5 seconds, which is enough for the recording to count as watched
    // without any stored play state.
    metadata.state = R"({"num_seconds":1800,"position":1795})";
    QVERIFY(RecordingFixture::writeMetadata(path("rec"), metadata));
    QVERIFY(RecordingFixture::writeFile(path("rec/poster.png"), "png"));
    QTest::ignoreMessage(
            QtDebugMsg, qPrintable("LibraryModel::refresh() loaded 1 records from " + m_dir->path()));
    m_model->setLibraryRoot(QUrl::fromLocalFile(m_dir->path()));

    const QHash<int, QByteArray> names = m_model->roleNames();
    // The position in this list is part of the check: entry i belongs to role Qt::UserRole + 1 +
    // i, so "name" is 257 and "deviceId" is 276. Reordering the entries breaks the test, and a new
    // role must be added at its own number.
    const QList<QPair<QByteArray, QVariant>> expected{
            {"name", "News"},
            {"title", "Late"},
            {"seasonEpisode", "S2E5"},
            {"channel", "7.1 (ATSC-3)"},
            {"description", "D"},
            {"masterUrl", QUrl::fromLocalFile(path("rec/master.m3u8"))},
            {"path", path("rec")},
            {"hasPlaylist", false},
            {"atscVersion", 3},
            {"recordedAt", QDateTime::fromSecsSinceEpoch(1700000000)},
            {"duration", 1800},
            {"posterUrl", QUrl::fromLocalFile(path("rec/poster.png"))},
            {"airDate", QDateTime(QDate(2023, 11, 14), QTime(0, 0))},
            {"isSeries", true},
            {"seriesId", qint64(42)},
            {"position", 1795},
            {"watched", true},
            {"season", 2},
            {"episode", 5},
            {"deviceId", "10a1"},
    };
    // A role added to the model without an entry here fails at this point. It also shows that the
    // default Qt role names aren't included.
    QCOMPARE(names.size(), expected.size());
    const QModelIndex index = m_model->index(0, 0);
    for (int i = 0; i < expected.size(); ++i) {
        const int role = Qt::UserRole + 1 + i;
        QCOMPARE(names.value(role), expected.at(i).first);
        // Compares variants and not converted values, so a type that differs but converts, such as
        // text for a number, isn't hidden by a toString() or toInt().
        QCOMPARE(index.data(role), expected.at(i).second);
    }
    // Four edges: the first number past the last role, a standard role the model doesn't serve, a
    // row past the end, and children of a row, of which a flat list has none.
    QVERIFY(!index.data(Qt::UserRole + 21).isValid());
    QVERIFY(!index.data(Qt::DisplayRole).isValid());
    QVERIFY(!m_model->index(1, 0).data(Qt::UserRole + 1).isValid());
    QCOMPARE(m_model->rowCount(index), 0);
}

void TestLibraryModel::recordingMaps()
{
    QVERIFY(RecordingFixture::writeRecording(path("rec"), "Undated"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^LibraryModel::refresh"));
    m_model->setLibraryRoot(QUrl::fromLocalFile(m_dir->path()));

    // A null date is an empty variant in the model but an invalid QDateTime in the map.
    QVERIFY(!m_model->index(0, 0).data(LibraryModel::RecordedAtRole).isValid());
    QVERIFY(!m_model->index(0, 0).data(LibraryModel::AirDateRole).isValid());
    const QVariantMap map = m_model->recordingForPath(path("rec"));
    // The type is checked first because a missing key would also convert to an invalid QDateTime.
    // Only the type tells a null date from an absent entry.
    QCOMPARE(map.value("recordedAt").typeId(), QMetaType::QDateTime);
    QVERIFY(!map.value("recordedAt").toDateTime().isValid());
    QCOMPARE(map.value("airDate").typeId(), QMetaType::QDateTime);
    // A QVariantMap keeps its keys sorted, so the expected list is alphabetical. The map is
    // smaller than the role set: position, watched, season, episode, series id and device id are
    // left out.
    QCOMPARE(QStringList(map.keys()),
             (QStringList{"airDate", "atscVersion", "channel", "description", "duration",
                          "hasPlaylist", "isSeries", "masterUrl", "name", "path", "posterUrl",
                          "recordedAt", "seasonEpisode", "title"}));
    QCOMPARE(map.value("masterUrl").typeId(), QMetaType::QUrl);
    QCOMPARE(map.value("name").toString(), QStringLiteral("Undated"));
}

void TestLibraryModel::recordingForPath_data()
{
    QTest::addColumn<QString>("suffix"); // appended to the library folder path
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "/Show" << true;
    QTest::newRow("doubled separator") << "//Show" << true;
    QTest::newRow("trailing separator and dot") << "/Show/." << true;
    // No folder "x" is created, so the match has to come from tidying the path text and not from
    // resolving it on disk.
    QTest::newRow("dot-dot") << "/x/../Show" << true;
    QTest::newRow("trailing separator") << "/Show/" << true;
    // Paths are matched with regard to case, also where the file system would accept either
    // spelling.
    QTest::newRow("letter case") << "/show" << false;
    QTest::newRow("other folder") << "/Other" << false;
}

void TestLibraryModel::recordingForPath()
{
    QFETCH(QString, suffix);
    QFETCH(bool, found);
    makeLibrary({{"Show", "Show", "", 0}});
    // The suffix is appended as it stands, so that the odd separators reach the lookup unchanged.
    const QVariantMap map = m_model->recordingForPath(m_dir->path() + suffix);
    QCOMPARE(!map.isEmpty(), found);
    // The map holds the path as the scan stored it, not the spelling that was asked for.
    if (found)
        QCOMPARE(map.value("path").toString(), path("Show"));
}

void TestLibraryModel::recordingForUrl()
{
    makeLibrary({{"A", "A", "", 0}, {"B", "B", "", 0}});
    // The lookup goes by the folder part of the URL. The playlist file itself doesn't exist here,
    // which the false hasPlaylist confirms.
    const QVariantMap map = m_model->recordingForUrl(QUrl::fromLocalFile(path("B/master.m3u8")));
    QCOMPARE(map.value("name").toString(), QStringLiteral("B"));
    QCOMPARE(map.value("hasPlaylist").toBool(), false);
    // An empty URL and a playlist that lies in no recording folder both give an empty map, which
    // callers can test with isEmpty().
    QVERIFY(m_model->recordingForUrl(QUrl()).isEmpty());
    QVERIFY(m_model->recordingForUrl(QUrl::fromLocalFile("/tmp/Ombrel_master_7.m3u8")).isEmpty());
}

void TestLibraryModel::setLibraryRoot()
{
    QVERIFY(RecordingFixture::writeRecording(path("rec"), "A"));
    // One shared list records the signals, because separate spies would give their counts but not
    // their order relative to each other.
    QStringList order;
    connect(m_model.get(), &LibraryModel::modelReset, this, [&] { order << "reset"; });
    connect(m_model.get(), &LibraryModel::countChanged, this, [&] { order << "count"; });
    connect(m_model.get(), &LibraryModel::libraryRootChanged, this, [&] { order << "root"; });

    const QUrl root = QUrl::fromLocalFile(m_dir->path());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^LibraryModel::refresh"));
    m_model->setLibraryRoot(root);
    // The rows are replaced first and the root is announced last, so a listener on
    // libraryRootChanged already finds the new rows and count.
    QCOMPARE(order, (QStringList{"reset", "count", "root"}));
    QCOMPARE(m_model->libraryRoot(), root);
    QCOMPARE(m_model->count(), 1);

    order.clear();
    // Setting the same root again must cause neither a rescan nor a signal.
    m_model->setLibraryRoot(root);
    QVERIFY(order.isEmpty());

    // refresh() changes the model only through the source's rescan.
    QVERIFY(RecordingFixture::writeRecording(path("rec2"), "B"));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^LibraryModel::refresh\\(\\) loaded 2 records"));
    m_model->refresh();
    // The root didn't change, so a refresh leaves out the third signal.
    QCOMPARE(order, (QStringList{"reset", "count"}));
    QCOMPARE(m_model->count(), 2);
}

// Changes are made on the source alone. The model must turn each into the narrowest signal: data
// changed for one row, one row removed, one row inserted.
void TestLibraryModel::followsSourceRows()
{
    makeLibrary({{"A", "A", "", 0}, {"B", "B", "", 0}, {"C", "C", "", 0}});
    QSignalSpy dataChanged(m_model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy countChanged(m_model.get(), &LibraryModel::countChanged);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);

    m_source->updatePosition(path("B"), 95, false);
    QCOMPARE(dataChanged.size(), 1);
    QCOMPARE(dataChanged.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(dataChanged.first().at(1).toModelIndex().row(), 1);
    // The numbers are Qt::UserRole (256) plus 8, 16 and 17: hasPlaylist, position and watched, as
    // listed in rolesAndValues(). Views refresh just these, so a role that a position update can
    // alter must be in the list.
    QCOMPARE(dataChanged.first().at(2).value<QList<int>>(), (QList<int>{264, 272, 273}));
    QCOMPARE(m_model->index(1, 0).data(LibraryModel::PositionRole).toInt(), 95);
    // The last argument of the update was false, yet the row reads as watched, since 95 of 100
    // seconds is far enough in.
    QCOMPARE(m_model->index(1, 0).data(LibraryModel::WatchedRole).toBool(), true);
    QCOMPARE(countChanged.size(), 0);

    const LocalRemoveResult result = m_source->remove({path("B")});
    QCOMPARE(removed.size(), 1);
    // The arguments of rowsRemoved and rowsInserted are parent, first and last, so index 1 is the
    // first affected row.
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(column(*m_model, LibraryModel::NameRole), (QStringList{"A", "C"}));
    QCOMPARE(countChanged.size(), 1);

    QCOMPARE(m_source->restore(result.removed), 1);
    QCOMPARE(inserted.size(), 1);
    // The row returns to its sorted place between A and C and isn't appended as row 2.
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(column(*m_model, LibraryModel::NameRole), (QStringList{"A", "B", "C"}));
    QCOMPARE(countChanged.size(), 2);
    // The restored row was read again from its folder, with the stored position.
    QCOMPARE(m_model->index(1, 0).data(LibraryModel::PathRole).toString(), path("B"));
}

void TestLibraryModel::markPlaylistGenerated()
{
    makeLibrary({{"A", "A", "", 0}});
    QSignalSpy dataChanged(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->markPlaylistGenerated(path("A"));
    QCOMPARE(dataChanged.size(), 1);
    QVERIFY(m_model->index(0, 0).data(LibraryModel::HasPlaylistRole).toBool());

    // The folder is "A", so the lower-case path matches no row. It must give a warning and leave
    // dataChanged at its earlier count.
    QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable("LibraryModel::markPlaylistGenerated: no row matches " + path("a")));
    m_model->markPlaylistGenerated(path("a"));
    QCOMPARE(dataChanged.size(), 1);
}

// Runs a series of changes with Qt's model testers attached, which check after each signal that
// indexes, counts and begin/end pairs agree. The changes overlap on purpose: rows come and go
// while the filter hides some of them.
void TestLibraryModel::modelTesters()
{
    LibraryFilterModel filter;
    filter.setSourceModel(m_model.get());
    // Attached while the models are still empty, so that the first load is checked as well.
    QAbstractItemModelTester modelTester(m_model.get(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester filterTester(&filter,
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);

    makeLibrary({{"A", "Alpha", "", 1},
                 {"B", "Beta", "", 3},
                 {"C", "Gamma", "", 0},
                 {"D", "Delta", "", 1}});
    filter.setShowAtsc3(false);
    // Each of the four names contains an "a", so the ATSC setting alone decides: Beta is hidden;
    // Alpha, Gamma and Delta stay.
    filter.setFilterText("a");
    // Removes the first and third source rows, two separate blocks. Of the remaining Beta and
    // Delta, the filter shows just Delta, so the update that follows touches a visible row at a
    // different index in each model.
    const LocalRemoveResult result = m_source->remove({path("A"), path("C")});
    m_source->updatePosition(path("D"), 10, true);
    filter.setShowAtsc3(true);
    // Restored with ATSC 3.0 shown again, so the two rows are inserted around rows the filter
    // already displays.
    m_source->restore(result.removed);
    filter.setFilterText("");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^LibraryModel::refresh"));
    m_model->refresh();
    QCOMPARE(filter.count(), 4);
}

void TestLibraryModel::matchesAllTerms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("matches");

    // Leading, doubled and trailing blanks must not yield empty terms. What remains is "news" and
    // "2024".
    const QString text = "  news   2024 ";
    QTest::newRow("terms in name and title") << text << "Evening News"
                                             << "Recorded 2024" << true;
    QTest::newRow("one term missing") << text << "News"
                                      << "" << false;
    QTest::newRow("both in name") << text << "2024 News"
                                  << "" << true;
    // Name and title are searched separately. Joined together they would contain "newsmarch" and
    // match by accident.
    QTest::newRow("never across name and title") << "newsmarch"
                                                 << "News"
                                                 << "March" << false;
    QTest::newRow("substring ignoring case") << "NEW"
                                             << "Evening News"
                                             << "" << true;
    QTest::newRow("substring of title") << "new"
                                        << ""
                                        << "Renewal" << true;
    // No terms means nothing can be missing, so even an empty name and title match. This is what
    // makes an empty filter show all rows.
    QTest::newRow("empty text") << ""
                                << ""
                                << "" << true;
    QTest::newRow("blanks only") << "   "
                                 << "x"
                                 << "y" << true;
    // Only the blank separates terms, so the text with the tab is one term, and the name with a
    // blank doesn't contain it.
    QTest::newRow("tab stays in the term") << "news\t2024"
                                           << "news 2024"
                                           << "" << false;
    // Case is ignored but accents aren't, also outside ASCII: "ete" doesn't find "été", while
    // "ÉTÉ" does.
    QTest::newRow("no accent folding") << "ete" << QString::fromUtf8("été") << "" << false;
    QTest::newRow("non-ASCII case")
            << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("Un été") << "" << true;
}

void TestLibraryModel::matchesAllTerms()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, matches);
    // The leading :: is needed, as the test function of the same name would otherwise hide the
    // free function.
    QCOMPARE(::matchesAllTerms(text, name, title), matches);
}

void TestLibraryModel::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("showAtsc3");
    QTest::addColumn<QStringList>("names");

    // Expected names are in the order of the library, since the filter only leaves rows out. Quiz
    // has no channel id and stays visible when ATSC 3.0 is hidden.
    QTest::newRow("everything") << "" << true
                                << QStringList{"Evening News", "Morning News", "Quiz", "Weather"};
    QTest::newRow("ATSC 3.0 hidden") << "" << false << QStringList{"Evening News", "Quiz", "Weather"};
    QTest::newRow("term, all shown") << "news" << true << QStringList{"Evening News", "Morning News"};
    QTest::newRow("term, ATSC 3.0 hidden") << "news" << false << QStringList{"Evening News"};
    QTest::newRow("term in title") << "final" << true << QStringList{"Morning News", "Quiz"};
    QTest::newRow("title term, ATSC 3.0 hidden") << "final" << false << QStringList{"Quiz"};
    // The terms may be split between fields: Morning News has "news" in its name and "Final" in
    // its title. Quiz has "Final" but no "news".
    QTest::newRow("two terms") << "news final" << true << QStringList{"Morning News"};
    QTest::newRow("no match") << "golf" << true << QStringList{};
}

void TestLibraryModel::filter()
{
    QFETCH(QString, text);
    QFETCH(bool, showAtsc3);
    QFETCH(QStringList, names);
    makeLibrary({{"1", "Evening News", "Late", 1},
                 {"2", "Morning News", "Final Edition", 3},
                 {"3", "Quiz", "The Final", 0},
                 {"4", "Weather", "", 1}});
    LibraryFilterModel filter;
    filter.setSourceModel(m_model.get());
    filter.setShowAtsc3(showAtsc3);
    filter.setFilterText(text);
    // Checks the visible rows themselves and then count(), which is reported separately and must
    // agree with them.
    QCOMPARE(column(filter, LibraryModel::NameRole), names);
    QCOMPARE(filter.count(), names.size());
}

// Covers when the filter announces a change, and that setting a value it already has stays silent.
void TestLibraryModel::filterSignals()
{
    makeLibrary({{"1", "Alpha", "", 3}, {"2", "Beta", "", 1}, {"3", "Gamma", "", 3}});
    LibraryFilterModel filter;
    // The starting state matters for the signal counts below: ATSC 3.0 is shown, and without a
    // source model the count is 0.
    QCOMPARE(filter.showAtsc3(), true);
    QCOMPARE(filter.count(), 0);
    QSignalSpy count(&filter, &LibraryFilterModel::countChanged);
    QSignalSpy shown(&filter, &LibraryFilterModel::showAtsc3Changed);
    QSignalSpy text(&filter, &LibraryFilterModel::filterTextChanged);
    filter.setSourceModel(m_model.get());
    // At least one signal is asked for, not exactly one, as a single change of the filter may
    // remove or insert several blocks of rows. Here Alpha and Gamma lie on either side of Beta.
    QVERIFY(count.size() >= 1);
    QCOMPARE(filter.count(), 3);

    filter.setShowAtsc3(false);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(column(filter, LibraryModel::NameRole), QStringList{"Beta"});
    count.clear();
    filter.setShowAtsc3(true);
    QCOMPARE(column(filter, LibraryModel::NameRole), (QStringList{"Alpha", "Beta", "Gamma"}));
    QVERIFY(count.size() >= 1);
    QCOMPARE(shown.size(), 2);

    // Cleared so that the zero below speaks for the two repeated settings alone. The other two
    // spies aren't cleared, so their totals must stay at 2 and 0.
    count.clear();
    filter.setShowAtsc3(true);
    filter.setFilterText("");
    QCOMPARE(shown.size(), 2);
    QCOMPARE(text.size(), 0);
    QCOMPARE(count.size(), 0);

    // Filtering down to nothing must be announced like any other change of the count, and so must
    // the way back to three rows.
    filter.setFilterText("zzz");
    QCOMPARE(filter.count(), 0);
    QVERIFY(count.size() >= 1);
    QCOMPARE(text.size(), 1);
    count.clear();
    filter.setFilterText("");
    QCOMPARE(filter.count(), 3);
    QVERIFY(count.size() >= 1);
}

// A core application is enough, since models and signals work without a GUI.
QTEST_GUILESS_MAIN(TestLibraryModel)
#include "tst_librarymodel.moc"
