// The discovery sweep and service on a private test network: this process moves into a network
// namespace of its own before anything else runs, then wires a bridge to two more hosts, each a
// namespace running a scripted responder. Nothing of it can reach any other network.
//
//   this process  c0 10.77.0.1/24 --+
//   host B        b0 10.77.0.2/24 --+-- br0 (a namespace of its own)
//   host C        x0 10.77.0.3/24 --+

#include "deviceidentity.h"
#include "discovery.h"
#include "discoveryservice.h"
#include "environmentskip.h"
#include "fakepeer.h"
#include "tnpcodec.h"
#include "tnpoperations.h"
#include "tnptransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

// Filled in by enterPrivateNetwork before the application object exists and read by initTestCase;
// empty means that the process has a network of its own.
QString g_namespaceError; // why this process could not get a network namespace of its own

bool writeFile(const char *path, const QByteArray &text)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Runs before QCoreApplication exists, while the process has a single thread, so that every
// thread it starts later shares the new namespace.
void enterPrivateNetwork()
{
    // This is enough for a process that already has the privilege, such as root with
    // CAP_SYS_ADMIN; the id maps below are then not needed.
    if (unshare(CLONE_NEWNET) == 0)
        return;
    // Saved at once because later calls overwrite errno. This first error is the one reported,
    // even if the second attempt fails for another reason.
    const int firstErrno = errno;
    // Without the privilege, a user namespace of our own grants it, as "unshare -r -n" does.
    const uid_t uid = getuid();
    // Both ids are read before the second unshare: in a user namespace that has no mapping yet,
    // getuid and getgid return the overflow id, and the maps would name the wrong user.
    const gid_t gid = getgid();
    // The order matters: for an unprivileged process the kernel accepts gid_map only after
    // setgroups has been set to "deny". With uid 1000 the text for uid_map is "0 1000 1", so id 0
    // inside stands for 1000 outside, over a range of one id.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && writeFile("/proc/self/setgroups", "deny")
        && writeFile("/proc/self/uid_map", QByteArray::number(0) + ' ' + QByteArray::number(uid) + " 1")
        && writeFile("/proc/self/gid_map",
                     QByteArray::number(0) + ' ' + QByteArray::number(gid) + " 1"))
        return;
    g_namespaceError = QString::fromLocal8Bit(std::strerror(firstErrno));
}

// The requester id as it goes into a DISCOVER: 12 digits and four NUL bytes. It has the same value
// as DeviceIdentity::requesterId(), so the tests that use DiscoveryService can compare its
// datagrams with this constant too.
const QByteArray kIdField = QByteArrayLiteral("9b1d4c7e2a58") + QByteArray(4, '\0');

// One remote machine of the test network. Its namespace is that of the responder process, so the
// process id is also the handle by which inHost reaches it. The scenario file carries answers to
// the responder, and the log file carries back what it received. Copies of a Host share the
// responder pointer, whose owner is the test object.
struct Host
{
    QString name;
    QString device;
    QString address;
    QProcess *responder = nullptr;
    QString scenario;
    QString log;
};

Host makeHost(const char *name, const char *device, const char *address)
{
    Host h;
    h.name = QString::fromLatin1(name);
    h.device = QString::fromLatin1(device);
    h.address = QString::fromLatin1(address);
    return h;
}

// Messages of the sweep, collected from whichever thread writes them: its own lines, its
// warnings among them, and how many lines were written at all (Qt's own included).
QMutex g_logMutex;
QStringList g_messages;
// A subset of g_messages: a warning of the sweep is put in both lists.
QStringList g_warnings;
qsizetype g_lineCount = 0;
// Stays null until initTestCase has finished its setup, which is how cleanupTestCase knows whether
// there is a handler to put back.
QtMessageHandler g_previousHandler = nullptr;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_logMutex);
        ++g_lineCount;
        if (text.startsWith(QLatin1String("tnpDiscover:"))) {
            g_messages << text;
            if (type == QtWarningMsg)
                g_warnings << text;
        }
        // A flood of lines is counted, not echoed.
        if (g_lineCount > 2000)
            return;
    }
    // The inner block has released the mutex by now, so other threads that log do not wait for
    // this one's output.
    g_previousHandler(type, context, text);
}

// Returns the sweep's lines and resets all three records, so a test also calls it just to start
// from zero. Anything needed from takeWarnings or lineCount has to be fetched first.
QStringList takeMessages()
{
    QMutexLocker lock(&g_logMutex);
    g_warnings.clear();
    g_lineCount = 0;
    return std::exchange(g_messages, {});
}

// Empties the warnings alone; the line count and the full message list stay as they were, so
// hostileNetwork can call lineCount afterwards.
QStringList takeWarnings()
{
    QMutexLocker lock(&g_logMutex);
    return std::exchange(g_warnings, {});
}

// Counts from the last takeMessages and includes lines without the sweep's prefix, so it shows a
// flood of log output whoever wrote it.
qsizetype lineCount()
{
    QMutexLocker lock(&g_logMutex);
    return g_lineCount;
}

