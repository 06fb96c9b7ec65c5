/*
 * Checks free functions of start-up and of File > Open with Qt Test: a slot ending in _data fills
 * a table, and the slot it is named after runs once per row, fetching the columns by name. Two
 * pieces of state outlive a slot, the QSettings store chosen in initTestCase() and the ping
 * signing pattern of the process, so slots that touch them set their own starting point. Where a
 * slot has the name of the function it tests, the call needs a leading :: to get past the member.
 * openDialog() drives a real modal dialog from a timer and needs the application object that
 * QTEST_MAIN creates.
 */
#include "filepicker.h"
#include "settings.h"
#include "startup.h"
#include "tnpcodec.h"
#include "windowactions.h"

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The pure pieces of start-up: the switch scan, the quit question, Exit's shortcut list, the
// player-key rule and how File > Open remembers its folder.
class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots. A QSettings built without arguments finds its store by these
    // two names, so they have to be set before the first one is made.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    }

    void switches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("selftest");
        QTest::newRow("none") << QStringList{"Ombrel"} << false << false;
        QTest::newRow("console") << QStringList{"Ombrel", "--console"} << true << false;
        QTest::newRow("selftest") << QStringList{"Ombrel", "--selftest"} << false << true;
        QTest::newRow("both") << QStringList{"Ombrel", "--console", "--selftest"} << true << true;
        QTest::newRow("both reversed")
                << QStringList{"Ombrel", "--selftest", "--console"} << true << true;
        QTest::newRow("among others")
                << QStringList{"Ombrel", "x.m3u8", "--console", "-v"} << true << false;
        // Matching is exact: case counts here, and the next rows show that an attached value, a
        // single dash or a surrounding blank also makes an argument something else.
        QTest::newRow("upper case")
                << QStringList{"Ombrel", "--CONSOLE", "--SelfTest"} << false << false;
        QTest::newRow("with value")
                << QStringList{"Ombrel", "--console=1", "--selftest=yes"} << false << false;
        QTest::newRow("single dash")
                << QStringList{"Ombrel", "-console", "-selftest"} << false << false;
        QTest::newRow("padded") << QStringList{"Ombrel", " --console", "--selftest "} << false
                                << false;
        // The first argument is the program's own name, so a switch spelled there is not taken as
        // one.
        QTest::newRow("program name only") << QStringList{"--selftest"} << false << false;
    }

    void switches()
    {
        QFETCH(QStringList, arguments);
        const StartupSwitches s = scanSwitches(arguments);
        QTEST(s.console, "console");
        QTEST(s.selftest, "selftest");
    }

    void pingSigningPattern_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("warns");
        // An invalid QVariant stands for a missing key: the built-in pattern applies and no
        // warning is due.
        QTest::newRow("nothing stored") << QVariant() << defaultPingSigningPattern() << false;
        QTest::newRow("32 hex digits")
                << QVariant(QStringLiteral("00112233445566778899AABBCCDDEEFF"))
                << QByteArray::fromHex("00112233445566778899aabbccddeeff") << false;
        QTest::newRow("too short")
                << QVariant(QStringLiteral("0011")) << defaultPingSigningPattern() << true;
        // 32 characters long, so a length check alone would let it through; zz is what must be
        // refused.
        QTest::newRow("not hex") << QVariant(QStringLiteral("zz112233445566778899aabbccddeeff"))
                                 << defaultPingSigningPattern() << true;
    }

    // Read once: a later change of the preference, or a bad value, costs no ping a read or a
    // warning of its own.
    void pingSigningPattern()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, pattern);
        QFETCH(bool, warns);
        {
            QSettings settings;
            if (stored.isValid())
                settings.setValue("tnpPingSigningPattern", stored);
            else
                settings.remove("tnpPingSigningPattern");
        }
        // ignoreMessage() swallows one matching message and fails the test if none comes. A second
        // warning would fall through to failOnWarning(), so the bad rows demand exactly one and
        // the good rows none.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg,
                                 "Setting tnpPingSigningPattern is not 32 hexadecimal "
                                 "digits; pings use the built-in pattern");
        QTest::failOnWarning(QRegularExpression("tnpPingSigningPattern"));
        applyPingSigningPattern();
        QCOMPARE(::pingSigningPattern(), pattern);
        // This differs from the patterns the rows expect, so if signPing() looked at the store
        // again the packet would not verify against the pattern applied above.
        QSettings().setValue("tnpPingSigningPattern", "ffeeddccbbaa99887766554433221100");
        QByteArray packet = encodeHeader(makeTnpHeader(0, QByteArray(16, 'a')));
        signPing(packet);
        QVERIFY(verifyPing(packet, pattern));
        QSettings().remove("tnpPingSigningPattern");
        // An empty pattern brings back the built-in one for the rows and slots that follow.
        setPingSigningPattern(QByteArray());
    }

    void quitPrompt_data()
    {
        QTest::addColumn<int>("downloads");
        QTest::addColumn<int>("exports");
        QTest::addColumn<QString>("text");
        // No work in hand gives an empty text, not a question about zero items. A kind whose count
        // is 0 is left out, and 1 takes the singular.
        QTest::newRow("nothing") << 0 << 0 << QString();
        QTest::newRow("one download") << 1 << 0 << "Quit and cancel 1 download?";
        QTest::newRow("one export") << 0 << 1 << "Quit and cancel 1 export?";
        QTest::newRow("one each") << 1 << 1 << "Quit and cancel 1 download and 1 export?";
        QTest::newRow("3 and 2") << 3 << 2 << "Quit and cancel 3 downloads and 2 exports?";
        QTest::newRow("exports only") << 0 << 12 << "Quit and cancel 12 exports?";
        QTest::newRow("downloads only") << 2 << 0 << "Quit and cancel 2 downloads?";
    }

    void quitPrompt()
    {
        QFETCH(int, downloads);
        QFETCH(int, exports);
        QTEST(quitPromptText(downloads, exports), "text");
    }

    // exitShortcuts() keeps the bindings in their order and appends Ctrl+Q if it is missing:
    // Alt+F4 alone becomes Alt+F4, Ctrl+Q.
    void exitShortcuts_data()
    {
        using K = QKeySequence;
        QTest::addColumn<QList<QKeySequence>>("bindings");
        QTest::addColumn<QList<QKeySequence>>("expected");
        const K ctrlQ(QStringLiteral("Ctrl+Q"));
        const K altF4(QStringLiteral("Alt+F4"));
        QTest::newRow("no bindings") << QList<K>{} << QList<K>{ctrlQ};
        QTest::newRow("without Ctrl+Q") << QList<K>{altF4} << QList<K>{altF4, ctrlQ};
        QTest::newRow("Ctrl+Q only") << QList<K>{ctrlQ} << QList<K>{ctrlQ};
        QTest::newRow("Ctrl+Q second") << QList<K>{altF4, ctrlQ} << QList<K>{altF4, ctrlQ};
        // The bindings for Quit differ between platforms, so the expected list is worked out from
        // them by the same rule.
        QTest::newRow("this platform") << K::keyBindings(K::Quit)
                                       << (K::keyBindings(K::Quit).contains(ctrlQ)
                                                   ? K::keyBindings(K::Quit)
                                                   : K::keyBindings(K::Quit) + QList<K>{ctrlQ});
    }

    void exitShortcuts()
    {
        QFETCH(QList<QKeySequence>, bindings);
        const QList<QKeySequence> keys = ::exitShortcuts(bindings);
        QTEST(keys, "expected");
        // Holds for each row, whether Ctrl+Q was given or had to be added.
        QCOMPARE(keys.count(QKeySequence(QStringLiteral("Ctrl+Q"))), 1);
    }

    // File > Open remembers the chosen file's folder, and signals only when that folder changed.
    void openRemembersFolder()
    {
        QSettings().clear();
        QTemporaryDir dir;
        Settings settings;
        QSignalSpy changed(&settings, &Settings::lastDirChanged);
        // The folders a and b are not created: only the path counts, and its folder part becomes
        // lastDir.
        rememberOpenedFile(settings, dir.filePath(QStringLiteral("a/one.m3u8")));
        QCOMPARE(settings.lastDir(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("a"))));
        QCOMPARE(changed.count(), 1);
        rememberOpenedFile(settings, dir.filePath(QStringLiteral("a/two.m3u8")));
        QCOMPARE(changed.count(), 1);
        rememberOpenedFile(settings, dir.filePath(QStringLiteral("b/three.m3u8")));
        QCOMPARE(settings.lastDir(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("b"))));
        QCOMPARE(changed.count(), 2);
    }

    // File > Open's dialog starts in lastDir; cancelling changes nothing, a chosen file is
    // returned and its folder remembered.
    void openDialog_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("cancelled") << false;
        QTest::newRow("file chosen") << true;
    }

    void openDialog()
    {
        QFETCH(bool, choose);
        QSettings().clear();
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("start")));
        QDir().mkpath(dir.filePath(QStringLiteral("other")));
        const QString file = dir.filePath(QStringLiteral("other/master.m3u8"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Settings settings;
        // Set before the spy exists, so this change of folder is not counted below.
        settings.setLastDir(QUrl::fromLocalFile(dir.filePath(QStringLiteral("start"))));
        QSignalSpy changed(&settings, &Settings::lastDirChanged);

        QString startedIn, caption;
        // askForPlaylist() does not return until the dialog closes, so the dialog is handled from
        // here: the timer is queued first and fires in the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            startedIn = dialog->directory().absolutePath();
            caption = dialog->windowTitle();
            if (choose) {
                dialog->selectFile(file);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        QWidget parent;
        FilePicker picker(&parent);
        const QUrl chosen = askForPlaylist(picker, settings);
        QCOMPARE(startedIn, dir.filePath(QStringLiteral("start")));
        QCOMPARE(caption, QStringLiteral("Open HLS playlist"));
        if (choose) {
            QCOMPARE(chosen, QUrl::fromLocalFile(file));
            QCOMPARE(settings.lastDir(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("other"))));
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(chosen, QUrl());
            QCOMPARE(settings.lastDir(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("start"))));
            QCOMPARE(changed.count(), 0);
        }
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
