// The scene tests' stand-ins against the classes they stand in for: every member a stand-in
// shares by name with the real class must have the real one's signature (a property's type,
// writability, notifier and constancy; a signal's or invokable's parameters and result), and
// every other member must be one of the stand-in's declared test controls. A stand-in may leave
// out what its scenes do not use.
#include "activitymodel.h"
#include "discoveryservice.h"
#include "mainwindow.h"
#include "recordingstate.h"
#include "remotedownload.h"
#include "remoteplayback.h"
#include "remoterecordingsmodel.h"
#include "scenedoubles.h"
#include "scripteddiscovery.h"
#include "sourcemanager.h"
#include "transcoder.h"
#include "vlcplayer.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QtTest>

namespace {

// Builds one comparable line for a property, such as "bool scanning NOTIFY scanningChanged()". Any
// difference in type, writability, notifier or constancy gives a different text, so comparing
// strings is enough.
QString propertySignature(const QMetaProperty &p)
{
    QString s = QString::fromLatin1(p.typeName()) + QLatin1Char(' ') + QLatin1String(p.name());
    if (p.isWritable())
        s += QStringLiteral(" WRITE");
    if (p.hasNotifySignal())
        s += QStringLiteral(" NOTIFY ") + QString::fromLatin1(p.notifySignal().methodSignature());
    if (p.isConstant())
        s += QStringLiteral(" CONSTANT");
    return s;
}

QString methodSignature(const QMetaMethod &m)
{
    // Indexed by QMetaMethod::MethodType, so the order must stay that of the enum: Method 0,
    // Signal 1, Slot 2, Constructor 3. As the kind is part of the text, a slot does not match an
    // invokable with the same parameters.
    static const char *const kinds[] = {"method", "signal", "slot", "constructor"};
    return QString::fromLatin1(kinds[m.methodType()]) + QLatin1Char(' ')
            + QString::fromLatin1(m.typeName()) + QLatin1Char(' ')
            + QString::fromLatin1(m.methodSignature());
}

// What QML sees of a class beyond QObject: properties and public signals, slots and invokables,
// each by name with its signatures.
QMultiHash<QString, QString> members(const QMetaObject *mo)
{
    // A multi-hash, because overloads share a name, and so may a property and a method.
    QMultiHash<QString, QString> out;
    // Counting starts after QObject's own properties rather than at the class's offset, so what a
    // class inherits from bases between it and QObject is included.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        out.insert(QLatin1String(p.name()), propertySignature(p));
    }
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // Protected and private slots are left out. Signals count as public in the meta-object.
        if (m.access() != QMetaMethod::Public)
            continue;
        out.insert(QString::fromLatin1(m.name()), methodSignature(m));
    }
    return out;
}

} // namespace