// Appends the objects one by one, so even a single one ends up as an array with one element, the
// form setAnswers takes.
QJsonArray answers(std::initializer_list<QJsonObject> list)
{
    QJsonArray a;
    for (const QJsonObject &o : list)
        a.append(o);
    return a;
}

// Keyed by the id as text, so the order in which answers came does not matter to a comparison. An
// id that occurs twice keeps the later name; where the number of devices matters, hostileNetwork
// compares found.size() as well.
QMap<QString, QString> namesById(const QList<imgr::ImgrMsg> &found)
{
    QMap<QString, QString> out;
    for (const imgr::ImgrMsg &m : found)
        out.insert(imgr::fieldToString(m.deviceId), imgr::fieldToString(m.name));
    return out;
}

} // namespace

// The network is built once and shared by all the slots, while init empties logs, answers and
// messages before each run. A test then writes the answers the hosts are to give, runs tnpDiscover
// or a DiscoveryService, and compares three things: the devices returned, the datagrams the hosts
// logged and the lines written. Whatever a test changes in interfaces, routes, proxy or
// application name it must put back, because the next one runs in the same process on the same
// network.
class TestDiscoverySweep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void broadcastSweep_data();
    void broadcastSweep();
    void hostileNetwork_data();
    void hostileNetwork();
    void explicitTarget_data();
    void explicitTarget();
    void stopsEarly_data();
    void stopsEarly();
    void cancelWhileListening();
    void noEligibleInterface();
    void bindFailureEndsAtOnce();
    void serviceRunsOneSweepAtATime();
    void serviceScanningUntilTheResultArrives();
    void serviceDestroyedDuringSweep();
    void applicationProxyNotUsed_data();
    void applicationProxyNotUsed();

private:
    bool run(const QString &program, const QStringList &args, QString *error = nullptr);
    bool inHost(const Host &host, const QStringList &ipArgs);
    bool inSwitch(const QStringList &ipArgs);
    bool waitUntilRunning();
    bool probe(const Host &host);
    void setAnswers(const Host &host, const QJsonArray &list);
    QList<QByteArray> received(const Host &host);

    // Holds the scenario and log files of both hosts and is removed together with the test object.
    QTemporaryDir m_dir;
    // Does no work of its own: the sleeping process keeps the bridge's namespace in being, and its
    // id tells ip and nsenter which namespace is meant.
    QProcess m_switch;
    // Index 0 is host B and index 1 is host C; the tests rely on this order.
    QList<Host> m_hosts;
};

// Succeeds only if the program started, ended by itself within 10 seconds and returned 0. On
// failure the command line and its error output go to *error when the caller passes one, as
// initTestCase does to turn a failure into a skip; otherwise they are logged as a warning.
bool TestDiscoverySweep::run(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    if (!ok) {
        const QString text = program + ' ' + args.join(' ') + ": "
                + QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString();
        if (error)
            *error = text;
        else
            qWarning("%s", qPrintable(text));
    }
    return ok;
}

// Runs ip inside the host's network namespace, found through the responder's process id. That id
// is the right one because unshare, started without a fork option, replaces itself with the
// program it runs.
bool TestDiscoverySweep::inHost(const Host &host, const QStringList &ipArgs)
{
    return run("nsenter",
               QStringList{"-t", QString::number(host.responder->processId()), "-n", "ip"} + ipArgs);
}

// The same for the bridge's namespace. The shell there ends in "exec sleep", so the id QProcess
// knows stays valid for the sleeping process.
bool TestDiscoverySweep::inSwitch(const QStringList &ipArgs)
{
    return run("nsenter",
               QStringList{"-t", QString::number(m_switch.processId()), "-n", "ip"} + ipArgs);
}

// Asks the very functions that list interfaces and their broadcast targets, so "running" means
// that c0 has a target to broadcast to, not merely that ip accepted the command. Polls every 50 ms
// and gives up after 5 seconds.
bool TestDiscoverySweep::waitUntilRunning()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        for (const DiscoverInterface &i : localInterfaces()) {
            if (i.label == "c0" && !broadcastTargets({i}).isEmpty())
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// Sends a new datagram on each attempt, since UDP repeats nothing that was lost while the link was
// coming up. With 50 attempts of up to 100 ms, a silent host costs about 5 seconds.
bool TestDiscoverySweep::probe(const Host &host)
{
    QUdpSocket s;
    for (int attempt = 0; attempt < 50; ++attempt) {
        s.writeDatagram("probe", QHostAddress(host.address), imgr::kPort);
        if (s.waitForReadyRead(100) && s.receiveDatagram().data() == "pong")
            return true;
    }
    return false;
}

// Replaces the whole scenario; an empty list means that the host has no answers to give. QVERIFY
// returns from this helper alone, so after a failure here the calling test is marked as failed but
// carries on.
void TestDiscoverySweep::setAnswers(const Host &host, const QJsonArray &list)
{
    QFile f(host.scenario);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(list).toJson());
}

