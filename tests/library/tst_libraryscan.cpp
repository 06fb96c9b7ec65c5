/*
 * Checks which folders a library scan accepts as recordings and in what order it returns them. The
 * scan tests write small recordings to a temporary root and compare the resulting list; the
 * ordering rule is also tested directly on pairs of records, without any files. Between them they
 * fix the sort keys as name without regard to case, season, episode and, for full ties, the folder
 * name. Unexpected warnings fail a test.
 */
#include "libraryscan.h"
#include "recordingfixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One recording to write. A season or episode of -1 means none. The last field holds further JSON
// members, which go into the metadata as raw text.
struct Folder
{
    QString folder;
    QString name;
    int season;
    int episode;
    QByteArray extra;
};

} // namespace

class TestLibraryScan : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void order_data();
    void order();
    void onlyFirstLevelRecordings();
    void emptyRoot();
    void missingRoot();
    void orderRule_data();
    void orderRule();
};

// Has to be repeated before each test, as Qt Test drops the setting when a test function ends. It
// makes the tests without an announced warning prove that their scan is silent.
void TestLibraryScan::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestLibraryScan::order_data()
{
    QTest::addColumn<QList<Folder>>("folders");
    QTest::addColumn<QStringList>("expected"); // folder names in scan order

    // Name, season and episode are equal, so the folder name decides by character code: "A" (65),
    // "a" (97), "b" (98). "A" and "a" must be two folders, so this row needs a file system that
    // respects case.
    QTest::newRow("folder names break ties, uppercase first")
            << QList<Folder>{{"b", "Show", 1, 1, ""}, {"A", "Show", 1, 1, ""}, {"a", "Show", 1, 1, ""}}
            << QStringList{"A", "a", "b"};
    // The three spellings count as one name, which leaves the season to decide: -1, 1, 2. The
    // folder names would give x1, x2, x3.
    QTest::newRow("no season before seasons 1 and 2, any folder names")
            << QList<Folder>{{"x1", "NEWS", 1, 3, ""},
                             {"x2", "News", 2, 1, ""},
                             {"x3", "news", -1, -1, ""}}
            << QStringList{"x3", "x1", "x2"};
    // A comparison with regard to case would put "beta" last, after "Gamma".
    QTest::newRow("names ignore case") << QList<Folder>{{"1", "beta", -1, -1, ""},
                                                        {"2", "Gamma", -1, -1, ""},
                                                        {"3", "Alpha", -1, -1, ""}}
                                       << QStringList{"3", "1", "2"};
    // The season outranks the episode, so season 0 comes first despite its episode 9. Within
    // season 1 the missing episode, -1, sorts before 1 and 3.
    QTest::newRow("episodes within a season, none first")
            << QList<Folder>{{"e3", "Show", 1, 3, ""},
                             {"eNone", "Show", 1, -1, ""},
                             {"e1", "Show", 1, 1, ""},
                             {"s0", "Show", 0, 9, ""}}
            << QStringList{"s0", "eNone", "e1", "e3"};
    // Both the title and the start time would put "second" first, so a sort that used either of
    // them would turn the result round.
    QTest::newRow("title and date do not matter")
            << QList<Folder>{{"first", "Show", -1, -1, R"("title":"Zeta","start_time":1800000000)"},
                             {"second", "Show", -1, -1, R"("title":"Alpha","start_time":1600000000)"}}
            << QStringList{"first", "second"};
}

void TestLibraryScan::order()
{
    QFETCH(QList<Folder>, folders);
    QFETCH(QStringList, expected);
    // Created inside the function, so each data row scans a root holding just its own folders.
    QTemporaryDir root;
    for (const Folder &f : folders)
        QVERIFY(RecordingFixture::writeRecording(root.filePath(f.folder), f.name, f.season,
                                                 f.episode, f.extra));

    QStringList got;
    // Records carry full paths. Only the last part is kept, since the temporary root differs on
    // each run.
    for (const RecordingInfo &r : scanLocalFolder(root.path()))
        got << QDir(r.path).dirName();
    QCOMPARE(got, expected);
}

