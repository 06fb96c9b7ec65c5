/*
 * Runs the simulator as a child process and talks to it over a line-based JSON control socket.
 * start() writes the configuration, launches the script and reads one ready line, which supplies
 * the control address and the device list. The device calls then build a JSON object and go
 * through command(), which opens the socket on first use and keeps it for later calls. Failures
 * end up in one shared error string. All waiting is done with blocking waitFor calls, so no event
 * loop has to run.
 */
#include "simprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

SimProcess::SimProcess() = default;

SimProcess::~SimProcess()
{
    stop();
}

// The variable is read at each call, and one that is set but empty counts as unset.
QString SimProcess::python()
{
    const QString p = qEnvironmentVariable("PYTHON3");
    return p.isEmpty() ? QStringLiteral("python3") : p;
}

// Without OMBREL_SOURCE_DIR the scripts are looked up below the working directory, so the test
// must then run from the top of the source tree.
static QString sourceDir()
{
    const QString s = qEnvironmentVariable("OMBREL_SOURCE_DIR");
    return s.isEmpty() ? QDir::currentPath() : s;
}

QString SimProcess::simulatorScript()
{
    return sourceDir() + QStringLiteral("/sim/ombrel_sim.py");
}

QString SimProcess::toolScript(const QString &name)
{
    return sourceDir() + QStringLiteral("/tools/") + name;
}

bool SimProcess::start(const QJsonObject &config, int timeoutMs, int maxRuntimeSeconds)
{
    // A second start() on the same object ends the earlier simulator first. The error is cleared
    // after that, because the stop command may leave an error of its own.
    stop();
    m_error.clear();
    m_devices.clear();
    // Replacing the folder deletes the previous run's configuration and default log. stop() leaves
    // the folder alone, so the log can still be read until the next start().
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString();
        return false;
    }
    QJsonObject cfg = config;
    m_logPath = cfg.value(QStringLiteral("log")).toString();
    if (m_logPath.isEmpty()) {
        m_logPath = m_dir->filePath(QStringLiteral("requests.jsonl"));
        cfg.insert(QStringLiteral("log"), m_logPath);
    }
    m_configPath = m_dir->filePath(QStringLiteral("sim.json"));
    QFile f(m_configPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(cfg).toJson()) < 0) {
        m_error = QStringLiteral("cannot write ") + m_configPath;
        return false;
    }
    // Closing flushes QFile's buffer. Without it the simulator could open an empty or partly
    // written configuration.
    f.close();

    m_process = std::make_unique<QProcess>();
    // Standard output must carry just the ready line's JSON here, so error output stays apart and
    // can be quoted when the start fails.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(python(),
                     {simulatorScript(), QStringLiteral("--config"), m_configPath,
                      QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--parent-pid"),
                      QString::number(QCoreApplication::applicationPid()),
                      QStringLiteral("--max-runtime"), QString::number(maxRuntimeSeconds)});
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start the simulator: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    // waitForReadyRead() may return with part of a line, so the loop goes on until a whole line is
    // there.
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()
            || !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The line may have arrived although the process has ended or the wait has failed, and
            // then it is still used.
            if (m_process->canReadLine())
                break;
            // The error output has to be read before stop(), which destroys the process object.
            m_error = QStringLiteral("simulator not ready: ")
                    + QString::fromUtf8(m_process->readAllStandardError()).trimmed();
            // m_controlPort is still 0 from the stop() at the top, so no control command is tried
            // here and the message just set survives.
            stop(1000);
            return false;
        }
    }
    const QJsonObject ready = QJsonDocument::fromJson(m_process->readLine()).object();
    // Output that is not JSON parses to an empty object, whose event is an empty string, so it is
    // refused here too.
    if (ready.value(QStringLiteral("event")).toString() != QStringLiteral("ready")) {
        m_error = QStringLiteral("unexpected first line from the simulator");
        stop(1000);
        return false;
    }
    m_controlHost = ready.value(QStringLiteral("control_host")).toString();
    m_controlPort = quint16(ready.value(QStringLiteral("control_port")).toInt());
    for (const QJsonValue &v : ready.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        m_devices.append({d.value(QStringLiteral("address")).toString(),
                          d.value(QStringLiteral("device_id")).toString(),
                          d.value(QStringLiteral("name")).toString(),
                          quint16(d.value(QStringLiteral("http_port")).toInt())});
    }
    return true;
}

