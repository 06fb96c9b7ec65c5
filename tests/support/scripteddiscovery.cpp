/*
 * Turns a discovery sweep into a counter and lets a test supply the result. finish() builds answer
 * messages from QML maps and passes them to the base class through deliver().
 */
#include "scripteddiscovery.h"

#include "imgrmsg.h"

#include <QVariantMap>

// No identity: only a real sweep asks for the requester id.
ScriptedDiscovery::ScriptedDiscovery(QObject *parent)
    : DiscoveryService(nullptr, parent)
{ }

void ScriptedDiscovery::startSweep()
{
    ++m_refreshCalls;
    emit refreshCallsChanged();
}

void ScriptedDiscovery::finish(const QVariantList &devices)
{
    QList<imgr::ImgrMsg> list;
    for (const QVariant &v : devices) {
        const QVariantMap m = v.toMap();
        imgr::ImgrMsg msg;
        msg.type = imgr::kTypeAnswer;
        msg.name = m.value("name").toString().toLatin1();
        msg.ip = m.value("ip").toString().toLatin1();
        // Devices whose maps leave out the id all share this one.
        msg.deviceId = m.value("id", "00112233aabb").toString().toLatin1();
        msg.model = m.value("model", "TN-4").toString().toLatin1();
        // A missing tuners entry gives 0, but missing flags give 3, so bit 0 is set.
        msg.numTuners = quint8(m.value("tuners").toInt());
        msg.flags = quint8(m.value("flags", 3).toInt());
        list << msg;
    }
    deliver(list);
}

void ScriptedDiscovery::reset()
{
    if (scanning())
        deliver({});
    m_refreshCalls = 0;
    emit refreshCallsChanged();
}