// Reads the host's log, one JSON object a line, and returns the datagrams in the order logged. A
// log that does not exist gives an empty list, which is the normal state after init until
// something arrives.
QList<QByteArray> TestDiscoverySweep::received(const Host &host)
{
    QList<QByteArray> out;
    QFile f(host.log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Skips the empty piece behind the last newline, and also a line still being written while
        // a test polls: neither parses, so both give an empty object.
        if (o.isEmpty())
            continue;
        // Every datagram comes from the sweep's own port on this host.
        if (o.value("from").toString() != "10.77.0.1" || o.value("port").toInt() != 31064)
            out << QByteArray("from " + o.value("from").toString().toLatin1());
        else
            out << QByteArray::fromHex(o.value("hex").toString().toLatin1());
    }
    return out;
}

// Builds the network in the order its parts depend on each other: first the processes that hold
// the namespaces, then the cables between them, then addresses, and last a probe of each host. A
// machine that refuses namespaces or veth pairs leads to a skip; a failure in any other step fails
// the test.
void TestDiscoverySweep::initTestCase()
{
    if (!g_namespaceError.isEmpty())
        SKIP_FOR_ENVIRONMENT(("private network namespaces: " + g_namespaceError).toUtf8());
    QVERIFY(m_dir.isValid());
    const QString python = qEnvironmentVariable("PYTHON3", "python3");
    const QString responder = QFINDTESTDATA("discovery_responder.py");
    QVERIFY(!responder.isEmpty());

    QVERIFY(run("ip", {"link", "set", "lo", "up"}));
    // The switch says so once it is inside its own namespace; until then its process is still in
    // ours, and a veth end moved "into" it would land on this side.
    m_switch.start("unshare", {"-n", "sh", "-c", "echo inside; exec sleep 600"});
    QVERIFY2(m_switch.waitForStarted(), qPrintable(m_switch.errorString()));
    QVERIFY2(m_switch.waitForReadyRead(10000), "the switch did not start");

    m_hosts = {makeHost("B", "b0", "10.77.0.2"), makeHost("C", "x0", "10.77.0.3")};
    for (Host &h : m_hosts) {
        h.scenario = m_dir.filePath(h.name + ".json");
        h.log = m_dir.filePath(h.name + ".log");
        h.responder = new QProcess(this);
        // Standard error goes straight to the test's output, so errors of the script are seen;
        // standard output stays readable here, where it serves as the sign of readiness.
        h.responder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        h.responder->start("unshare",
                           {"-n", python, responder, "--self", h.address, "--scenario", h.scenario,
                            "--log", h.log});
        QVERIFY2(h.responder->waitForStarted(), qPrintable(h.responder->errorString()));
        // As with the switch, output proves that the process is already in its own namespace; its
        // id is used below to place a cable end there.
        QVERIFY2(h.responder->waitForReadyRead(10000), "the responder did not start");
    }

    QString error;
    // One end, c0, stays here and the other, sc, appears directly in the switch's namespace. This
    // is the first use of veth, so its error text is caught for the skip; the same kind of command
    // failing later is a real failure.
    if (!run("ip",
             {"link", "add", "c0", "type", "veth", "peer", "name", "sc", "netns",
              QString::number(m_switch.processId())},
             &error))
        SKIP_FOR_ENVIRONMENT(("virtual Ethernet pairs: " + error).toUtf8());
    QVERIFY(inSwitch({"link", "add", "br0", "type", "bridge"}));
    QVERIFY(inSwitch({"link", "set", "br0", "up"}));
    QVERIFY(inSwitch({"link", "set", "sc", "master", "br0", "up"}));
    // Each host gets a cable whose switch end is named after its device: "s" + "b0" gives sb0,
    // joined to br0, while b0 itself is created in the host's namespace.
    for (const Host &h : std::as_const(m_hosts)) {
        const QString port = "s" + h.device;
        QVERIFY(inSwitch({"link", "add", port, "type", "veth", "peer", "name", h.device, "netns",
                          QString::number(h.responder->processId())}));
        QVERIFY(inSwitch({"link", "set", port, "master", "br0", "up"}));
        QVERIFY(inHost(h, {"addr", "add", h.address + "/24", "dev", h.device}));
        QVERIFY(inHost(h, {"link", "set", h.device, "up"}));
    }
    QVERIFY(run("ip", {"addr", "add", "10.77.0.1/24", "dev", "c0"}));
    QVERIFY(run("ip", {"link", "set", "c0", "up"}));
    QVERIFY2(waitUntilRunning(), "c0 did not come up");
    // Once both hosts have replied, an answer absent from a later test points to the sweep and not
    // to the wiring.
    for (const Host &h : std::as_const(m_hosts))
        QVERIFY2(probe(h), qPrintable("host " + h.name + " is unreachable"));

    // Installed last, so that lines written during the setup are neither collected nor counted.
    g_previousHandler = qInstallMessageHandler(collectMessages);
}

