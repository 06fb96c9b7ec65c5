/*
 * Exercises SeenStore against real SQLite files in a temporary folder, checking both what its
 * calls return and what they leave on disk. Every check of the file's contents goes through
 * query(), which opens a second connection of its own, so the store's answers are not used to
 * verify themselves. The longer scenarios are small text scripts held as data rows and interpreted
 * by sequences(). A fresh folder is made for each run, so no state passes from one test or row to
 * the next.
 */
#include "recordingfixture.h"
#include "seenstore.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A QSet has no defined order, so results are turned into sorted lists before they are compared.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Skipping empty parts matters for steps such as "sync d1 -> ", where the text on either side of
// the arrow is blank and must give an empty list, not a list holding one empty string.
QStringList keysOf(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Runs one statement on the file through a connection of the test's own.
QList<QStringList> query(const QString &path, const QString &statement)
{
    // A failed open or statement returns no rows, just like an empty result. A check with
    // isEmpty() therefore can't tell a missing table from an empty one.
    QList<QStringList> rows;
    {
        // The inner block destroys the QSqlDatabase and QSqlQuery before removeDatabase() runs; Qt
        // warns when a connection is removed while still in use, and init() turns warnings into
        // failures.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(statement)) {
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i).toString();
                    rows << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return rows;
}

} // namespace

class TestSeenStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void newFileHasSchemaAndVersion();
    void oldVersionIsEmptiedOnce();
    void sequences_data();
    void sequences();
    void markSeenKeepsFirstTime();
    void unusableFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Nothing creates the "state" folder in advance, so a store opened on this path has to make
    // it.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("state/ombrel_state.db")); }
};