void TestLibraryScan::onlyFirstLevelRecordings()
{
    QTemporaryDir root;
    QVERIFY(RecordingFixture::writeRecording(root.filePath("Show_1"), "Show"));
    // Hidden folders (the download staging folder among them) are not listed.
    QVERIFY(RecordingFixture::writeRecording(root.filePath(".ombrel-dl/Show_2"), "Staged"));
    QVERIFY(RecordingFixture::writeRecording(root.filePath(".hidden"), "Hidden"));
    // Media without metadata, a nested recording and a plain file are not recordings.
    QVERIFY(RecordingFixture::writeFile(root.filePath("media_only/video1"), "data"));
    // The recording lies one level too deep, and the "show" folder around it has no metadata of
    // its own.
    QVERIFY(RecordingFixture::writeRecording(root.filePath("show/recording"), "Nested"));
    QVERIFY(RecordingFixture::writeFile(root.filePath("notes.txt"), "text"));

    const QList<RecordingInfo> list = scanLocalFolder(root.path());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().name, QStringLiteral("Show"));
    QCOMPARE(list.first().path, root.filePath("Show_1"));
}

void TestLibraryScan::emptyRoot()
{
    QTemporaryDir root;
    // An empty library is a normal state: no rows and, because of init(), no warning either.
    QVERIFY(scanLocalFolder(root.path()).isEmpty());
}

void TestLibraryScan::missingRoot()
{
    QTemporaryDir root;
    const QString missing = root.filePath("gone");
    // A missing root also gives an empty list, so the warning is what tells it from an empty one.
    // It must be announced before the scan, and the path in it must match exactly.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("scanLocalFolder: library root does not exist: " + missing));
    QVERIFY(scanLocalFolder(missing).isEmpty());
}

void TestLibraryScan::orderRule_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<int>("seasonA");
    QTest::addColumn<int>("episodeA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<int>("seasonB");
    QTest::addColumn<int>("episodeB");
    // The two flags give the result of comparing in each direction. Both false means that neither
    // record goes first, and the scan then falls back on the folder name.
    QTest::addColumn<bool>("aFirst");
    QTest::addColumn<bool>("bFirst");

    QTest::newRow("case only") << "news" << 1 << 1 << "NEWS" << 1 << 1 << false << false;
    QTest::newRow("name wins over season") << "Alpha" << 9 << 9 << "beta" << 1 << 1 << true << false;
    // The lower season wins although its episode, 5, is higher than the other's 1. Episodes are
    // compared only when the seasons are equal.
    QTest::newRow("-1 season first") << "X" << -1 << 5 << "X" << 0 << 1 << true << false;
    QTest::newRow("-1 episode first") << "X" << 2 << -1 << "X" << 2 << 0 << true << false;
    // The names are equal once case is ignored, so episode 1 goes before episode 2.
    QTest::newRow("non-ASCII folds") << QString::fromUtf8("Ärger") << 1 << 1
                                     << QString::fromUtf8("ärger") << 1 << 2 << true << false;
}

void TestLibraryScan::orderRule()
{
    QFETCH(QString, nameA);
    QFETCH(int, seasonA);
    QFETCH(int, episodeA);
    QFETCH(QString, nameB);
    QFETCH(int, seasonB);
    QFETCH(int, episodeB);
    QFETCH(bool, aFirst);
    QFETCH(bool, bFirst);
    // Only the three sort keys are set, as the rule is meant to depend on nothing else.
    RecordingInfo a;
    a.name = nameA;
    a.season = seasonA;
    a.episode = episodeA;
    RecordingInfo b;
    b.name = nameB;
    b.season = seasonB;
    b.episode = episodeB;
    QCOMPARE(libraryLessThan(a, b), aFirst);
    // Asking in reverse as well shows that the rule is a strict order. Sorting relies on this: two
    // records that each claimed to precede the other would make the result undefined.
    QCOMPARE(libraryLessThan(b, a), bFirst);
}

// Scanning needs files but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestLibraryScan)
#include "tst_libraryscan.moc"
