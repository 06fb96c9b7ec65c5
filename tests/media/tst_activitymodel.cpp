// The activity list: rows newest first, job states, pending counts, the unseen outcome, and what
// is cancelled where.

#include "activitymodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Drives the model through the notices a download or export would send and checks rows, roles and
// signals. No real job runs: outcomes arrive as plain numbers, where 0 shows as done, 1 as failed
// and 2 as cancelled. Qt Test calls init and cleanup around each test function and each data row,
// so no row or id carries over.
class TestActivityModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rolesAndRows();
    void idsCountUpAcrossClears();
    void stateChangesAndCounts();
    void exportStartShowsTheFolderUsed();
    void noticesWithoutAnOpenJob();
    void endedNoticeFindsTheOpenJob();
    void clearFinishedKeepsOpenRows();
    void unseenOutcome_data();
    void unseenOutcome();
    void cancelWithoutOwners();

private:
    QString column(int role) const;
    QStringList states() const;

    std::unique_ptr<ActivityModel> m_model;
    // Watches the model and checks its row signals against its contents. It points into m_model,
    // so it has to go first; being declared second gives that order on destruction too.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestActivityModel::init()
{
    // Both constructor arguments are null, so the tests see what the model does by itself;
    // cancelWithoutOwners depends on this.
    m_model = std::make_unique<ActivityModel>(nullptr, nullptr);
    // In QtTest mode a broken model rule fails the current test instead of only being logged.
    m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestActivityModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
}

// Puts one role of all rows into a single string, top row first, so a whole column fits in one
// comparison. An empty value still takes its place between the bars: a detail of "/lib/a" above an
// empty one reads "/lib/a|".
QString TestActivityModel::column(int role) const
{
    QStringList values;
    for (int row = 0; row < m_model->rowCount(); ++row)
        values << m_model->data(m_model->index(row), role).toString();
    return values.join('|');
}

QStringList TestActivityModel::states() const
{
    // Splitting an empty string would give one empty entry; skipping empty parts makes a model
    // without rows give an empty list.
    return column(ActivityModel::StateRole).split('|', Qt::SkipEmptyParts);
}

void TestActivityModel::rolesAndRows()
{
    const QHash<int, QByteArray> names = m_model->roleNames();
    const QList<QByteArray> expected{"jobId", "kind", "key",   "title",
                                     "from",  "to",   "state", "detail"};
    QCOMPARE(names.size(), expected.size());
    // The role numbers are pinned as well as the names: they run from 257, one above Qt::UserRole,
    // to 264, so a role added in the middle would break this test.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(names.value(257 + i), expected.at(i));

    m_model->downloadAccepted("Rec-A", "News", "Den");
    m_model->exportAccepted("/lib/Rec-B", "Movie", "/out");
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowCount(m_model->index(0)), 0);

    // The later job sits on top, so the export with id 2 is row 0 and the download with id 1 is
    // row 1.
    const QModelIndex exportRow = m_model->index(0);
    const QModelIndex downloadRow = m_model->index(1);
    const QVariantList exportValues{2, "export", "/lib/Rec-B", "Movie", "", "/out", "waiting", ""};
    const QVariantList downloadValues{1, "download", "Rec-A", "News", "Den", "", "waiting", ""};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_model->data(exportRow, 257 + i), exportValues.at(i));
        QCOMPARE(m_model->data(downloadRow, 257 + i), downloadValues.at(i));
    }
    // 256 and 265 lie just outside the role range on either side, and index(2) lies just past the
    // two rows.
    QVERIFY(!m_model->data(exportRow, 256).isValid());
    QVERIFY(!m_model->data(exportRow, 265).isValid());
    QVERIFY(!m_model->data(exportRow, Qt::DisplayRole).isValid());
    QVERIFY(!m_model->data(QModelIndex(), 257).isValid());
    QVERIFY(!m_model->data(m_model->index(2), 257).isValid());
}

void TestActivityModel::idsCountUpAcrossClears()
{
    m_model->downloadAccepted("a", "A", "Den");
    m_model->downloadAccepted("b", "B", "Den");
    QCOMPARE(column(ActivityModel::JobIdRole), "2|1");
    m_model->downloadEnded("a", 0, "/lib/a");
    m_model->downloadEnded("b", 2, "");
    m_model->clearFinished();
    QCOMPARE(m_model->rowCount(), 0);
    // The list is empty here, yet the next id is 3: ids come from a running count and not from the
    // rows, so an id held from before a clear cannot come to mean another job.
    m_model->exportAccepted("/lib/a", "A", "/out");
    QCOMPARE(column(ActivityModel::JobIdRole), "3");
}