// Copes with a setup that stopped part way: the handler may not have been installed, a host may
// have no responder yet, and the switch may not be running. Ending the processes also releases
// their namespaces, and the cables with them.
void TestDiscoverySweep::cleanupTestCase()
{
    if (g_previousHandler)
        qInstallMessageHandler(g_previousHandler);
    for (Host &h : m_hosts) {
        if (h.responder) {
            h.responder->kill();
            h.responder->waitForFinished();
        }
    }
    if (m_switch.state() != QProcess::NotRunning) {
        m_switch.kill();
        m_switch.waitForFinished();
    }
}

// Qt Test calls this before every test function and again for every data row, so no row sees the
// log, the answers or the messages of the one before.
void TestDiscoverySweep::init()
{
    for (const Host &h : std::as_const(m_hosts)) {
        QFile::remove(h.log);
        setAnswers(h, {});
    }
    takeMessages();
}

// Both rows expect the same devices and the same datagrams; the options may change nothing but the
// log.
void TestDiscoverySweep::broadcastSweep_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("Ombrel's sweep") << false;
    QTest::newRow("the remote-control program's sweep") << true;
}

void TestDiscoverySweep::broadcastSweep()
{
    QFETCH(bool, quiet);
    const Host &b = m_hosts.at(0);
    const Host &c = m_hosts.at(1);
    // Covers what the sweep must sort out: two answers with one id, two with no id, types 0 to 3,
    // and a datagram that cannot be parsed. The raw text has 8 + 92 = 100 hex digits, hence the 50
    // bytes.
    setAnswers(b,
               answers({
                       {{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "First"}},
                       {{"type", 2},
                        {"id", "aaaabbbbcccc"},
                        {"name", "Second"},
                        {"flags", 3},
                        {"tuners", 4},
                        {"subscription", 1},
                        {"model", "Model 7"}},
                       {{"type", 0}, {"id", "000011112222"}, {"name", "Zero"}},
                       {{"type", 1}, {"id", "111111111111"}, {"name", "One"}},
                       {{"type", 3}, {"id", "333333333333"}, {"name", "Three"}},
                       {{"type", 2}, {"id", ""}, {"name", "NoId1"}},
                       {{"type", 2}, {"id", ""}, {"name", "NoId2"}},
                       {{"raw", QString("544e6f76") + QString(92, '0')}}, // 50 bytes: unparsable
               }));
    setAnswers(
            c,
            answers({
                    {{"type", 2}, {"id", "cccccccccccc"}, {"name", "Attic"}},
                    // Names host B's address (a second address, a bridge, a spoof): taken at its own.
                    {{"type", 2}, {"id", "ffffffffffff"}, {"name", "Spoof"}, {"ip", "10.77.0.2"}},
                    // Names its own address, but in a form that reads as another host elsewhere:
                    // taken at the address it came from.
                    {{"type", 2}, {"id", "eeeeeeeeeeee"}, {"name", "Octal"}, {"ip", "10.77.0.03"}},
                    // Names no address: taken at the one it came from.
                    {{"type", 2}, {"id", "dddddddddddd"}, {"name", "NoIp"}, {"ip", ""}},
                    {{"type", 2}, {"id", "dddddddddddf"}, {"name", "AnyIp"}, {"ip", "0.0.0.0"}},
            }));

    const DiscoverOptions options = quiet ? DiscoverOptions::remoteControl() : DiscoverOptions();
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", 700, nullptr,
                                                   QHostAddress(QHostAddress::Broadcast), options);

    // Of B's eight datagrams the unparsable one and types 1 and 3 drop out, which leaves five; the
    // two with id aaaabbbbcccc count as one device, and so do the two without an id, the later
    // answer winning each time. That makes three, and C's five answers bring it to eight.
    const QMap<QString, QString> want{
            {"aaaabbbbcccc", "Second"}, {"000011112222", "Zero"}, {"", "NoId2"},
            {"cccccccccccc", "Attic"},  {"dddddddddddd", "NoIp"}, {"dddddddddddf", "AnyIp"},
            {"ffffffffffff", "Spoof"},  {"eeeeeeeeeeee", "Octal"}};
    QCOMPARE(namesById(found), want);
    for (const imgr::ImgrMsg &m : found) {
        const QString id = imgr::fieldToString(m.deviceId);
        // The prefix "ddd" covers both NoIp and AnyIp. With Spoof and Octal these are the answers
        // whose named address must give way to the sender's.
        if (id.startsWith("ddd") || id == "ffffffffffff" || id == "eeeeeeeeeeee")
            QCOMPARE(imgr::fieldToString(m.ip), QStringLiteral("10.77.0.3"));
        if (imgr::fieldToString(m.deviceId) != "aaaabbbbcccc")
            continue;
        QCOMPARE(imgr::fieldToString(m.ip), QStringLiteral("10.77.0.2"));
        // The scenario gives these fields to "Second" and not to "First", so they show that the
        // later answer was taken with its contents and not just its name.
        QCOMPARE(imgr::fieldToString(m.model), QStringLiteral("Model 7"));
        QCOMPARE(m.flags, quint8(3));
        QCOMPARE(m.numTuners, quint8(4));
        QCOMPARE(m.subscription, quint8(1));
    }

    // Each host got two DISCOVERs, carrying the requester id, the name and c0's address.
    const QByteArray discover = imgr::encodeMsg(imgr::ImgrMsg(kIdField, "Ombrel", "10.77.0.1"));
    // Two, because a sweep sends in two passes; the comparison also fixes every byte of both
    // datagrams.
    QCOMPARE(received(b), (QList<QByteArray>{discover, discover}));
    QCOMPARE(received(c), (QList<QByteArray>{discover, discover}));

    const QStringList messages = takeMessages();
    QVERIFY(messages.contains("tnpDiscover: DISCOVER on c0  src=10.77.0.1  bcast=10.77.0.255"));
    const QStringList perDatagram{
            "tnpDiscover: recv from 10.77.0.2:31064  type=1  id=111111111111",
            "tnpDiscover: recv from 10.77.0.2:31064  type=3  id=333333333333",
            "tnpDiscover: recv from 10.77.0.1:31064  type=3  id=9b1d4c7e2a58", // our own DISCOVER
            "tnpDiscover: recv from 10.77.0.2:31064  type=2  id=aaaabbbbcccc",
            "tnpDiscover: recv 50 bytes from 10.77.0.2:31064 (unparsable)",
            "tnpDiscover: answer from 10.77.0.3 names ip=10.77.0.2; taken at 10.77.0.3",
            "tnpDiscover: answer from 10.77.0.3 names ip=10.77.0.03; taken at 10.77.0.3",
    };
    // One list serves both rows: each line must be present in the full log and absent from the
    // quiet one.
    for (const QString &line : perDatagram)
        QCOMPARE(messages.contains(line), !quiet);
    // The quiet log is this one line in total: the second sending pass adds none.
    if (quiet)
        QCOMPARE(messages,
                 QStringList{"tnpDiscover: DISCOVER on c0  src=10.77.0.1  bcast=10.77.0.255"});
}

