/*
 * Tests Settings against the real QSettings store, which the test also reads and writes directly
 * to see what was saved and to change it behind the object's back. The store is emptied before
 * every test function and data row, so each starts from the defaults. The exception is a second
 * process, started by survivesARestart with an environment variable set, which must find what the
 * first one wrote. Further tests cover the default library folder, a store that cannot be written,
 * and the folder a picker opens in.
 */
#include "filepicker.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// Preferences: the values of a fresh store, the normalised codecs, compare-before-write (nothing is
// written and nothing signalled when the value does not change), every change signal, and values
// surviving into a new Settings object (the store is the only state).
class TstSettings : public QObject
{
    Q_OBJECT

    static QString movies()
    {
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }

private slots:
    void initTestCase()
    {
        // These names decide which file a default-constructed QSettings uses, so they come before
        // the first one is made.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        // The store is cleared again and again below, so it must lie under the HOME given to the
        // test. If this check fails, Qt Test runs none of the test functions.
        QVERIFY(QSettings().fileName().startsWith(qEnvironmentVariable("HOME")));
    }

    // Qt Test calls this before each test function and each data row.
    void init()
    {
        // In the second process the store holds the values under test and must be left alone.
        if (qEnvironmentVariable("OMBREL_SETTINGS_NEXT_RUN") != QLatin1String("1"))
            QSettings().clear();
    }

    void freshStore()
    {
        Settings s;
        QCOMPARE(s.lastDir(), QUrl::fromLocalFile(movies()));
        QCOMPARE(s.libraryRoot(), QUrl());
        QCOMPARE(s.showAtsc3(), false);
        QCOMPARE(s.videoCodec(), QStringLiteral("h264"));
        QCOMPARE(s.audioCodec(), QStringLiteral("copy"));
        QCOMPARE(s.exportDir(), QUrl::fromLocalFile(movies() + QStringLiteral("/Orvane Exports")));
        QCOMPARE(Settings::defaultExportDir(), s.exportDir());
        QCOMPARE(s.exportDirCustom(), false);
        QCOMPARE(s.lastSource(), QStringLiteral("local"));
        QCOMPARE(s.browseMode(), QStringLiteral("grid"));
        // Reading a default must not store it; otherwise a later change of the default would not
        // reach that store.
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // Each writable property: a value equal to what is read now changes nothing; a new one is
    // stored, signalled once, and read back by a second object.
    void setters_data()
    {
        // "unchanged" is a value that amounts to what a fresh store reads, "value" is a real
        // change, and "readBack" is what must be read after it.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("unchanged");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("readBack");
        const QUrl movieDir = QUrl::fromLocalFile(movies());
        const QUrl other = QUrl::fromLocalFile(QStringLiteral("/srv/tv"));
        QTest::newRow("lastDir") << QByteArray("lastDir") << QVariant(movieDir) << QVariant(other)
                                 << QVariant(other);
        QTest::newRow("libraryRoot") << QByteArray("libraryRoot") << QVariant(QUrl())
                                     << QVariant(other) << QVariant(other);
        QTest::newRow("showAtsc3")
                << QByteArray("showAtsc3") << QVariant(false) << QVariant(true) << QVariant(true);
        QTest::newRow("videoCodec") << QByteArray("videoCodec") << QVariant("h264")
                                    << QVariant("hevc") << QVariant("hevc");
        // An unknown codec is taken as h264, which a fresh store already reads, so writing "vp9"
        // changes nothing.
        QTest::newRow("videoCodec other text") << QByteArray("videoCodec") << QVariant("vp9")
                                               << QVariant("hevc") << QVariant("hevc");
        // The comparison is case-sensitive: "HEVC" is not "hevc" and so counts as h264, the
        // current value.
        QTest::newRow("videoCodec capitals") << QByteArray("videoCodec") << QVariant("HEVC")
                                             << QVariant("hevc") << QVariant("hevc");
        QTest::newRow("audioCodec") << QByteArray("audioCodec") << QVariant("copy")
                                    << QVariant("aac") << QVariant("aac");
        // As with video: "AAC" is not "aac" and falls back to copy.
        QTest::newRow("audioCodec capitals") << QByteArray("audioCodec") << QVariant("AAC")
                                             << QVariant("aac") << QVariant("aac");
        QTest::newRow("exportDir")
                << QByteArray("exportDir") << QVariant(Settings::defaultExportDir())
                << QVariant(other) << QVariant(other);
        QTest::newRow("browseMode") << QByteArray("browseMode") << QVariant("grid")
                                    << QVariant("list") << QVariant("list");
        // Unlike the codecs, browseMode is not checked against a list: "tiles" is stored and read
        // back as it is.
        QTest::newRow("browseMode any text") << QByteArray("browseMode") << QVariant("grid")
                                             << QVariant("tiles") << QVariant("tiles");
    }

    void setters()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, unchanged);
        QFETCH(QVariant, value);
        QFETCH(QVariant, readBack);