void TestActivityModel::stateChangesAndCounts()
{
    QSignalSpy pending(m_model.get(), &ActivityModel::pendingChanged);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

    m_model->downloadAccepted("a", "A", "Den");
    m_model->downloadAccepted("b", "B", "Den");
    m_model->exportAccepted("/lib/c", "C", "/out");
    QCOMPARE(pending.size(), 3);
    QCOMPARE(m_model->downloadsPending(), 2);
    QCOMPARE(m_model->exportsPending(), 1);
    QCOMPARE(m_model->pendingCount(), 3);
    QCOMPARE(m_model->hasFinished(), false);

    // Starting changes the row only: the job was pending already.
    m_model->downloadStarted("a");
    QCOMPARE(pending.size(), 3);
    QCOMPARE(changed.size(), 1);
    // Job "a" was accepted first of three and has been pushed down to row 2. Argument 2 of
    // dataChanged is the list of changed roles.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{ActivityModel::StateRole});
    QCOMPARE(states(), QStringList({"waiting", "waiting", "running"}));

    m_model->downloadEnded("a", 1, "Cannot download video1: File not found");
    QCOMPARE(pending.size(), 4);
    // An ending changes state and detail in one signal, with the roles compared in this order.
    QCOMPARE(changed.at(1).at(2).value<QList<int>>(),
             QList<int>({ActivityModel::StateRole, ActivityModel::DetailRole}));
    QCOMPARE(states(), QStringList({"waiting", "waiting", "failed"}));
    QCOMPARE(m_model->data(m_model->index(2), ActivityModel::DetailRole).toString(),
             "Cannot download video1: File not found");
    QCOMPARE(m_model->downloadsPending(), 1);
    QCOMPARE(m_model->pendingCount(), 2);
    QCOMPARE(m_model->hasFinished(), true);

    // A waiting job can end without ever running (refused at its turn, or taken off the queue).
    m_model->downloadEnded("b", 2, "");
    // Code 7 is none of the known outcomes and ends up as cancelled, not failed: the top row below
    // is this export, followed by "b" and "a".
    m_model->exportEnded("/lib/c", 7, "ignored outcome code");
    QCOMPARE(states(), QStringList({"cancelled", "cancelled", "failed"}));
    QCOMPARE(m_model->pendingCount(), 0);
}

void TestActivityModel::exportStartShowsTheFolderUsed()
{
    m_model->exportAccepted("/lib/c", "C", "/gone");
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->exportStarted("/lib/c", "/home/Movies/Orvane Exports");
    QCOMPARE(column(ActivityModel::ToRole), "/home/Movies/Orvane Exports");
    QCOMPARE(states(), QStringList{"running"});
    // Starting sends two signals, the first for the folder alone and the second for the state. The
    // folder given at the start replaces the one the job was accepted with.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{ActivityModel::ToRole});
}