// Each row sets up one kind of trouble and states the outcome: devices found, exact warnings, an
// upper limit on log lines, and DISCOVERs that still reach host B.
void TestDiscoverySweep::hostileNetwork_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("failingInterface"); // up and running, but every send on it fails
    QTest::addColumn<bool>("portTaken"); // another program holds port 31064 alone
    QTest::addColumn<QJsonArray>("hostB");
    QTest::addColumn<unsigned int>("timeoutMs");
    QTest::addColumn<int>("devices");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("discovers"); // how many DISCOVERs host B gets

    const QJsonArray late = answers(
            {{{"delay", 1}, {"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}});
    // One warning although both sending passes fail on d0: the expected list is exact, so a
    // repeated warning would fail the row.
    const QStringList sendFailed{
            "tnpDiscover: DISCOVER on d0 to 255.255.255.255 failed: Unable to send a message"};
    // Distinct answers for the whole sweep, a millisecond apart, so that none is lost in the
    // socket's buffer.
    const QJsonArray flood = answers({{{"flood", 3 * kMaxSweepDevices}, {"gap", 0.001}, {"id", "f"}}});
    // Likewise expected once, however many answers come in after the limit has been reached.
    const QStringList full{QStringLiteral("tnpDiscover: more than %1 devices answered; further "
                                          "answers ignored")
                                   .arg(kMaxSweepDevices)};
    // Three situations for each of the two option sets make six rows. In the flood the line limit
    // is one line per accepted device plus 32 to spare, so the sweep cannot log a line for each
    // ignored answer. With the port taken, the single permitted line is the warning itself.
    for (const bool quiet : {false, true}) {
        const QByteArray flavour = quiet ? " (remote control)" : "";
        QTest::newRow("a send fails, a device answers late" + flavour)
                << quiet << true << false << late << 2500u << 1 << sendFailed << 16 << 2;
        QTest::newRow("a host floods distinct answers" + flavour)
                << quiet << false << false << flood << 3000u << kMaxSweepDevices << full
                << kMaxSweepDevices + 32 << 2;
        QTest::newRow("the port is taken" + flavour)
                << quiet << false << true << late << 2500u << 0
                << QStringList{"tnpDiscover: UDP port 31064 is in use by another program; no discovery"}
                << 1 << 0;
    }
}

void TestDiscoverySweep::hostileNetwork()
{
    QFETCH(bool, quiet);
    QFETCH(bool, failingInterface);
    QFETCH(bool, portTaken);
    QFETCH(QJsonArray, hostB);
    QFETCH(unsigned int, timeoutMs);
    QFETCH(int, devices);
    QFETCH(QStringList, warnings);
    QFETCH(int, maxLines);
    QFETCH(int, discovers);
    setAnswers(m_hosts.at(0), hostB);
    // Declared at function level so that, once bound, it holds the port until the test returns.
    QUdpSocket holder;
    if (portTaken)
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, imgr::kPort, QUdpSocket::DontShareAddress));
    if (failingInterface) {
        // Broadcast 255.255.255.255 and no default route: the kernel refuses the send.
        QVERIFY(run("ip", {"link", "add", "d0", "type", "veth", "peer", "name", "d1"}));
        QVERIFY(run("ip",
                    {"addr", "add", "10.88.0.1/24", "broadcast", "255.255.255.255", "dev", "d0"}));
        // A veth end has a carrier only while its peer is up, so d1 must be up for d0 to count as
        // running and be chosen by the sweep.
        QVERIFY(run("ip", {"link", "set", "d1", "up"}));
        QVERIFY(run("ip", {"link", "set", "d0", "up"}));
    }
    // From here on d0 is removed however the test ends, including the early return of a failed
    // check. Deleting one end of a veth pair deletes the other, so d1 needs no command.
    const auto removeInterface = qScopeGuard([&] {
        if (failingInterface)
            run("ip", {"link", "del", "d0"});
    });
    if (failingInterface) {
        const auto d0Ready = [] {
            const QList<DiscoverInterface> all = localInterfaces();
            return std::any_of(all.cbegin(), all.cend(), [](const DiscoverInterface &i) {
                return i.label == "d0" && !broadcastTargets({i}).isEmpty();
            });
        };
        // Waits until the interface would really be picked; otherwise the sweep might pass over d0
        // and the expected send failure would not occur.
        QTRY_VERIFY(d0Ready());
    }
    // Resets the count after the setup, so that the line limit applies to the sweep alone.
    takeMessages();

    const DiscoverOptions options = quiet ? DiscoverOptions::remoteControl() : DiscoverOptions();
    QElapsedTimer t;
    t.start();
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", timeoutMs, nullptr,
                                                   QHostAddress(QHostAddress::Broadcast), options);
    const qint64 elapsed = t.elapsed();

    // The size is checked for every row, the name just for the single device: the flood's ids are
    // too many to list.
    QCOMPARE(found.size(), devices);
    if (devices == 1)
        QCOMPARE(namesById(found), (QMap<QString, QString>{{"aaaabbbbcccc", "Den"}}));
    // Listening lasted until the deadline, not beyond it.
    QVERIFY2(elapsed < qint64(timeoutMs) + 1500, qPrintable(QString::number(elapsed)));
    QCOMPARE(takeWarnings(), warnings);
    QVERIFY2(lineCount() <= maxLines, qPrintable(QString::number(lineCount())));
    // The working interface still got both DISCOVERs (none without the port).
    QCOMPARE(received(m_hosts.at(0)).size(), discovers);
}

