/*
 * Tests how a WorkMark is claimed, refused, released and taken over, and which work
 * clearAbandonedWork() deletes on the strength of those marks. Live owners are WorkMark objects
 * holding a claim inside the test process, while ended owners are mark files written by hand. Each
 * test works in its own QTemporaryDir, laid out as a library folder and an exports folder where
 * clearing is involved, and judges the outcome by what is left on disk.
 */
#include "workmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

// What the start of the program clears of unfinished downloads and exports: only marked work
// whose owner is gone.
class TestWorkMark : public QObject
{
    Q_OBJECT

private:
    // A mark as a process that has ended left it: its pid lies above any the system hands out.
    static void writeAbandonedMark(const QString &workPath)
    {
        // The mark is three lines: pid, application name, host name. The last two are this
        // process's own, so only the pid tells the mark from one of a running instance. 2147480000
        // still fits a signed 32-bit integer (at most 2147483647). The file is closed when the
        // helper returns, so the text is on disk before a claim or a clearing reads it.
        QFile mark(WorkMark::markPath(workPath));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write("2147480000\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
    }

    // Makes the missing parent folders first, because opening a file for writing does not create
    // them.
    static void writeFile(const QString &path)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    }

private slots:
    // Both objects live in one process, so a claim has to be refused even when the pid in the mark
    // is the caller's own. The refused object stays usable: once the first releases, which deletes
    // the mark file, the same second object can claim.
    void claimsAMarkOnce()
    {
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("Show.mp4.part"));
        WorkMark first;
        QCOMPARE(first.claim(work), WorkMark::Claimed);
        QVERIFY(QFileInfo::exists(WorkMark::markPath(work)));
        WorkMark second;
        QCOMPARE(second.claim(work), WorkMark::HeldElsewhere);
        first.release();
        QVERIFY(!QFileInfo::exists(WorkMark::markPath(work)));
        QCOMPARE(second.claim(work), WorkMark::Claimed);
    }

    // A mark file that merely exists must not block a claim; here it names an owner that no longer
    // runs, so the result is Claimed and not HeldElsewhere.
    void takesOverAnAbandonedMark()
    {
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("Show.mp4.part"));
        writeAbandonedMark(work);
        WorkMark mark;
        QCOMPARE(mark.claim(work), WorkMark::Claimed);
    }

    void clearsOnlyAbandonedWork_data()
    {
        QTest::addColumn<QString>("work"); // what lies on disk, relative to the test folder
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("marked"); // the work the mark names; "" for no mark
        QTest::addColumn<bool>("ownerRuns");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("markLeft");

        // Relative paths, one under each of the two roots that the test hands to
        // clearAbandonedWork().
        const QString staged = QStringLiteral("library/.ombrel-dl/Show_1718209600");
        const QString part = QStringLiteral("exports/Show.mp4.part");
        QTest::newRow("staging folder of an ended run")
                << staged << true << staged << false << true << false;
        QTest::newRow("staging folder without a mark")
                << staged << true << QString() << false << false << false;
        QTest::newRow("staging folder of a running instance")
                << staged << true << staged << true << false << true;
        QTest::newRow("part file of an ended run") << part << false << part << false << true << false;
        QTest::newRow("part file without a mark")
                << part << false << QString() << false << false << false;
        QTest::newRow("part file of a running instance")
                << part << false << part << true << false << true;
        // An ended owner is not enough: Show.txt is neither a .part file nor in the staging
        // folder, so both the file and its mark stay.
        QTest::newRow("other file under a mark of its own")
                << QStringLiteral("exports/Show.txt") << false << QStringLiteral("exports/Show.txt")
                << false << false << true;
        // Killed between the rename and the release of the mark.
        QTest::newRow("finished export beside an ended run's mark")
                << QStringLiteral("exports/Show.mp4") << false << part << false << false << false;
    }

    void clearsOnlyAbandonedWork()
    {
        QFETCH(QString, work);
        QFETCH(bool, isFolder);
        QFETCH(QString, marked);
        QFETCH(bool, ownerRuns);
        QFETCH(bool, removed);
        QFETCH(bool, markLeft);

        // Qt Test calls this function once per data row, so every row starts from an empty folder.
        QTemporaryDir dir;
        const QString path = dir.filePath(work);
        // A staging folder gets a file inside, so removing it has to work on a folder with
        // contents.
        if (isFolder)
            writeFile(path + QStringLiteral("/video1"));
        else
            writeFile(path);
        // Both roots exist in every row, whichever one holds the work. For the part file rows this
        // leaves an empty staging parent, which the last check expects to be gone.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("exports"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("library/.ombrel-dl"))));
        // Declared outside the branch so that the claiming object is still alive while the
        // clearing runs.
        WorkMark running;
        const QString markedPath = marked.isEmpty() ? QString() : dir.filePath(marked);
        if (!marked.isEmpty() && ownerRuns)
            QCOMPARE(running.claim(markedPath), WorkMark::Claimed);
        else if (!marked.isEmpty())
            writeAbandonedMark(markedPath);

        const QStringList cleared = clearAbandonedWork(dir.filePath(QStringLiteral("library")),
                                                       {dir.filePath(QStringLiteral("exports"))});
        QCOMPARE(!QFileInfo::exists(path), removed);
        // The returned list names removed work only. In the finished export row a mark is deleted,
        // yet the list stays empty.
        QCOMPARE(cleared, removed ? QStringList{path} : QStringList());
        if (!marked.isEmpty())
            QCOMPARE(QFileInfo::exists(WorkMark::markPath(markedPath)), markLeft);
        // The staging parent goes once nothing is left in it.
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("library/.ombrel-dl"))),
                 isFolder && !removed);
    }

    // The staged entry is a link to a folder outside the library. A removal that followed it would
    // delete the file "keep" in that folder.
    void removesALinkButNotItsTarget()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("elsewhere"));
        writeFile(outside + QStringLiteral("/keep"));
        const QString staged = dir.filePath(QStringLiteral("library/.ombrel-dl/Show_1718209600"));
        QVERIFY(QDir().mkpath(QFileInfo(staged).absolutePath()));
        QVERIFY(QFile::link(outside, staged));
        writeAbandonedMark(staged);

        clearAbandonedWork(dir.filePath(QStringLiteral("library")), {});
        // Asks about the link itself; QFileInfo::exists() would follow it and answer for the
        // target.
        QVERIFY(!QFileInfo(staged).isSymLink());
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep")));
    }
};

QTEST_GUILESS_MAIN(TestWorkMark)
#include "tst_workmark.moc"