// A notice must match an open row by both kind and key. Here the one row is done, so late,
// wrong-kind and unknown notices have to leave it alone and stay silent; the spies are created
// after the setup so that they count these notices alone.
void TestActivityModel::noticesWithoutAnOpenJob()
{
    m_model->downloadAccepted("a", "A", "Den");
    m_model->downloadEnded("a", 0, "/lib/a");
    QSignalSpy pending(m_model.get(), &ActivityModel::pendingChanged);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy unseen(m_model.get(), &ActivityModel::unseenOutcomeChanged);

    m_model->downloadStarted("a"); // finished already
    m_model->downloadEnded("a", 1, "x"); // finished already
    m_model->exportStarted("a", "/out"); // same key, other kind
    m_model->exportEnded("a", 1, "x");
    m_model->downloadEnded("zzz", 1, "x");
    QCOMPARE(pending.size(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(unseen.size(), 0);
    QCOMPARE(states(), QStringList{"done"});
    QCOMPARE(column(ActivityModel::DetailRole), "/lib/a");
}

void TestActivityModel::endedNoticeFindsTheOpenJob()
{
    // The same recording downloaded again after a failure: the notices go to the new row.
    m_model->downloadAccepted("a", "A", "Den");
    m_model->downloadEnded("a", 1, "offline");
    m_model->downloadAccepted("a", "A", "Den");
    m_model->downloadStarted("a");
    m_model->downloadEnded("a", 0, "/lib/a");
    QCOMPARE(states(), QStringList({"done", "failed"}));
    QCOMPARE(column(ActivityModel::DetailRole), "/lib/a|offline");
}

void TestActivityModel::clearFinishedKeepsOpenRows()
{
    for (const char *key : {"a", "b", "c", "d", "e"})
        m_model->downloadAccepted(key, key, "Den");
    m_model->downloadStarted("a");
    m_model->downloadEnded("a", 0, "/lib/a");
    m_model->downloadStarted("b");
    m_model->downloadEnded("d", 1, "gone");
    m_model->downloadEnded("e", 2, "");
    // From the top: e cancelled, d failed, c waiting, b running, a done. Clearing takes e, d and
    // a, and the two open jobs keep their order.
    QCOMPARE(column(ActivityModel::KeyRole), "e|d|c|b|a");

    QSignalSpy pending(m_model.get(), &ActivityModel::pendingChanged);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_model->clearFinished();
    QCOMPARE(column(ActivityModel::KeyRole), "c|b");
    QCOMPARE(states(), QStringList({"waiting", "running"}));
    QCOMPARE(removed.size(), 3); // one row at a time
    // Announced once for the whole clear although the pending count stays at 2, since hasFinished
    // has changed from true to false.
    QCOMPARE(pending.size(), 1);
    QCOMPARE(m_model->hasFinished(), false);

    m_model->clearFinished(); // nothing to remove: still announced
    QCOMPARE(pending.size(), 2);
    QCOMPARE(m_model->rowCount(), 2);
}

void TestActivityModel::unseenOutcome_data()
{
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<QString>("unseen");
    QTest::addColumn<int>("changes");

    QTest::newRow("done") << QList<int>{0} << "done" << 1;
    QTest::newRow("done twice") << QList<int>{0, 0} << "done" << 1;
    // A failure outranks a success: it replaces "done", which makes two changes, while in the next
    // row a later success leaves "failed" as it is. A cancelled job leaves the value untouched.
    QTest::newRow("done then failed") << QList<int>{0, 1} << "failed" << 2;
    QTest::newRow("failed then done") << QList<int>{1, 0} << "failed" << 1;
    QTest::newRow("cancelled") << QList<int>{2} << "" << 0;
    QTest::newRow("done then cancelled") << QList<int>{0, 2} << "done" << 1;
}

void TestActivityModel::unseenOutcome()
{
    QFETCH(QList<int>, outcomes);
    QFETCH(QString, unseen);
    QFETCH(int, changes);
    QSignalSpy changed(m_model.get(), &ActivityModel::unseenOutcomeChanged);
    for (int i = 0; i < outcomes.size(); ++i) {
        // Each outcome gets a key of its own, so the jobs are separate rows and do not compete for
        // the same notice.
        const QString key = QString::number(i);
        m_model->exportAccepted(key, key, "/out");
        m_model->exportEnded(key, outcomes.at(i), QString());
    }
    QCOMPARE(m_model->unseenOutcome(), unseen);
    QCOMPARE(changed.size(), changes);

    m_model->markSeen();
    QCOMPARE(m_model->unseenOutcome(), QString());
    // Clearing the outcome is announced only if there was one: "done" ends at 1 + 1 = 2 signals,
    // "cancelled" stays at 0. The second markSeen adds none.
    QCOMPARE(changed.size(), changes + (unseen.isEmpty() ? 0 : 1));
    m_model->markSeen();
    QCOMPARE(changed.size(), changes + (unseen.isEmpty() ? 0 : 1));
}

void TestActivityModel::cancelWithoutOwners()
{
    m_model->downloadAccepted("a", "A", "Den");
    m_model->exportAccepted("/lib/b", "B", "/out");
    m_model->exportStarted("/lib/b", "/out");
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Ids 1 and 2 are a waiting download and a running export; 3, 0 and -1 match no row. The model
    // does not mark a row cancelled by itself, so none of the calls changes a state.
    for (int id : {1, 2, 3, 0, -1})
        m_model->cancel(id);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(states(), QStringList({"running", "waiting"}));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestActivityModel)
#include "tst_activitymodel.moc"