void TestDiscoverySweep::explicitTarget_data()
{
    QTest::addColumn<bool>("routeOut");
    QTest::addColumn<QString>("source");
    QTest::newRow("no route out of the network") << false << "0.0.0.0";
    QTest::newRow("a default route") << true << "10.77.0.1";
}

void TestDiscoverySweep::explicitTarget()
{
    QFETCH(bool, routeOut);
    QFETCH(QString, source);
    const Host &b = m_hosts.at(0);
    const Host &c = m_hosts.at(1);
    setAnswers(b, answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    setAnswers(c, answers({{{"type", 2}, {"id", "cccccccccccc"}, {"name", "Attic"}}}));
    if (routeOut)
        QVERIFY(run("ip", {"route", "add", "default", "dev", "c0"}));
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", 500, nullptr,
                                                   QHostAddress("10.77.0.2"));
    // Removed before the comparisons, because a failed one returns at once and would leave the
    // route to the tests that follow.
    if (routeOut)
        QVERIFY(run("ip", {"route", "del", "default"}));

    QCOMPARE(namesById(found), (QMap<QString, QString>{{"aaaabbbbcccc", "Den"}}));
    const QByteArray discover = imgr::encodeMsg(imgr::ImgrMsg(kIdField, "Ombrel", source));
    // The explicit address gets the usual two passes, while host C, which a broadcast would have
    // reached, must see nothing.
    QCOMPARE(received(b), (QList<QByteArray>{discover, discover}));
    QCOMPARE(received(c), QList<QByteArray>());
    QVERIFY(takeMessages().contains("tnpDiscover: DISCOVER on (explicit)  src=" + source
                                    + "  bcast=10.77.0.2"));
}

// Two ways to leave no time for listening. In the second row the 10 seconds are there to be
// noticed if the cancel flag is ignored.
void TestDiscoverySweep::stopsEarly_data()
{
    QTest::addColumn<unsigned int>("timeoutMs");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("time-out 0") << 0u << false;
    QTest::newRow("cancelled before listening") << 10000u << true;
}