        Settings s;
        // A misspelt name gives index -1 and with it an invalid property, which the next check
        // catches.
        const QMetaProperty meta = s.metaObject()->property(s.metaObject()->indexOfProperty(property));
        QVERIFY(meta.isValid() && meta.hasNotifySignal());
        // The spy is attached through the meta-object, so one test body serves every row.
        QSignalSpy changed(&s, meta.notifySignal());

        QVERIFY(meta.write(&s, unchanged));
        QCOMPARE(changed.count(), 0);
        QVERIFY2(QSettings().allKeys().isEmpty(), "an unchanged value must not be written");

        QVERIFY(meta.write(&s, value));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(meta.read(&s), readBack);
        // Writing the same value again must not signal again; the count stays at 1.
        QVERIFY(meta.write(&s, value));
        QCOMPARE(changed.count(), 1);

        // A second object has seen none of the writes, so it can only get the value from the
        // store.
        Settings again;
        QCOMPARE(meta.read(&again), readBack);
    }

    void changeSignalsAreDistinct()
    {
        // Each property has its own signal, except exportDirCustom which follows exportDir.
        Settings s;
        const QMetaObject *mo = s.metaObject();
        QSet<int> seen;
        // propertyOffset() skips objectName, which belongs to QObject.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            // lastSource has no change signal, and exportDirCustom shares one on purpose; both
            // would upset the search for duplicates.
            if (!p.hasNotifySignal() || p.name() == QByteArray("exportDirCustom"))
                continue;
            QVERIFY2(!seen.contains(p.notifySignalIndex()), p.name());
            seen.insert(p.notifySignalIndex());
        }
        // Whether the folder is custom can change only along with the folder, so one signal
        // updates both properties.
        QCOMPARE(mo->property(mo->indexOfProperty("exportDirCustom")).notifySignalIndex(),
                 mo->property(mo->indexOfProperty("exportDir")).notifySignalIndex());
    }

    void codecsStoreNormalised()
    {
        Settings s;
        QSignalSpy video(&s, &Settings::videoCodecChanged);
        // "HEVC" is normalised to h264 before the comparison, so it equals the default and nothing
        // is written.
        s.setVideoCodec(QStringLiteral("HEVC"));
        QCOMPARE(video.count(), 0);
        QVERIFY(!QSettings().contains(QStringLiteral("videoCodec")));
        // The first call moves h264 to hevc, the second is normalised back to h264: two real
        // changes, hence two signals and "h264" in the store.
        s.setVideoCodec(QStringLiteral("hevc"));
        s.setVideoCodec(QStringLiteral("HEVC"));
        QCOMPARE(video.count(), 2);
        QCOMPARE(QSettings().value(QStringLiteral("videoCodec")).toString(), QStringLiteral("h264"));

        // Whatever another program left in the store reads as the default.
        QSettings().setValue(QStringLiteral("audioCodec"), QStringLiteral("mp3"));
        // Normalising on writing is not enough: "mp3" went into the store without the setter, so
        // the getter has to check as well.
        QCOMPARE(s.audioCodec(), QStringLiteral("copy"));
    }

    void exportDirCustomAndReset()
    {
        Settings s;
        QSignalSpy changed(&s, &Settings::exportDirChanged);
        // Nothing custom is set yet, so the reset changes nothing and stays silent.
        s.resetExportDir();
        QCOMPARE(changed.count(), 0);

        // Choosing the default folder by hand does not make it custom.
        s.setExportDir(Settings::defaultExportDir());
        QCOMPARE(s.exportDirCustom(), false);
        QCOMPARE(changed.count(), 0);

        s.setExportDir(QUrl::fromLocalFile(QStringLiteral("/srv/exports")));
        QCOMPARE(s.exportDirCustom(), true);
        QCOMPARE(changed.count(), 1);

        // Counts as a change, since the folder goes back from /srv/exports to the default: the
        // second signal. Repeating the reset adds none.
        s.resetExportDir();
        QCOMPARE(s.exportDirCustom(), false);
        QCOMPARE(s.exportDir(), Settings::defaultExportDir());
        QCOMPARE(changed.count(), 2);
        s.resetExportDir();
        QCOMPARE(changed.count(), 2);
    }

    void lastSourceWritesEveryTimeWithoutSignal()
    {
        Settings s;
        QCOMPARE(s.metaObject()->property(s.metaObject()->indexOfProperty("lastSource")).hasNotifySignal(),
                 false);
        // QSignalSpy can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject *mo = s.metaObject();
        // methodOffset() leaves out QObject's own signals.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(&s, mo->method(i)));
        // A signal added to Settings changes this number, so the count has to be updated with it.
        QCOMPARE(spies.size(), size_t(8)); // the seven change signals and writeFailed
        // "local" is already what a fresh store reads, yet the key must appear: this setter does
        // not compare first.
        s.setLastSource(QStringLiteral("local"));
        QVERIFY2(QSettings().contains(QStringLiteral("lastSource")), "written although unchanged");
        // Puts another value into the store behind the object's back; the setter must replace it
        // even though the object was last given "local" itself.
        QSettings().setValue(QStringLiteral("lastSource"), QStringLiteral("box:x"));
        s.setLastSource(QStringLiteral("local"));
        QCOMPARE(s.lastSource(), QStringLiteral("local"));
        s.setLastSource(QStringLiteral("box:0123456789ab"));
        QCOMPARE(Settings().lastSource(), QStringLiteral("box:0123456789ab"));
        for (const auto &spy : spies)
            QCOMPARE(spy->count(), 0);
    }

    // The store is read at every call: a change made behind the object's back shows at once.
    void readsTheStoreEachTime()
    {
        Settings s;
        QSettings().setValue(QStringLiteral("showAtsc3"), true);
        QCOMPARE(s.showAtsc3(), true);
        QSettings().setValue(QStringLiteral("libraryRoot"), QStringLiteral("file:///srv/tv"));
        QCOMPARE(s.libraryRoot(), QUrl(QStringLiteral("file:///srv/tv")));
    }

    void defaultLibraryDir()
    {
        Settings s;
        const QString expected = movies() + QStringLiteral("/Orvane Recordings");
        // Clears away what an earlier run may have left, so that the folder found below was made
        // by the call under test.
        QDir(expected).removeRecursively();
        QCOMPARE(s.prepareDefaultLibraryDir(), QUrl::fromLocalFile(expected));
        QVERIFY(QFileInfo(expected).isDir());
        // The folder was created a moment ago and holds nothing, so it goes again; a folder with
        // content stays, as the next test shows.
        s.discardIfEmpty(QUrl::fromLocalFile(expected));
        QVERIFY(!QFileInfo::exists(expected));
    }

    void discardIfEmpty_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("remains");
        QTest::newRow("empty") << false << false;
        QTest::newRow("holds a file") << true << true;
    }

    void discardIfEmpty()
    {
        QFETCH(bool, withFile);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("Orvane Recordings"));
        QVERIFY(QDir().mkpath(dir));
        if (withFile) {
            QFile f(dir + QStringLiteral("/keep.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Settings().discardIfEmpty(QUrl::fromLocalFile(dir));
        QTEST(QFileInfo::exists(dir), "remains");
        // A folder that does not exist must be accepted quietly.
        Settings().discardIfEmpty(QUrl::fromLocalFile(tmp.filePath(QStringLiteral("missing"))));
    }

    // What one run writes, the next run reads: a second process of this test reads the store.
    void survivesARestart()
    {
        {
            // The inner block ends this object's life before the second process starts.
            Settings s;
            s.setLibraryRoot(QUrl::fromLocalFile(QStringLiteral("/srv/tv/Orvane Recordings")));
            s.setShowAtsc3(true);
            s.setVideoCodec(QStringLiteral("hevc"));
            s.setAudioCodec(QStringLiteral("aac"));
            s.setExportDir(QUrl::fromLocalFile(QStringLiteral("/srv/exports")));
            s.setLastSource(QStringLiteral("box:1f2e3d4c5b6a"));
            s.setBrowseMode(QStringLiteral("list"));
        }
        QProcess next;
        // The rest of the environment is passed on, HOME included, so both processes open the same
        // store.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMBREL_SETTINGS_NEXT_RUN"), QStringLiteral("1"));
        next.setProcessEnvironment(env);
        // Naming the function on the command line makes the second process run that one alone,
        // which also keeps it from starting a third.
        next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("readByTheNextRun")});
        // False as well if the process could not start or took longer than 30 seconds.
        QVERIFY(next.waitForFinished(30000));
        // The second process reports its own failed checks on standard output, so that text
        // becomes the message here.
        QVERIFY2(next.exitStatus() == QProcess::NormalExit && next.exitCode() == 0,
                 next.readAllStandardOutput().constData());
    }

    // A store that cannot be written (its file's place taken by a folder, which stops root as
    // well as a read-only file stops a user): the first lost change is logged and announced with
    // the file's path; later ones, of any preference or of the remembered boxes, are not.
    void unwritableStoreWarnsOnce()
    {
        const QString file = QSettings().fileName();
        // The file has to go first, as a folder cannot be made where a file exists.
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));
        // Runs on every way out, a failed check included; a folder left here would keep the
        // following tests from writing their preferences.
        const auto restore = qScopeGuard([file] { QDir(file).removeRecursively(); });

        Settings s;
        QSignalSpy failed(&s, &Settings::writeFailed);
        // The expected warning must really appear: Qt Test fails the function if an ignored
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Settings: cannot write the "
                                                               "preferences to ")));
        s.setShowAtsc3(true);
        // Waits, so the signal may also arrive from the event loop rather than within the setter.
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().contains(QDir::toNativeSeparators(file)));

        s.setBrowseMode(QStringLiteral("list"));
        s.setExportDir(QUrl::fromLocalFile(QStringLiteral("/srv/exports")));
        s.resetExportDir();
        // The report is also made directly, for the same file, and must stay silent after the
        // first announcement.
        s.reportUnwritable(file);
        // Delivers anything still queued, so that a second announcement would be counted here
        // rather than missed.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(failed.count(), 1);
    }

    void readByTheNextRun()
    {
        // In an ordinary run init() has emptied the store, so there would be nothing to find.
        if (qEnvironmentVariable("OMBREL_SETTINGS_NEXT_RUN") != QLatin1String("1"))
            QSKIP("run by survivesARestart");
        Settings s;
        QCOMPARE(s.libraryRoot(), QUrl::fromLocalFile(QStringLiteral("/srv/tv/Orvane Recordings")));
        QCOMPARE(s.showAtsc3(), true);
        QCOMPARE(s.videoCodec(), QStringLiteral("hevc"));
        QCOMPARE(s.audioCodec(), QStringLiteral("aac"));
        QCOMPARE(s.exportDir(), QUrl::fromLocalFile(QStringLiteral("/srv/exports")));
        // Not stored by the first process under this name; it follows from a folder that differs
        // from the default.
        QCOMPARE(s.exportDirCustom(), true);
        QCOMPARE(s.lastSource(), QStringLiteral("box:1f2e3d4c5b6a"));
        QCOMPARE(s.browseMode(), QStringLiteral("list"));
    }

    // A picker with no folder to start in opens in Videos, not in the working folder.
    void pickerStartFolder_data()
    {
        QTest::addColumn<QUrl>("start");
        QTest::addColumn<QUrl>("opens");
        QTest::newRow("none given") << QUrl() << QUrl::fromLocalFile(movies());
        QTest::newRow("given") << QUrl::fromLocalFile(QStringLiteral("/srv/tv"))
                               << QUrl::fromLocalFile(QStringLiteral("/srv/tv"));
    }
    void pickerStartFolder()
    {
        QFETCH(QUrl, start);
        QFETCH(QUrl, opens);
        // The leading :: picks the function under test; without it the name would mean this slot.
        QCOMPARE(::pickerStartFolder(start), opens);
        QVERIFY(::pickerStartFolder(start).toLocalFile() != QDir::currentPath());
    }
};

// Needs an application object for its own file path and for events, but no GUI.
QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
