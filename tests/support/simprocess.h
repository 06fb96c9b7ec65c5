#pragma once

// SimProcess: starts the tuner simulator (sim/ombrel_sim.py) from a Qt test, waits until it is
// ready, sends it control commands, reads its request log and stops it.
//
// Typical use:
//
//     SimProcess sim;
//     QJsonObject dev{{"address", "127.0.1.5"}, {"drive", driveDir}, {"device_id", "a1b2c3d4e5f6"}};
//     QVERIFY2(sim.start(QJsonObject{{"devices", QJsonArray{dev}}}), qPrintable(sim.errorString()));
//     sim.setFaults("127.0.1.5", {{"drop_pings", true}});     // switch a fault on
//     ... exercise the client against 127.0.1.5 ...
//     QCOMPARE(sim.requests("tnp-tcp").size(), 1);            // what the client sent
//     sim.setFaults("127.0.1.5", {{"drop_pings", QJsonValue()}});  // null switches it off
//
// The configuration is the JSON object that sim/README.md describes ("devices", "control",
// "log", ...); start() writes it to a temporary file, adds a request log file when the
// configuration names none, and runs the simulator with --exit-on-stdin-eof, --parent-pid (this
// process) and --max-runtime, so the simulator also goes away when the test process dies.
// Each test must use its own loopback addresses (the ports 31063 to 31065 are fixed); give
// "http_port" 0 (the default) to let the system choose and read it back with httpPort().
//
// The Python interpreter is $PYTHON3 (set by the test harness) or "python3"; the scripts are
// found under $OMBREL_SOURCE_DIR.
//
// Thread contract: use one SimProcess from one thread (the test's); every call blocks for at most
// its time-out and needs no event loop.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QTcpSocket;

class SimProcess
{
public:
    struct Device
    {
        QString address;
        QString deviceId;
        QString name;
        quint16 httpPort = 0;
    };

    SimProcess();
    ~SimProcess(); // stop()
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator and waits for its ready line. false with errorString() when it could
    // not start (a bad configuration, an address already in use, a time-out).
    bool start(const QJsonObject &config, int timeoutMs = 15000, int maxRuntimeSeconds = 600);
    // Stops it through the control channel, then by signal; waits at most timeoutMs.
    void stop(int timeoutMs = 5000);
    bool isRunning() const;
    QString errorString() const;

    QList<Device> devices() const;
    // The web server's port of the device at address (the only device when address is empty).
    quint16 httpPort(const QString &address = QString()) const;
    quint16 controlPort() const;
    QString logPath() const; // the JSON-lines request log file
    QString configPath() const;

    // One control command (a JSON object with "cmd"); returns the reply, or an object with
    // "ok": false and "error" when the channel failed.
    QJsonObject command(const QJsonObject &cmd, int timeoutMs = 5000);
    // Sets switches of a device; a null value switches one off. true on success.
    bool setFaults(const QString &address, const QJsonObject &switches);
    bool clearFaults(const QString &address = QString());
    // Back to the configured state: switches, instance, positions, deletions, sessions.
    bool reset(const QString &address = QString());
    // Ends every download that a "hold_download" switch keeps waiting.
    bool release(const QString &address = QString());
    // Moves the list instance on; returns the new instance (0 on failure).
    quint32 bumpInstance(const QString &address, int by = 1);
    // Gives the recordings new play ids as a restarted device does (every id moved on by `by`,
    // those in `ids` {basename: id} set) and a new instance; returns it (0 on failure).
    quint32 renumber(const QString &address, int by, const QJsonObject &ids = {});
    // Changes device fields (name, device_id, tuners, share_library, ...).
    bool update(const QString &address, const QJsonObject &fields);
    // Overrides keys of one recording's list entry (e.g. {"recording": true}); null removes.
    bool overrideRecording(const QString &address, const QString &basename,
                           const QJsonObject &fields);
    // The device's state: instance, faults, positions, deleted, active_sessions, recordings.
    QJsonObject state(const QString &address = QString());

    // Requests received so far (kind "tnp-tcp", "tnp-udp", "tnp-reply", "discovery", "key",
    // "http", or empty for all), oldest first, optionally only those for one device address.
    QList<QJsonObject> requests(const QString &kind = QString(), const QString &address = QString());
    // The number of log entries so far; pass it to requestsSince() to see only newer ones.
    int requestCount();
    QList<QJsonObject> requestsSince(int count, const QString &kind = QString());
    bool clearLog();

    // Paths of the scripts and the interpreter.
    static QString python();
    static QString simulatorScript();
    static QString toolScript(const QString &name); // e.g. "make_recording.py"

    // Runs tools/make_recording.py folder args... and returns its JSON summary; an empty object
    // (and *error) on failure.
    static QJsonObject makeRecording(const QString &folder, const QStringList &args = {},
                                     QString *error = nullptr, int timeoutMs = 60000);

private:
    bool ensureControl(int timeoutMs);
    bool deviceCommand(const QString &name, const QString &address, QJsonObject fields = {});

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTcpSocket> m_control;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_error;
    QString m_logPath;
    QString m_configPath;
    QString m_controlHost;
    quint16 m_controlPort = 0;
    QList<Device> m_devices;
};