// Sending and listening are separate stages: with no time or an early cancel, both DISCOVERs still
// go out but no answer is collected.
void TestDiscoverySweep::stopsEarly()
{
    QFETCH(unsigned int, timeoutMs);
    QFETCH(bool, cancelled);
    const Host &b = m_hosts.at(0);
    setAnswers(b, answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    std::atomic<bool> cancel{cancelled};
    QElapsedTimer t;
    t.start();
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", timeoutMs, &cancel,
                                                   QHostAddress(QHostAddress::Broadcast));
    // Answers are waiting in the socket by now; none is read.
    QVERIFY(found.isEmpty());
    QVERIFY2(t.elapsed() < 2000, "listened although it should not");
    // Polled because the sweep can return before the responder has written its log.
    QTRY_COMPARE_WITH_TIMEOUT(received(b).size(), 2, 2000); // both sending passes ran
    QVERIFY(takeMessages().filter("recv").isEmpty());
}

void TestDiscoverySweep::cancelWhileListening()
{
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    std::atomic<bool> cancel{false};
    // The cancel comes while the sweep listens, with the answer in. The sweep tells nothing
    // until it ends, so no event marks that moment: 600 ms is well after the answer and well
    // before the 20 s the sweep would listen.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        cancel = true;
    });
    QElapsedTimer t;
    t.start();
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", 20000, &cancel,
                                                   QHostAddress(QHostAddress::Broadcast));
    const qint64 elapsed = t.elapsed();
    // Joined before any check: a failing check returns from the function, and destroying a
    // std::thread that is still joinable ends the whole process.
    canceller.join();
    QVERIFY2(elapsed < 5000, "the cancel was not honoured");
    // A cancel ends the listening but does not throw away what was already found.
    QCOMPARE(namesById(found), (QMap<QString, QString>{{"aaaabbbbcccc", "Den"}}));
}

void TestDiscoverySweep::noEligibleInterface()
{
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    QVERIFY(run("ip", {"link", "set", "c0", "down"}));
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", 300, nullptr,
                                                   QHostAddress(QHostAddress::Broadcast));
    // Brought up again before the first check, so that a failed check does not leave the later
    // tests without a network.
    QVERIFY(run("ip", {"link", "set", "c0", "up"}));
    QVERIFY(found.isEmpty());
    // The list is exact, so there is no DISCOVER line either: with no interface to use, nothing is
    // announced as sent.
    QCOMPARE(takeMessages(), QStringList{"tnpDiscover: no eligible IPv4 interface to broadcast on"});
    QCOMPARE(received(m_hosts.at(0)).size(), 0);
    // c0 needs a moment after being set up again. Waiting for it and for an echo from host B here
    // keeps the next test from starting on a dead link.
    QVERIFY(waitUntilRunning());
    QVERIFY(probe(m_hosts.at(0)));
}

void TestDiscoverySweep::bindFailureEndsAtOnce()
{
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, imgr::kPort, QUdpSocket::DontShareAddress));
    QElapsedTimer t;
    t.start();
    const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", 5000, nullptr,
                                                   QHostAddress(QHostAddress::Broadcast));
    QVERIFY(found.isEmpty());
    // The limit is 100 ms against a time-out of 5000 ms, so a sweep that listened in spite of the
    // failed bind would show clearly.
    QVERIFY2(t.elapsed() < 100, "sent or listened without its socket");
    QCOMPARE(takeMessages(),
             QStringList{"tnpDiscover: UDP port 31064 is in use by another "
                         "program; no discovery"});
    QCOMPARE(received(m_hosts.at(0)).size(), 0);
}

// Follows one search through the service: refresh switches scanning on at once, further calls
// during the sweep change nothing, and finished arrives when scanning is already off.
void TestDiscoverySweep::serviceRunsOneSweepAtATime()
{
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    const QString savedName = QCoreApplication::applicationName();
    // The service is given no name, so the DISCOVER has to take it from the application; a name
    // unlike the "Ombrel" of the other tests proves that it does.
    QCoreApplication::setApplicationName("Tarsel");
    DeviceIdentity identity;
    DiscoveryService service(&identity, DiscoverOptions::remoteControl());
    QSignalSpy scanning(&service, &DiscoveryService::scanningChanged);
    QList<bool> scanningDuringFinished;
    QList<QList<imgr::ImgrMsg>> results;
    // Reads scanning() from inside the signal, since a listener that asks at that moment must
    // already get false.
    connect(&service, &DiscoveryService::finished, this, [&](const QList<imgr::ImgrMsg> &devices) {
        scanningDuringFinished << service.scanning();
        results << devices;
    });

    QVERIFY(!service.scanning());
    service.refresh();
    QVERIFY(service.scanning());
    // Asked again while the sweep is under way (its first datagram has arrived).
    QTRY_VERIFY(!received(m_hosts.at(0)).isEmpty());
    service.refresh();
    service.refresh();
    // Still the one change to true: the two extra calls neither restarted the search nor signalled
    // it again.
    QCOMPARE(scanning.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 15000);
    QCoreApplication::setApplicationName(savedName);

    // One change to true and one back to false.
    QCOMPARE(scanning.size(), 2);
    QCOMPARE(scanningDuringFinished, QList<bool>{false});
    QVERIFY(!service.scanning());
    QCOMPARE(namesById(results.first()), (QMap<QString, QString>{{"aaaabbbbcccc", "Den"}}));
    // One sweep, named after the running program, with the remote-control program's quiet log.
    const QByteArray discover = imgr::encodeMsg(imgr::ImgrMsg(kIdField, "Tarsel", "10.77.0.1"));
    // Two datagrams are the two passes of a single sweep; had each of the three refresh calls
    // started its own, there would be six.
    QCOMPARE(received(m_hosts.at(0)), (QList<QByteArray>{discover, discover}));
    QVERIFY(takeMessages().filter("recv").isEmpty());
}

