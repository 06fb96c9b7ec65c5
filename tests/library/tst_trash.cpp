/*
 * Checks three Platform functions that work out, from path strings and record contents alone,
 * where a trashed item's record lies and which path it came from. Each test is a table of inputs
 * with the expected result, and an empty string stands for "no answer". All inputs are literals,
 * so no real trash folder is touched.
 */
#include "trash.h"

#include <QTest>

class TestTrash : public QObject
{
    Q_OBJECT

private slots:
    void recycleBinRecord_data();
    void recycleBinRecord();
    void trashInfoPath_data();
    void trashInfoPath();
    void recordedPath_data();
    void recordedPath();
};

void TestTrash::recycleBinRecord_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("record");
    // Only the R after the dollar sign changes to I; the folder, the remaining characters and any
    // extension are kept.
    QTest::newRow("item") << "C:/$Recycle.Bin/S-1-5-21/$R4QX2ZB"
                          << "C:/$Recycle.Bin/S-1-5-21/$I4QX2ZB";
    QTest::newRow("with extension") << "D:/$Recycle.Bin/S-1/$RAB12.ts"
                                    << "D:/$Recycle.Bin/S-1/$IAB12.ts";
    QTest::newRow("lower-case r") << "C:/$Recycle.Bin/S-1/$rABC"
                                  << "";
    QTest::newRow("not a bin item") << "/home/u/.local/share/Trash/files/Show"
                                    << "";
    // The decision rests on the start of the file name, not on the folder, so an ordinary item
    // called $Rent also gets a record path.
    QTest::newRow("freedesktop item named $R") << "/home/u/.local/share/Trash/files/$Rent"
                                               << "/home/u/.local/share/Trash/files/$Ient";
}

void TestTrash::recycleBinRecord()
{
    QFETCH(QString, item);
    QFETCH(QString, record);
    QCOMPARE(Platform::recycleBinRecordPath(item), record);
}

void TestTrash::trashInfoPath_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("record");
    // The item's parent folder "files" is swapped for its sibling "info", and ".trashinfo" is
    // appended to the full name.
    QTest::newRow("home trash") << "/home/u/.local/share/Trash/files/Show_2024"
                                << "/home/u/.local/share/Trash/info/Show_2024.trashinfo";
    QTest::newRow("numbered name") << "/media/d/.Trash-1000/files/Show-0001"
                                   << "/media/d/.Trash-1000/info/Show-0001.trashinfo";
    // The item lies directly in Trash, with no "files" folder to swap, so there is no record path.
    QTest::newRow("not under files") << "/home/u/.local/share/Trash/Show"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTrash::trashInfoPath()
{
    QFETCH(QString, item);
    QFETCH(QString, record);
    QCOMPARE(Platform::trashInfoPath(item), record);
}

void TestTrash::recordedPath_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("topDir");
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << QByteArray(
            "[Trash Info]\nPath=/lib/Show_1\nDeletionDate=2024-03-05T10:00:00\n")
                              << "/"
                              << "/lib/Show_1";
    // %C3%A9 is the two-byte UTF-8 form of one letter, so decoding must happen on bytes before the
    // text is converted.
    QTest::newRow("percent-encoded") << QByteArray("[Trash Info]\nPath=/lib/Caf%C3%A9%20Show\n")
                                     << "/" << QString::fromUtf8("/lib/Café Show");
    // A relative Path is joined to topDir. With an empty topDir, as in the next row, it can't be
    // resolved and the result is empty.
    QTest::newRow("relative to the drive")
            << QByteArray("[Trash Info]\nPath=Recordings/Show_1\n") << "/media/disk"
            << "/media/disk/Recordings/Show_1";
    QTest::newRow("relative without drive")
            << QByteArray("[Trash Info]\nPath=Recordings/Show_1\n") << ""
            << "";
    // The doubled slash collapses and "x/.." cancels out, leaving /lib/Show_1.
    QTest::newRow("uncleaned") << QByteArray("[Trash Info]\nPath=/lib//x/../Show_1\n") << "/"
                               << "/lib/Show_1";
    // Path counts only inside the [Trash Info] group; here it stands under another header, so it
    // is ignored.
    QTest::newRow("other group") << QByteArray(
            "[Other]\nPath=/lib/Show_1\n[Trash Info]\nDeletionDate=x\n")
                                 << "/"
                                 << "";
    // The carriage return must not end up as the last character of the path.
    QTest::newRow("CRLF") << QByteArray("[Trash Info]\r\nPath=/lib/Show_1\r\n") << "/"
                          << "/lib/Show_1";
    QTest::newRow("no path") << QByteArray("[Trash Info]\nDeletionDate=x\n") << "/"
                             << "";
    QTest::newRow("empty") << QByteArray() << "/"
                           << "";
}

void TestTrash::recordedPath()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, topDir);
    QFETCH(QString, path);
    QCOMPARE(Platform::trashInfoOriginalPath(record, topDir), path);
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
