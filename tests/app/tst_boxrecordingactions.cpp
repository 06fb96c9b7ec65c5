#include "boxrecordingactions.h"
#include "deviceidentity.h"
#include "remotedownload.h"
#include "settings.h"
#include "sourcemanager.h"
#include "testfilepicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// What a box's recordings view is told when the user deletes or downloads: when a delete is
// refused, when it stops the stream first, what follows the question for a recordings folder.
class TstBoxRecordingActions : public QObject
{
    Q_OBJECT

private slots:
    // The names come before clear(), because QSettings() finds its store by them.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        QSettings().clear();
    }

    void downloadHoldsAny_data()
    {
        QTest::addColumn<QVariantList>("basenames");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<bool>("held");
        const QStringList none;
        QTest::newRow("nothing downloads") << QVariantList{"Film-1"} << QString() << none << false;
        QTest::newRow("it downloads") << QVariantList{"Film-1"} << "Film-1" << none << true;
        QTest::newRow("another downloads") << QVariantList{"Film-1"} << "News-1" << none << false;
        QTest::newRow("it waits") << QVariantList{"Film-1"} << "News-1"
                                  << QStringList{"Talk-1", "Film-1"} << true;
        // One held recording is enough for the whole set: Film-1 is free, but News-1 waits.
        QTest::newRow("second of two waits")
                << QVariantList{"Film-1", "News-1"} << "Talk-1" << QStringList{"News-1"} << true;
        // The comparison is case sensitive, so film-1 matches neither the running Film-1 nor the
        // waiting FILM-1.
        QTest::newRow("case differs")
                << QVariantList{"film-1"} << "Film-1" << QStringList{"FILM-1"} << false;
        // A recording the box listed without a folder name cannot be downloading.
        QTest::newRow("no basename while idle") << QVariantList{""} << QString() << none << false;
        // The invalid first entry must not end the search, since Film-1 behind it is waiting.
        QTest::newRow("a missing basename is passed over")
                << QVariantList{QVariant(), "Film-1"} << QString() << QStringList{"Film-1"} << true;
        QTest::newRow("empty set") << QVariantList{} << "Film-1" << QStringList{"News-1"} << false;
    }

    void downloadHoldsAny()
    {
        QFETCH(QVariantList, basenames);
        QFETCH(QString, running);
        QFETCH(QStringList, waiting);
        // The leading :: reaches the free function under test; without it the name would mean this
        // slot, which takes no arguments.
        QTEST(::downloadHoldsAny(basenames, running, waiting), "held");
    }

    void deleteStopsStream_data()
    {
        QTest::addColumn<QVariantList>("playIds");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("streamHost");
        QTest::addColumn<uint>("streamPlayId");
        QTest::addColumn<bool>("stops");
        const QString den = QStringLiteral("127.0.14.1");
        const QString other = QStringLiteral("127.0.14.2");
        // The scene passes a row's id as a JS number (a double), the series page's as the
        // model's unsigned values.
        QTest::newRow("its stream") << QVariantList{12.0} << true << den << 12u << true;
        // Recording 11 does not stream but 12 does, and one match in the set is enough.
        QTest::newRow("model's ids")
                << QVariantList{QVariant(11u), QVariant(12u)} << true << den << 12u << true;
        QTest::newRow("another recording") << QVariantList{11.0} << true << den << 12u << false;
        // A play id counts only together with its box: the delete is for the first address, while
        // recording 12 streams from the second.
        QTest::newRow("same id on another box")
                << QVariantList{12.0} << true << other << 12u << false;
        QTest::newRow("nothing streams") << QVariantList{12.0} << false << QString() << 0u << false;
        // Both values convert to 0, and the stream's id is 0 here as well, so a conversion without
        // a check for success would wrongly report a match.
        QTest::newRow("an id that is no number")
                << QVariantList{QVariant(), QStringLiteral("x")} << true << den << 0u << false;
        // Text that reads as a number counts as that number: "12" matches the stream's 12.
        QTest::newRow("id as text")
                << QVariantList{QStringLiteral("12")} << true << den << 12u << true;
    }

    void deleteStopsStream()
    {
        QFETCH(QVariantList, playIds);
        QFETCH(bool, active);
        QFETCH(QString, streamHost);
        QFETCH(uint, streamPlayId);
        // The stream varies by row, while the box whose recordings are deleted stays the one
        // called den in the table.
        const PlayingStream stream{active, streamHost, streamPlayId};
        QTEST(::deleteStopsStream(QStringLiteral("127.0.14.1"), playIds, stream), "stops");
    }

    void folderAnswer_data()
    {
        QTest::addColumn<QUrl>("chosen");
        QTest::addColumn<bool>("discardPrepared");
        QTest::addColumn<bool>("download");
        const QString prepared = QStringLiteral("/home/u/Movies/Orvane Recordings");
        // An empty URL stands for a cancelled picker: the folder prepared for it is discarded and
        // nothing is downloaded.
        QTest::newRow("cancelled") << QUrl() << true << false;
        QTest::newRow("the prepared one") << QUrl::fromLocalFile(prepared) << false << true;
        // The trailing slash names the same folder. Taken for another one, the folder about to
        // receive the download would be discarded.
        QTest::newRow("the prepared one, with a slash")
                << QUrl::fromLocalFile(prepared + QLatin1Char('/')) << false << true;
        QTest::newRow("another") << QUrl::fromLocalFile(QStringLiteral("/media/disk/TV")) << true
                                 << true;
        // A folder inside the prepared one still counts as another choice, so both answers are
        // true.
        QTest::newRow("a folder inside the prepared one")
                << QUrl::fromLocalFile(prepared + QStringLiteral("/TV")) << true << true;
    }

    void folderAnswer()
    {
        QFETCH(QUrl, chosen);
        // The same path as prepared in folderAnswer_data. The two must stay equal, or the rows
        // that choose the prepared folder would be compared with a different one.
        const QUrl prepared = QUrl::fromLocalFile(QStringLiteral("/home/u/Movies/Orvane Recordings"));
        const FolderAnswer answer = ::folderAnswer(prepared, chosen);
        QTEST(answer.discardPrepared, "discardPrepared");
        QTEST(answer.download, "download");
    }

    // Without a recordings folder the picker opens from the event loop, once per question: two
    // requests made before it opens are both served by the one folder chosen, and the view hears
    // of the picker's closing before the download goes out.
    void requestsBeforeThePickerOpens()
    {
        // Declared first and so destroyed last: the folder is still there while the objects that
        // use it are torn down.
        QTemporaryDir library;
        QVERIFY(library.isValid());
        Settings settings;
        DeviceIdentity identity;
        SourceManager sources(&identity);
        RemoteDownload downloads(&identity, {});
        // The root is looked up when the function is called, not now, so a folder chosen later is
        // seen. The lambda holds a reference to settings, which is declared earlier and outlives
        // downloads.
        downloads.setLibraryRoot([&settings] { return settings.libraryRoot().toLocalFile(); });
        TestFilePicker picker;
        const QUrl chosen = QUrl::fromLocalFile(library.path());
        picker.setProperty("answer", chosen);
        BoxRecordingActions actions(&sources, &downloads, &settings, &picker);
        // A failed QVERIFY or QCOMPARE returns from the test at once. The guard still runs then,
        // cancelling the downloads and clearing the library root so that neither is left behind.
        auto forget = qScopeGuard([&] {
            downloads.cancel();
            settings.setLibraryRoot(QUrl());
        });

        QStringList order;
        // Both signals append to one list, which makes their relative order visible.
        connect(&actions, &BoxRecordingActions::folderPickerClosed, this,
                [&] { order << QStringLiteral("closed"); });
        connect(&downloads, &RemoteDownload::accepted, this,
                [&](const QString &, const QString &basename) { order << basename; });

        actions.download(QStringLiteral("127.0.0.1"), QStringLiteral("Film-1"), 0,
                         QStringLiteral("Film"));
        actions.download(QStringLiteral("127.0.0.1"), QStringLiteral("News-1"), 0,
                         QStringLiteral("News"));
        // Still no request after two calls: download() returned without opening the picker itself.
        QCOMPARE(picker.requests().size(), 0);
        // Runs the event loop until three entries have come, one for the closing and two for the
        // accepted downloads, or fails after the time limit.
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList{"closed", "Film-1", "News-1"}));
        // Two downloads, yet a single question to the user.
        QCOMPARE(picker.requests().size(), 1);
        const QVariantMap request = picker.requests().constFirst().toMap();
        QCOMPARE(request.value("title").toString(),
                 QStringLiteral("Choose where to keep downloaded recordings"));
        // The chosen folder has become the library root, so it is not kept for these two downloads
        // alone.
        QCOMPARE(settings.libraryRoot(), chosen);
        // The default folder made for the picker is gone again: another one was chosen.
        QVERIFY(!QFileInfo::exists(request.value("start").toUrl().toLocalFile()));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included after it; without
// that the meta-object code would be missing at link time.
QTEST_MAIN(TstBoxRecordingActions)
#include "tst_boxrecordingactions.moc"