void TestDiscoverySweep::serviceScanningUntilTheResultArrives()
{
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    DeviceIdentity identity;
    DiscoveryService service(&identity);
    QSignalSpy finished(&service, &DiscoveryService::finished);
    service.refresh();
    // This thread stays busy past the whole sweep: the sweep's own thread has ended, but the
    // list here has not had the result, so the search is not over yet for anyone reading it.
    // (The sweep runs on the global pool; waiting for it processes no event here.)
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    QVERIFY(service.scanning());
    QCOMPARE(finished.size(), 0);
    // QTRY_COMPARE runs the event loop while it waits; that delivers the queued result and ends
    // the search.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!service.scanning());
    takeMessages();
}

void TestDiscoverySweep::serviceDestroyedDuringSweep()
{
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    DeviceIdentity identity;
    // Created on the heap so that the test can choose the moment of destruction; the two spies
    // live on and keep their counts.
    auto *service = new DiscoveryService(&identity);
    QSignalSpy finished(service, &DiscoveryService::finished);
    QSignalSpy scanning(service, &DiscoveryService::scanningChanged);
    service->refresh();
    // Destroyed while the sweep is under way (its first datagram has arrived).
    QTRY_VERIFY(!received(m_hosts.at(0)).isEmpty());
    QElapsedTimer t;
    t.start();
    delete service;
    QVERIFY2(t.elapsed() < 1500, "the destructor did not cancel the sweep");
    // Gone, it emits nothing more, and what it had posted goes with it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
    // The one change is the start of the search; destroying the service must not signal its end.
    QCOMPARE(scanning.size(), 1);
}

// Devices are reached directly whatever proxy the application has (or the system's settings
// name): on this network, unlike on loopback, Qt would otherwise hand the traffic to it. The
// stand-in proxy accepts and never answers, so traffic sent through it fails as well as shows.
void TestDiscoverySweep::applicationProxyNotUsed_data()
{
    QTest::addColumn<bool>("sweep"); // else a TCP request to a device on this network
    QTest::newRow("discovery sweep") << true;
    QTest::newRow("tcp request") << false;
}

void TestDiscoverySweep::applicationProxyNotUsed()
{
    QFETCH(bool, sweep);
    setAnswers(m_hosts.at(0), answers({{{"type", 2}, {"id", "aaaabbbbcccc"}, {"name", "Den"}}}));
    // The stand-in device listens before the proxy is set.
    const QHostAddress local(QStringLiteral("10.77.0.1"));
    constexpr quint16 port = 31065;
    // Filled in the TCP row alone, so the sweep row opens no listening device.
    std::optional<FakeTcpPeer> device;
    if (!sweep) {
        device.emplace(local, port, [](QTcpSocket &s) {
            readTnpRequest(s);
            s.write(encodeHeader(makeTnpHeader(1, "a1b2c3d4e5f6", 0)));
            s.waitForBytesWritten(1000);
            // Keeps the connection open until the client closes it, for at most 5 seconds, so that
            // the reply is not cut short from this side.
            s.waitForDisconnected(5000);
        });
        QVERIFY(device->ready());
    }
    // Also starts listening before the application proxy is set, because a QTcpServer without a
    // proxy of its own would follow that setting. Port 0 lets the system pick a free port, which
    // serverPort() then reports.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    // Captures the old setting by value and puts it back on every way out, so that a failed check
    // does not leave the proxy in force for other tests.
    const auto restore = qScopeGuard([before] { QNetworkProxy::setApplicationProxy(before); });

    if (sweep) {
        const QList<imgr::ImgrMsg> found = tnpDiscover(kIdField, "Ombrel", 700, nullptr,
                                                       QHostAddress(QHostAddress::Broadcast));
        QCOMPARE(namesById(found), (QMap<QString, QString>{{"aaaabbbbcccc", "Den"}}));
    } else {
        const TnpReply reply = tnpRequest(local.toString(), port, tnpDvrListCall(kIdField).header,
                                          {}, 2000);
        QCOMPARE(reply.error, QString());
    }
    // Looks without waiting: the request or sweep is over, so a connection made to the proxy would
    // already be pending.
    QVERIFY(!proxy.waitForNewConnection(0));
    takeMessages();
}

int main(int argc, char **argv)
{
    // Must come first: the kernel refuses a new user namespace to a process with more than one
    // thread, and threads already running would stay in the old network.
    enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestDiscoverySweep test;
    // A hand-written main has to do this itself; it tells Qt Test where the sources are, which
    // helps QFINDTESTDATA in initTestCase to find the responder script.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_discoverysweep.moc"