class TstSceneDoubles : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheRealClass_data()
    {
        // Each row passes pointers to static meta-objects, which live as long as the program.
        QTest::addColumn<const QMetaObject *>("standIn");
        QTest::addColumn<const QMetaObject *>("real");
        QTest::addColumn<QStringList>("testControls");

        const QStringList callLog{"calls", "callsChanged", "clearCalls", "called"};
        const QStringList jobs{"calls",  "callsChanged", "accept",      "setProgress",
                               "finish", "reset",        "jobAccepted", "jobBegan"};
        QTest::newRow("streaming session")
                << &FakeRemotePlayback::staticMetaObject << &RemotePlayback::staticMetaObject
                << callLog + QStringList{"setSession", "setStreamMedia", "reset"};
        QTest::newRow("player") << &ScriptedPlayer::staticMetaObject << &VlcPlayer::staticMetaObject
                                << callLog + QStringList{"set"};
        QTest::newRow("main window")
                << &SceneWindow::staticMetaObject << &MainWindow::staticMetaObject
                << QStringList{"calls",        "toggleCalls", "shown",
                               "callsChanged", "clearCalls",  "clear"};
        QTest::newRow("local recording state") << &FakeRecordingState::staticMetaObject
                                               << &RecordingState::staticMetaObject << callLog;
        QTest::newRow("export service")
                << &ScriptedExports::staticMetaObject << &Transcoder::staticMetaObject
                << jobs + QStringList{"setAvailable"};
        QTest::newRow("download service") << &ScriptedDownloads::staticMetaObject
                                          << &RemoteDownload::staticMetaObject << jobs;
        QTest::newRow("activity list")
                << &RecordedActivity::staticMetaObject << &ActivityModel::staticMetaObject
                << QStringList{"cancelled", "cancelledChanged", "forgetCancels"};
        QTest::newRow("device recordings' host")
                << &BoxHost::staticMetaObject << &RemoteRecordingsModel::staticMetaObject
                << QStringList{"setHost"};
        QTest::newRow("source manager's markSeen")
                << &SeenRecorder::staticMetaObject << &SourceManager::staticMetaObject
                << QStringList{"calls", "callsChanged", "clear"};
        QTest::newRow("discovery")
                << &ScriptedDiscovery::staticMetaObject << &DiscoveryService::staticMetaObject
                << QStringList{"refreshCalls", "refreshCallsChanged", "finish", "reset"};
    }

    void matchesTheRealClass()
    {
        QFETCH(const QMetaObject *, standIn);
        QFETCH(const QMetaObject *, real);
        QFETCH(QStringList, testControls);

        const QMultiHash<QString, QString> fake = members(standIn);
        const QMultiHash<QString, QString> genuine = members(real);
        QStringList drift;
        for (const QString &name : fake.uniqueKeys()) {
            if (!genuine.contains(name)) {
                if (!testControls.contains(name))
                    drift << name + QStringLiteral(": not in ") + QLatin1String(real->className())
                                    + QStringLiteral(" and not a test control");
                // There is no real signature to compare with.
                continue;
            }
            // A control with a real member's name would look like part of the real interface to
            // the scene, so it is reported even if the signatures agree.
            if (testControls.contains(name))
                drift << name + QStringLiteral(": a test control that shadows a real member");
            const QStringList theirs = genuine.values(name);
            for (const QString &signature : fake.values(name)) {
                if (!theirs.contains(signature))
                    drift << signature + QStringLiteral("  (real: ")
                                    + theirs.join(QStringLiteral("; ")) + QLatin1Char(')');
            }
        }
        // Every declared test control exists, so the list cannot hide a renamed member.
        for (const QString &control : testControls) {
            if (!fake.contains(control))
                drift << control + QStringLiteral(": listed as a test control but not a member");
        }
        // The order of a hash can change from run to run; sorting keeps the report stable. All
        // differences are gathered first, so one run shows the whole list.
        drift.sort();
        QVERIFY2(drift.isEmpty(), qPrintable(drift.join(QLatin1Char('\n'))));
    }

    // A sweep a test ends reaches the device lists as a real one does: scanning is already false
    // when `finished` arrives, and scanningChanged follows.
    void scriptedSweepEndsAsTheServiceDoes()
    {
        ScriptedDiscovery discovery;
        QStringList events;
        // Both slots write to one list, so the order of the signals is tested along with the value
        // of scanning at the moment each arrives.
        connect(&discovery, &DiscoveryService::finished, this,
                [&](const QList<imgr::ImgrMsg> &devices) {
                    events << QStringLiteral("finished %1 scanning=%2")
                                      .arg(devices.size())
                                      .arg(discovery.scanning());
                });
        connect(&discovery, &DiscoveryService::scanningChanged, this, [&] {
            events << QStringLiteral("scanningChanged scanning=%1").arg(discovery.scanning());
        });
        // Starts the sweep, which gives the first event, scanning=1. The second call adds neither
        // an event nor a count, so refreshCalls() stays at 1.
        discovery.refresh();
        discovery.refresh(); // while one runs: no second sweep
        QCOMPARE(discovery.refreshCalls(), 1);
        // One device is handed over, hence "finished 1" below. By then scanning already reads 0,
        // though its change signal is still to come.
        discovery.finish({QVariantMap{{QStringLiteral("name"), QStringLiteral("Den")},
                                      {QStringLiteral("ip"), QStringLiteral("127.0.16.9")}}});
        QCOMPARE(events,
                 (QStringList{QStringLiteral("scanningChanged scanning=1"),
                              QStringLiteral("finished 1 scanning=0"),
                              QStringLiteral("scanningChanged scanning=0")}));
    }
};

// No application object is created: the signals are delivered by direct calls, so no event loop is
// needed.
QTEST_APPLESS_MAIN(TstSceneDoubles)

#include "tst_scenedoubles.moc"
