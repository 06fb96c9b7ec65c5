#include "addresscases.h"
#include "testmainwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// Starting the remote-control program: against a stand-in that logs how it was started and when it
// was asked to end (and can ignore that), placed in a temporary folder as "Tarsel".
class TstLaunchRemote : public QObject
{
    Q_OBJECT

    struct Entry
    {
        QString kind; // start, term, ignored
        qint64 pid = 0;
        QStringList arguments;
    };

    QTemporaryDir m_dir;
    QString m_program;
    QString m_log;

    QList<Entry> log() const
    {
        QList<Entry> entries;
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray &line : f.readAll().split('\n')) {
            QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2)
                continue;
            Entry e;
            e.kind = words.takeFirst();
            e.pid = words.takeFirst().toLongLong();
            e.arguments = words;
            entries.append(e);
        }
        return entries;
    }

    // start, term and ignored, in order; the stand-in's output and ping lines are left out.
    QStringList kinds() const
    {
        QStringList k;
        for (const Entry &e : log())
            if (e.kind != QLatin1String("output") && e.kind != QLatin1String("ping"))
                k << e.kind;
        return k;
    }

    int count(const QString &kind, qint64 pid) const
    {
        int n = 0;
        for (const Entry &e : log())
            n += e.kind == kind && e.pid == pid;
        return n;
    }

    // Returns once the running stand-in has logged every SIGTERM sent to it so far: it logs a
    // SIGRTMIN after any pending SIGTERM.
    bool settled(qint64 pid)
    {
        const int before = count(QStringLiteral("ping"), pid);
        if (::kill(pid_t(pid), SIGRTMIN) != 0)
            return false;
        return QTest::qWaitFor([&] { return count(QStringLiteral("ping"), pid) > before; });
    }

    QList<QStringList> starts() const
    {
        QList<QStringList> s;
        for (const Entry &e : log())
            if (e.kind == QLatin1String("start"))
                s << e.arguments;
        return s;
    }

    static QStringList host(const QString &ip) { return {QStringLiteral("--host"), ip}; }

    void newWindow(TestMainWindow &w) { w.remotePath = m_program; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("Tarsel"));
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/fake_tarsel");
        QVERIFY2(QFile::copy(built, m_program), qPrintable(built));
        m_log = m_dir.filePath(QStringLiteral("tarsel.log"));
        qputenv("FAKE_TARSEL_LOG", m_log.toLocal8Bit());
        qputenv("FAKE_TARSEL_LIFETIME_MS", "20000");
    }

    void init()
    {
        QFile::remove(m_log);
        qunsetenv("FAKE_TARSEL_IGNORE_TERM");
    }

    void cleanup()
    {
        // Every stand-in still there goes, and is reaped before the next test starts.
        QList<qint64> pids;
        for (const Entry &e : log()) {
            if (e.kind == QLatin1String("start"))
                pids << e.pid;
        }
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
        for (qint64 pid : pids)
            QTRY_VERIFY(::kill(pid_t(pid), 0) != 0);
    }

    void startsWithOrWithoutHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("empty: the device used last") << QString() << QStringList();
        QTest::newRow("IPv4") << "192.168.1.20" << host("192.168.1.20");
        QTest::newRow("IPv6") << "fd00::20" << host("fd00::20");
        // What reaches the command line is the address in its canonical form.
        QTest::newRow("IPv6 capitals") << "FD00:0::20" << host("fd00::20");
        QTest::newRow("padded") << " 10.0.0.1 " << host("10.0.0.1");
    }

    void startsWithOrWithoutHost()
    {
        QFETCH(QString, host);
        TestMainWindow w;
        newWindow(w);
        w.launchRemote(host);
        QTRY_COMPARE(starts().size(), 1);
        QTEST(starts().first(), "arguments");
    }

    // The device address rule: only an address that names one host exactly reaches the command
    // line, in its canonical text; a blank request asks for no particular host.
    void followsTheAddressRule_data() { addAddressRows(); }

    void followsTheAddressRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        TestMainWindow w;
        newWindow(w);
        const bool blank = text.trimmed().isEmpty();
        if (canonical.isEmpty() && !blank) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("not an IP address")));
            w.launchRemote(text);
            QVERIFY(!w.remoteProcess());
            return;
        }
        w.launchRemote(text);
        QTRY_COMPARE(starts().size(), 1);
        QCOMPARE(starts().first(), blank ? QStringList() : host(canonical));
    }

    // While it runs for A, a request for A again or for no particular host changes nothing.
    void runningProgramKeepsItsTarget_data()
    {
        QTest::addColumn<QString>("again");
        QTest::newRow("same host") << "10.0.0.5";
        QTest::newRow("same host written otherwise") << " 10.0.0.5\t";
        QTest::newRow("empty host") << "";
    }

    void runningProgramKeepsItsTarget()
    {
        QFETCH(QString, again);
        TestMainWindow w;
        newWindow(w);
        w.launchRemote(QStringLiteral("10.0.0.5"));
        QTRY_COMPARE(starts().size(), 1);
        QProcess *first = w.remoteProcess();
        w.launchRemote(again);
        w.launchRemote(again);
        QVERIFY(settled(log().first().pid));
        QCOMPARE(kinds(), QStringList{"start"});
        QCOMPARE(w.remoteProcess(), first);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // A, then B and C before it has ended: ended once, started once more, for C.
    void retargetEndsOnceAndStartsTheLatest()
    {
        TestMainWindow w;
        newWindow(w);
        w.launchRemote(QStringLiteral("10.0.0.1"));
        QTRY_COMPARE(starts().size(), 1);
        w.launchRemote(QStringLiteral("10.0.0.2"));
        w.launchRemote(QStringLiteral("10.0.0.3"));
        w.launchRemote(QString()); // no host: the pending C stays
        QTRY_COMPARE(starts().size(), 2);
        QCOMPARE(w.remoteProcess()->processId(), log().last().pid);
        QVERIFY(settled(w.remoteProcess()->processId()));
        QCOMPARE(kinds(), (QStringList{"start", "term", "start"}));
        QCOMPARE(starts(), (QList<QStringList>{host("10.0.0.1"), host("10.0.0.3")}));

        // The new one is the running program now and can be retargeted in turn.
        w.launchRemote(QStringLiteral("10.0.0.4"));
        QTRY_COMPARE(starts().size(), 3);
        QCOMPARE(starts().last(), host("10.0.0.4"));
    }

    // A program that ignores the request to end is killed 2000 ms later; then the next one starts.
    void unresponsiveProgramIsKilled()
    {
        qputenv("FAKE_TARSEL_IGNORE_TERM", "1");
        TestMainWindow w;
        newWindow(w);
        w.launchRemote(QStringLiteral("10.0.0.1"));
        QTRY_COMPARE(starts().size(), 1);
        const qint64 firstPid = log().first().pid;
        QElapsedTimer clock;
        clock.start();
        w.launchRemote(QStringLiteral("10.0.0.2"));
        QTRY_COMPARE(kinds(), (QStringList{"start", "ignored"}));
        // The next one waits for the kill, which the elapsed time below places.
        QCOMPARE(starts().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(starts().size(), 2, 6000);
        QVERIFY(clock.elapsed() >= MainWindow::RemoteKillDelayMs - 100);
        QCOMPARE(starts().last(), host("10.0.0.2"));
        QCOMPARE(::kill(pid_t(firstPid), 0), -1); // gone
    }

    // The host comes from the scene and lands on a command line: only an IP address may pass.
    void refusesAnythingButAnAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << "tuner.local";
        QTest::newRow("option") << "--help";
        QTest::newRow("address and option") << "10.0.0.1 --evil";
        QTest::newRow("shell text") << "10.0.0.1;reboot";
        QTest::newRow("address with port") << "10.0.0.1:31063";
        QTest::newRow("address out of range") << "10.0.0.256";
    }

    void refusesAnythingButAnAddress()
    {
        QFETCH(QString, text);
        TestMainWindow w;
        newWindow(w);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not an IP address")));
        w.launchRemote(text);
        // A start would have made the process at once.
        QVERIFY(!w.remoteProcess());
        QCOMPARE(starts().size(), 0);

        // Nor does it disturb a running program.
        w.launchRemote(QStringLiteral("10.0.0.9"));
        QTRY_COMPARE(starts().size(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not an IP address")));
        w.launchRemote(text);
        QVERIFY(settled(log().first().pid));
        QCOMPARE(kinds(), QStringList{"start"});
    }

    // A restart requested while the program was still starting, and the program then never
    // started (so it never reports finished), must not leave the request behind: later requests
    // for another host still restart the program.
    void pendingRequestOutlivesAProgramThatNeverRan()
    {
        TestMainWindow w;
        w.remotePath = m_dir.filePath(QStringLiteral("missing/Tarsel"));
        QTest::ignoreMessage(QtWarningMsg, "Tarsel launch failed: FailedToStart");
        QTest::ignoreMessage(QtWarningMsg, "Tarsel launch failed: FailedToStart");
        w.launchRemote(QStringLiteral("10.0.0.1"));
        QVERIFY(w.remoteProcess());
        QCOMPARE(w.remoteProcess()->state(), QProcess::Starting);
        w.launchRemote(QStringLiteral("10.0.0.2")); // held until the first one ends
        QTRY_VERIFY(!w.remoteProcess()); // both attempts failed and went away

        newWindow(w);
        w.launchRemote(QStringLiteral("10.0.0.3"));
        QTRY_COMPARE(starts().size(), 1);
        w.launchRemote(QStringLiteral("10.0.0.4"));
        QTRY_COMPARE(starts().size(), 2);
        QCOMPARE(starts(), (QList<QStringList>{host("10.0.0.3"), host("10.0.0.4")}));
    }

    // Its output goes nowhere: nothing is kept for Ombrel to read.
    void outputIsDiscarded()
    {
        TestMainWindow w;
        newWindow(w);
        w.launchRemote(QString());
        QTRY_COMPARE(starts().size(), 1);
        QProcess *p = w.remoteProcess();
        QVERIFY(p);
        // The stand-in has written to stdout and stderr by now.
        QTRY_COMPARE(count(QStringLiteral("output"), p->processId()), 1);
        QCOMPARE(p->bytesAvailable(), 0);
        QCOMPARE(p->readAllStandardError(), QByteArray());
        QVERIFY(!p->isWritable());
    }
};

QTEST_MAIN(TstLaunchRemote)
#include "tst_launchremote.moc"
