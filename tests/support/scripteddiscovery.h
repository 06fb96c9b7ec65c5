#pragma once

// A discovery service for scene tests: the real service's QML-facing members, but a sweep runs
// only when a test starts one (refresh) and ends when the test finishes it with the devices it
// names, through the same finished signal that the device lists are connected to.

#include "imgrmsg.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class ScriptedDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(int refreshCalls READ refreshCalls NOTIFY refreshCallsChanged)

public:
    bool scanning() const { return m_scanning; }
    int refreshCalls() const { return m_refreshCalls; }

    Q_INVOKABLE void refresh()
    {
        ++m_refreshCalls;
        emit refreshCallsChanged();
        if (!m_scanning) {
            m_scanning = true;
            emit scanningChanged();
        }
    }
    // devices: maps with name, ip, id, model, tuners and flags (bit 0 shares the library).
    Q_INVOKABLE void finish(const QVariantList &devices)
    {
        QList<imgr::ImgrMsg> list;
        for (const QVariant &v : devices) {
            const QVariantMap m = v.toMap();
            imgr::ImgrMsg msg;
            msg.type = imgr::kTypeAnswer;
            msg.name = m.value("name").toString().toLatin1();
            msg.ip = m.value("ip").toString().toLatin1();
            msg.deviceId = m.value("id", "00112233aabb").toString().toLatin1();
            msg.model = m.value("model", "TN-4").toString().toLatin1();
            msg.numTuners = quint8(m.value("tuners").toInt());
            msg.flags = quint8(m.value("flags", 3).toInt());
            list << msg;
        }
        emit finished(list);
        m_scanning = false;
        emit scanningChanged();
    }
    Q_INVOKABLE void reset()
    {
        m_scanning = false;
        m_refreshCalls = 0;
        emit scanningChanged();
        emit refreshCallsChanged();
    }

signals:
    void scanningChanged();
    void refreshCallsChanged();
    void finished(const QList<imgr::ImgrMsg> &devices);

private:
    bool m_scanning = false;
    int m_refreshCalls = 0;
};
