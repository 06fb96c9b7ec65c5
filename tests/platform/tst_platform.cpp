#include "environmentskip.h"
#include "openedurls.h"
#include "platform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Plays the desktop's file manager on a private session bus.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool fail = false;
    QList<QStringList> shown;
    // Grows together with shown but is not cleared between rows, so the test reads its last entry.
    QStringList startupIds;
public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        // A refusal returns before anything is recorded, so shown stays empty and the caller gets
        // a D-Bus error instead of the normal reply.
        if (fail) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
            return;
        }
        shown.append(uris);
        startupIds.append(startupId);
    }
};

// The Linux side of the platform layer: the controls style, paths beside the executable, opening
// documents and showing an item in the file manager.
class TstPlatform : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_busAddress;
    FakeFileManager m_fileManager;

    // Creates an empty file together with its parent folders and returns its full path. Making the
    // same file again does no harm, so each test can call this for itself.
    QString makeFile(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }

    // A session bus of the test's own; its address stays empty when dbus-daemon is missing.
    void startPrivateBus()
    {
        // Each row of showInFolder calls this; once the daemon runs, later calls keep it and its
        // address.
        if (m_bus.state() != QProcess::NotRunning)
            return;
        const QString socket = m_dir.filePath(QStringLiteral("bus"));
        // With --nofork the daemon stays the direct child of m_bus, so kill() reaches it;
        // --print-address=1 sends its address to standard output, where it is read below.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--nopidfile", "--print-address=1",
                     "--address=unix:path=" + socket});
        if (!m_bus.waitForStarted(5000))
            return;
        // Waits for a whole line, since readyRead may come with only part of one. 50 rounds of 100
        // ms give the daemon about five seconds.
        for (int i = 0; i < 50 && !m_bus.canReadLine(); ++i)
            m_bus.waitForReadyRead(100);
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void cleanupTestCase()
    {
        m_bus.kill();
        // Waits for the killed daemon to be gone before m_bus is destroyed and the folder with its
        // socket is removed.
        m_bus.waitForFinished();
    }

    void controlsStyle_data()
    {
        QTest::addColumn<QStringList>("folders"); // relative to the fixture; "-" stands for ""
        QTest::addColumn<QString>("style");
        QTest::newRow("no folders") << QStringList{} << "Basic";
        QTest::newRow("other styles only") << QStringList{"qt"} << "Basic";
        QTest::newRow("installed") << QStringList{"fluent"} << "FluentWinUI3";
        QTest::newRow("in a later folder")
                << QStringList{"-", "qt", "missing", "fluent"} << "FluentWinUI3";
        QTest::newRow("folder without qmldir") << QStringList{"broken"} << "Basic";
    }

    void controlsStyle()
    {
        QFETCH(QStringList, folders);
        makeFile(QStringLiteral("qt/QtQuick/Controls/Basic/qmldir"));
        makeFile(QStringLiteral("qt/QtQuick/Controls/Material/qmldir"));
        makeFile(QStringLiteral("fluent/QtQuick/Controls/FluentWinUI3/qmldir"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("broken/QtQuick/Controls/FluentWinUI3")));
        QStringList paths;
        for (const QString &f : folders)
            paths << (f == QLatin1String("-") ? QString() : m_dir.filePath(f));
        QTEST(Platform::chooseControlsStyle(paths), "style");
    }

    void controlsStyleOfThisMachine()
    {
        // Qt's own QML folder holds no such style here; QML_IMPORT_PATH is searched too.
        qunsetenv("QML_IMPORT_PATH");
        QCOMPARE(Platform::controlsStyle(), QStringLiteral("Basic"));
        makeFile(QStringLiteral("fluent/QtQuick/Controls/FluentWinUI3/qmldir"));
        qputenv("QML_IMPORT_PATH",
                (m_dir.filePath("none") + QDir::listSeparator() + m_dir.filePath("fluent"))
                        .toLocal8Bit());
        QCOMPARE(Platform::controlsStyle(), QStringLiteral("FluentWinUI3"));
        qunsetenv("QML_IMPORT_PATH");
    }

    void trashName()
    {
#ifdef Q_OS_WIN
        QCOMPARE(Platform::trashName(), QStringLiteral("Recycle Bin"));
#else
        QCOMPARE(Platform::trashName(), QStringLiteral("Trash"));
#endif
    }

    void pathsBesideTheExecutable()
    {
        const QString dir = QCoreApplication::applicationDirPath();
        QCOMPARE(Platform::programPath(QStringLiteral("Tarsel")), dir + QStringLiteral("/Tarsel"));
        QCOMPARE(Platform::besideExecutable(QStringLiteral("Ombrel-User-Guide.pdf")),
                 dir + QStringLiteral("/Ombrel-User-Guide.pdf"));
    }

    // The desktop is asked for a program of PDF files before the guide is handed to the opener,
    // which would report success before it finds none.
    void openDocument_data()
    {
        QTest::addColumn<QString>("query"); // what xdg-mime prints; "-": there is no xdg-mime
        QTest::addColumn<bool>("opens");
        QTest::newRow("the desktop names a program") << "viewer.desktop" << true;
        QTest::newRow("the desktop names none") << "" << false;
        QTest::newRow("nobody to ask: opening is tried") << "-" << true;
    }

    void openDocument()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows reports a missing association when it opens");