// Goes from the mildest means to the harshest: stop command, end of standard input, terminate,
// kill. The devices and paths of the run stay readable afterwards.
void SimProcess::stop(int timeoutMs)
{
    if (m_process && m_process->state() == QProcess::Running) {
        if (m_controlPort)
            command({{QStringLiteral("cmd"), QStringLiteral("stop")}}, qMin(timeoutMs, 2000));
        // With --exit-on-stdin-eof this asks the simulator to exit even when the stop command did
        // not get through.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(timeoutMs)) {
            m_process->terminate();
            if (!m_process->waitForFinished(1000)) {
                m_process->kill();
                m_process->waitForFinished(1000);
            }
        }
    }
    m_control.reset();
    m_process.reset();
    // A port of 0 makes later commands fail at once in ensureControl() instead of trying to
    // connect to a simulator that is gone.
    m_controlPort = 0;
}

bool SimProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString SimProcess::errorString() const
{
    return m_error;
}

QList<SimProcess::Device> SimProcess::devices() const
{
    return m_devices;
}

// An empty address matches the first device in the list, and 0 means that no device matched.
quint16 SimProcess::httpPort(const QString &address) const
{
    for (const Device &d : m_devices) {
        if (address.isEmpty() || d.address == address)
            return d.httpPort;
    }
    return 0;
}

quint16 SimProcess::controlPort() const
{
    return m_controlPort;
}

QString SimProcess::logPath() const
{
    return m_logPath;
}

QString SimProcess::configPath() const
{
    return m_configPath;
}

bool SimProcess::ensureControl(int timeoutMs)
{
    if (m_control && m_control->state() == QAbstractSocket::ConnectedState)
        return true;
    if (!m_controlPort) {
        m_error = QStringLiteral("simulator not running");
        return false;
    }
    m_control = std::make_unique<QTcpSocket>();
    m_control->connectToHost(m_controlHost, m_controlPort);
    if (!m_control->waitForConnected(timeoutMs)) {
        m_error = QStringLiteral("control channel: ") + m_control->errorString();
        m_control.reset();
        return false;
    }
    return true;
}