// Qt Test calls this before each test function and again before each data row, and replacing m_dir
// deletes the previous folder.
void TestSeenStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Qt clears these patterns after each test function, so the call has to be repeated here. Only
    // messages announced with ignoreMessage() are let through.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestSeenStore::newFileHasSchemaAndVersion()
{
    {
        SeenStore store(dbPath());
        QVERIFY(QFileInfo::exists(dbPath()));
    }
    // The store closed and removed its connection.
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY(!name.startsWith(QLatin1String("ombrel_state_")));
    // Values are read with toString(), so numbers are compared as text.
    QCOMPARE(query(dbPath(), "PRAGMA user_version"), (QList<QStringList>{{"1"}}));
    QCOMPARE(query(dbPath(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
             (QList<QStringList>{{"seeded"}, {"seen"}}));
    // The pk column gives a column's position within the primary key, counted from 1, and 0 for
    // columns outside it. Here the key is (device_id, rec_key) in that order.
    QCOMPARE(query(dbPath(), "SELECT name, pk FROM pragma_table_info('seen') ORDER BY cid"),
             (QList<QStringList>{{"device_id", "1"}, {"rec_key", "2"}, {"first_seen", "0"}}));
    QCOMPARE(query(dbPath(), "SELECT name, pk FROM pragma_table_info('seeded') ORDER BY cid"),
             (QList<QStringList>{{"device_id", "1"}, {"at", "0"}}));
}

void TestSeenStore::oldVersionIsEmptiedOnce()
{
    // SQLite creates a missing file but not a missing folder, and no store has run yet to make it.
    QVERIFY(QDir().mkpath(QFileInfo(dbPath()).absolutePath()));
    query(dbPath(),
          "CREATE TABLE seen(device_id TEXT, rec_key TEXT, first_seen INTEGER, "
          "PRIMARY KEY(device_id, rec_key))");
    query(dbPath(), "CREATE TABLE seeded(device_id TEXT PRIMARY KEY, at INTEGER)");
    query(dbPath(), "INSERT INTO seen VALUES('d1', 'a', 1)");
    query(dbPath(), "INSERT INTO seeded VALUES('d1', 1)");
    // SQLite reports user_version 0 until something sets it, so this hand-made file counts as
    // older than version 1 although its tables already have the right names.
    QCOMPARE(query(dbPath(), "PRAGMA user_version"), (QList<QStringList>{{"0"}}));

    {
        SeenStore store(dbPath());
    }
    QCOMPARE(query(dbPath(), "PRAGMA user_version"), (QList<QStringList>{{"1"}}));
    QVERIFY(query(dbPath(), "SELECT * FROM seen").isEmpty());
    QVERIFY(query(dbPath(), "SELECT * FROM seeded").isEmpty());

    // At version 1 the rows stay.
    query(dbPath(), "INSERT INTO seeded VALUES('d1', 1)");
    {
        SeenStore store(dbPath());
    }
    QCOMPARE(query(dbPath(), "SELECT device_id FROM seeded"), (QList<QStringList>{{"d1"}}));
}

void TestSeenStore::sequences_data()
{
    // Steps: "sync DEVICE KEYS... -> SEEN...", "mark DEVICE KEYS...", "forget DEVICE",
    // "stored DEVICE KEYS..." (the device's rows in seen), and "reopen".
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("first sync seeds, later keys are new")
            << QStringList{"sync d1 a b -> a b", "reopen", "sync d1 a b c -> a b",
                           "sync d1 a b c -> a b", "stored d1 a b"};
    // The second sync lists only a, so b's row is deleted. When b returns in the last sync it is
    // missing from the result, which marks it as new.
    QTest::newRow("a key that disappears is pruned and comes back new") << QStringList{
            "sync d1 a b -> a b", "sync d1 a -> a", "stored d1 a", "reopen", "sync d1 a b -> a"};
    QTest::newRow("marked keys count as seen")
            << QStringList{"sync d1 a -> a", "mark d1 b c", "reopen", "sync d1 a b c -> a b c"};
    // An empty listing returns nothing but leaves the rows, so a and b are still seen when they
    // reappear.
    QTest::newRow("empty listing of a seeded device deletes nothing") << QStringList{
            "sync d1 a b -> a b", "sync d1 -> ", "stored d1 a b", "sync d1 a b -> a b"};
    // Having been synced at all is remembered apart from the keys. The device has no rows in seen
    // after the first step, yet a is reported as new instead of being seeded.
    QTest::newRow("first sync of an empty listing seeds too")
            << QStringList{"sync d1 -> ", "sync d1 a -> "};
    QTest::newRow("forget starts over")
            << QStringList{"sync d1 a -> a", "sync d1 a b -> a",   "forget d1",           "reopen",
                           "stored d1",      "sync d1 a b -> a b", "sync d1 a b c -> a b"};
    QTest::newRow("devices are separate")
            << QStringList{"sync d1 a -> a", "sync d2 b -> b", "sync d1 a b -> a",
                           "forget d2",      "stored d1 a",    "sync d2 a b -> a b"};
}

void TestSeenStore::sequences()
{
    QFETCH(QStringList, steps);
    auto store = std::make_unique<SeenStore>(dbPath());
    for (const QString &step : steps) {
        const QString command = step.section(' ', 0, 0);
        const QString device = step.section(' ', 1, 1);
        const QString rest = step.section(' ', 2);
        if (command == "reopen") {
            // The old store is destroyed first. Assignment alone would build the new one while the
            // old still had the file open.
            store.reset();
            store = std::make_unique<SeenStore>(dbPath());
        } else if (command == "sync") {
            // For "a b -> a b" the part before the arrow is the listing passed in, and the part
            // after it is the subset expected back as already seen.
            const QStringList keys = keysOf(rest.section("->", 0, 0));
            QStringList seen = keysOf(rest.section("->", 1));
            seen.sort();
            QVERIFY2(sorted(store->sync(device, keys)) == seen, qPrintable(step));
        } else if (command == "mark") {
            store->markSeen(device, keysOf(rest));
        } else if (command == "forget") {
            store->forget(device);
        } else if (command == "stored") {
            QStringList stored;
            for (const QStringList &row :
                 query(dbPath(), "SELECT rec_key FROM seen WHERE device_id = '" + device + "'"))
                stored << row.first();
            stored.sort();
            // Only the stored rows are sorted, so the keys of a "stored" step must be written in
            // sorted order.
            QVERIFY2(stored == keysOf(rest), qPrintable(step + " got " + stored.join(' ')));
        } else {
            QFAIL(qPrintable("bad step " + step));
        }
    }
}

void TestSeenStore::markSeenKeepsFirstTime()
{
    SeenStore store(dbPath());
    store.markSeen("d1", {"a"});
    // Plants a recognisable time. If marking a again replaced the row, the 5 would be lost; the
    // doubled key also checks that a repeat within one call adds no second row.
    query(dbPath(), "UPDATE seen SET first_seen = 5");
    store.markSeen("d1", {"a", "a"});
    QCOMPARE(query(dbPath(), "SELECT rec_key, first_seen FROM seen"),
             (QList<QStringList>{{"a", "5"}}));
    // Keys with quotes and other SQL characters are stored as they are.
    store.markSeen("d1", {"it's; DROP TABLE seen"});
    QCOMPARE(query(dbPath(), "SELECT count(*) FROM seen"), (QList<QStringList>{{"2"}}));
}

void TestSeenStore::unusableFolder()
{
    // A plain file where the folder should be: the folder cannot be made.
    QVERIFY(RecordingFixture::writeFile(m_dir->filePath("blocked"), "x"));
    const QString path = m_dir->filePath("blocked/ombrel_state.db");
    // Must come before the constructor that warns. The test also fails if the message never
    // arrives, and the path is escaped because it may hold regular expression characters.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^SeenStore: can't open "
                                            + QRegularExpression::escape(path) + " : .+"));
    SeenStore store(path);
    // Without a database every key is returned as seen, so nothing looks new. The next call shows
    // the difference from a working store, which would leave out c after seeding a and b.
    QCOMPARE(sorted(store.sync("d1", {"a", "b"})), (QStringList{"a", "b"}));
    QCOMPARE(sorted(store.sync("d1", {"a", "b", "c"})), (QStringList{"a", "b", "c"}));
    store.markSeen("d1", {"a"});
    store.forget("d1");
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY(!name.startsWith(QLatin1String("ombrel_state_")));
}

QTEST_GUILESS_MAIN(TestSeenStore)
#include "tst_seenstore.moc"