#else
        QFETCH(QString, query);
        QFETCH(bool, opens);
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile::remove(bin + QStringLiteral("/xdg-mime"));
        if (query != QLatin1String("-")) {
            const QString script = makeFile(QStringLiteral("bin/xdg-mime"));
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Answers only the question about PDF files.
            f.write("#!/bin/sh\n[ \"$1 $2 $3\" = \"query default application/pdf\" ] || exit 2\n"
                    "[ -n \""
                    + query.toUtf8() + "\" ] && echo \"" + query.toUtf8() + "\"\nexit 0\n");
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit());
        auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        OpenedUrls opened;
        const QString guide = makeFile(QStringLiteral("docs/guide.pdf"));
        QCOMPARE(Platform::openDocument(guide), opens);
        QDir::setCurrent(m_dir.path());
        QCOMPARE(Platform::openDocument(QStringLiteral("docs/guide.pdf")), opens);
        QCOMPARE(opened.urls,
                 opens ? (QList<QUrl>{QUrl::fromLocalFile(guide), QUrl::fromLocalFile(guide)})
                       : QList<QUrl>());
#endif
    }

    void showInFolder_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("shownByFileManager");
        QTest::newRow("no file manager on the bus") << false << false << false;
        QTest::newRow("file manager shows it") << true << false << true;
        QTest::newRow("file manager refuses") << true << true << false;
    }

    void showInFolder()
    {
        QFETCH(bool, registered);
        QFETCH(bool, fails);
        QFETCH(bool, shownByFileManager);
        startPrivateBus();
        if (m_busAddress.isEmpty())
            SKIP_FOR_ENVIRONMENT("a private D-Bus daemon (dbus-daemon)");
        // The program's own bus connection is separate from the one the file manager sits on.
        QDBusConnection program = QDBusConnection::connectToBus(m_busAddress,
                                                                QStringLiteral("program"));
        QVERIFY(program.isConnected());
        QDBusConnection fm = QDBusConnection::connectToBus(m_busAddress,
                                                           QStringLiteral("filemanager"));
        QVERIFY(fm.isConnected());
        if (registered) {
            fm.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                              QDBusConnection::ExportAllSlots);
            QVERIFY(fm.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        m_fileManager.fail = fails;
        m_fileManager.shown.clear();

        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLocal8Bit());
        OpenedUrls opened;
        const QString item = makeFile(QStringLiteral("Recordings/Late Show/video1"));
        QDir::setCurrent(m_dir.path());
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("this process settled on having no session bus");
        Platform::showInFolder(QStringLiteral("Recordings/Late Show/video1"));

        const QUrl folder = QUrl::fromLocalFile(m_dir.filePath("Recordings/Late Show"));
        if (shownByFileManager) {
            QTRY_COMPARE(m_fileManager.shown.size(), 1);
            QCOMPARE(m_fileManager.shown.first(), QStringList{QUrl::fromLocalFile(item).toString()});
            QCOMPARE(m_fileManager.startupIds.last(), QString());
            // The folder would be opened once an error reply came back. A second call on the
            // same connection is answered after the first: once its answer is in, so is that.
            QDBusMessage second = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.FileManager1"),
                    QStringLiteral("/org/freedesktop/FileManager1"),
                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            second << QStringList() << QStringLiteral("after");
            QDBusPendingCallWatcher after(QDBusConnection::sessionBus().asyncCall(second));
            QSignalSpy answered(&after, &QDBusPendingCallWatcher::finished);
            QVERIFY(answered.wait(5000));
            QCOMPARE(m_fileManager.startupIds.last(), QStringLiteral("after"));
            QCOMPARE(opened.urls, QList<QUrl>{});
        } else {
            QTRY_COMPARE(opened.urls, QList<QUrl>{folder});
            QCOMPARE(m_fileManager.shown.size(), 0);
        }

        if (registered) {
            fm.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            fm.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
    }

    // No session bus at all: the folder that holds the item opens, never the item itself. A
    // process keeps its first answer to "is there a session bus", so this case has a run of its
    // own (tst_platform_nobus); in the full run the private bus is up by now and it skips.
    void showInFolderWithoutBus()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus").toLocal8Bit());
        if (QDBusConnection::sessionBus().isConnected())
            QSKIP("a session bus is reachable");
        OpenedUrls opened;
        const QString item = makeFile(QStringLiteral("Recordings/News 2026/video1"));
        Platform::showInFolder(item);
        QCOMPARE(opened.urls,
                 QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath("Recordings/News 2026"))});
    }
};

QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