// Sends one line and waits for one line back. Channel failures return the same shape as a refusal
// by the simulator, so callers need to check just "ok".
QJsonObject SimProcess::command(const QJsonObject &cmd, int timeoutMs)
{
    auto failed = [this](const QString &why) {
        m_error = why;
        return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
    };
    // Started before connecting, so that time counts too: of 5000 ms, a connection that takes 1200
    // ms leaves 3800 ms for sending and for the reply.
    QDeadlineTimer deadline(timeoutMs);
    if (!ensureControl(timeoutMs))
        return failed(m_error);
    // Compact JSON contains no line breaks, so the added newline is the one that ends the command.
    m_control->write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    // No event loop pushes the data out, so it is written here before the wait for the reply.
    while (m_control->bytesToWrite() > 0) {
        if (!m_control->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return failed(QStringLiteral("control channel: send failed"));
    }
    while (!m_control->canReadLine()) {
        if (deadline.hasExpired()
            || !m_control->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The socket is dropped because a late reply would otherwise be read as the answer to
            // the next command.
            m_control.reset();
            return failed(QStringLiteral("control channel: no reply"));
        }
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(m_control->readLine(), &err);
    if (!doc.isObject())
        return failed(QStringLiteral("control channel: ") + err.errorString());
    const QJsonObject reply = doc.object();
    // A successful command does not clear an older message, so errorString() has a meaning just
    // after a call that failed.
    if (!reply.value(QStringLiteral("ok")).toBool())
        m_error = reply.value(QStringLiteral("error")).toString();
    return reply;
}

// A control command addressed to one device (every device, or the only one, when empty).
static QJsonObject deviceCmd(const QString &name, const QString &address, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("cmd"), name);
    if (!address.isEmpty())
        fields.insert(QStringLiteral("device"), address);
    return fields;
}

// A refusal and a broken channel both give false; errorString() tells them apart.
bool SimProcess::deviceCommand(const QString &name, const QString &address, QJsonObject fields)
{
    return command(deviceCmd(name, address, fields)).value(QStringLiteral("ok")).toBool();
}

bool SimProcess::setFaults(const QString &address, const QJsonObject &switches)
{
    return deviceCommand(QStringLiteral("faults"), address, {{QStringLiteral("set"), switches}});
}

bool SimProcess::clearFaults(const QString &address)
{
    return deviceCommand(QStringLiteral("clear_faults"), address);
}

bool SimProcess::reset(const QString &address)
{
    return deviceCommand(QStringLiteral("reset"), address);
}

bool SimProcess::release(const QString &address)
{
    return deviceCommand(QStringLiteral("release"), address);
}

quint32 SimProcess::bumpInstance(const QString &address, int by)
{
    const QJsonObject r = command(
            deviceCmd(QStringLiteral("bump_instance"), address, {{QStringLiteral("by"), by}}));
    // Read as a double because toInt() gives 0 for a number beyond the int range, such as
    // 4000000000, while a double holds any 32-bit value exactly. A failed reply has no instance
    // and so gives 0.
    return quint32(r.value(QStringLiteral("instance")).toDouble());
}

quint32 SimProcess::renumber(const QString &address, int by, const QJsonObject &ids)
{
    const QJsonObject r = command(
            deviceCmd(QStringLiteral("renumber"), address,
                      {{QStringLiteral("by"), by}, {QStringLiteral("set"), ids}}));
    return quint32(r.value(QStringLiteral("instance")).toDouble());
}

bool SimProcess::update(const QString &address, const QJsonObject &fields)
{
    return deviceCommand(QStringLiteral("update"), address, {{QStringLiteral("set"), fields}});
}

bool SimProcess::overrideRecording(const QString &address, const QString &basename,
                                   const QJsonObject &fields)
{
    return deviceCommand(QStringLiteral("override"), address,
                         {{QStringLiteral("basename"), basename}, {QStringLiteral("set"), fields}});
}

QJsonObject SimProcess::state(const QString &address)
{
    return command(deviceCmd(QStringLiteral("state"), address));
}

// The count is a position in the whole log, before the filter by kind, so take it from
// requestCount() and not from the size of a filtered list. A failed command also gives an empty
// list.
QList<QJsonObject> SimProcess::requestsSince(int count, const QString &kind)
{
    QList<QJsonObject> out;
    const QJsonObject r = command(
            {{QStringLiteral("cmd"), QStringLiteral("log")}, {QStringLiteral("since"), count}});
    for (const QJsonValue &v : r.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        if (kind.isEmpty() || e.value(QStringLiteral("kind")).toString() == kind)
            out.append(e);
    }
    return out;
}

QList<QJsonObject> SimProcess::requests(const QString &kind, const QString &address)
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : requestsSince(0, kind)) {
        if (address.isEmpty() || e.value(QStringLiteral("device")).toString() == address)
            out.append(e);
    }
    return out;
}

int SimProcess::requestCount()
{
    // Starts at 1073741824, far beyond the entries a test logs, because just the reply's "next" is
    // wanted and not the entries themselves.
    const QJsonObject r = command(
            {{QStringLiteral("cmd"), QStringLiteral("log")}, {QStringLiteral("since"), 1 << 30}});
    return r.value(QStringLiteral("next")).toInt();
}

bool SimProcess::clearLog()
{
    return command({{QStringLiteral("cmd"), QStringLiteral("clear_log")}})
            .value(QStringLiteral("ok"))
            .toBool();
}

QJsonObject SimProcess::makeRecording(const QString &folder, const QStringList &args,
                                      QString *error, int timeoutMs)
{
    QProcess p;
    p.start(python(), QStringList{toolScript(QStringLiteral("make_recording.py")), folder} + args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // After a time-out the script is still running, so it is killed and waited for before p
        // goes out of scope. An interpreter that never started skips this.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
        if (error) {
            // Error output is empty when, for example, the interpreter was not found, and then
            // QProcess's own message is used.
            const QString stderrText = QString::fromUtf8(p.readAllStandardError()).trimmed();
            *error = QStringLiteral("make_recording.py failed: ")
                    + (stderrText.isEmpty() ? p.errorString() : stderrText);
        }
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
