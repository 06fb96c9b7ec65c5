#pragma once

// Helpers shared by the source tests: a simulated device with a small drive of recordings, the
// requests it received, and short box timings.

#include "boxtasks.h"
#include "recordingfixture.h"
#include "recordingsource.h"
#include "simprocess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace SourceFixture {

// Pings every 300 ms with a 250 ms time-out, requests time out after 2500 ms.
inline BoxTiming fastTiming()
{
    return BoxTiming{300, 250, 2500};
}

// Polling driven by hand (pingNow) rather than by the timer.
inline BoxTiming manualTiming()
{
    return BoxTiming{600000, 250, 2500};
}

struct Recording
{
    QString basename;
    QString name;
    QString title;
    QByteArray extraProgram; // further program members, e.g. R"("event_id":7)"
    QString channelId = {}; // hexadecimal channel id; none when empty
};

// Writes recording folders (metadata only) into `drive`.
inline bool writeDrive(const QString &drive, const QList<Recording> &recordings)
{
    for (const Recording &r : recordings) {
        QByteArray extra = "\"title\":\"" + r.title.toUtf8() + '"';
        if (!r.extraProgram.isEmpty())
            extra += ',' + r.extraProgram;
        if (!RecordingFixture::writeRecording(drive + QLatin1Char('/') + r.basename, r.name, -1, -1,
                                              extra, r.channelId))
            return false;
    }
    return true;
}

inline QJsonObject deviceConfig(const QString &address, const QString &deviceId,
                                const QString &drive, const QString &name)
{
    return QJsonObject{
            {"address", address}, {"device_id", deviceId}, {"drive", drive}, {"name", name}};
}

// The TCP requests of one API (1 DVR_LIST, 5 DVR_DELETE) a device received since `since`.
inline QList<QJsonObject> tcpRequests(SimProcess &sim, const QString &address, int api, int since = 0)
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : sim.requestsSince(since, QStringLiteral("tnp-tcp"))) {
        if (e.value("device").toString() == address && (api < 0 || e.value("api").toInt() == api))
            out.append(e);
    }
    return out;
}

// The TCP API codes a device received since `since`, in order.
inline QList<int> tcpApis(SimProcess &sim, const QString &address, int since = 0)
{
    QList<int> apis;
    for (const QJsonObject &e : tcpRequests(sim, address, -1, since))
        apis.append(e.value("api").toInt());
    return apis;
}

// Header word pN of a logged request.
inline quint32 word(const QJsonObject &request, int n)
{
    return quint32(request.value("header").toObject().value("p").toArray().at(n).toDouble());
}

inline int pingCount(SimProcess &sim, const QString &address)
{
    int n = 0;
    for (const QJsonObject &e : sim.requests(QStringLiteral("tnp-udp"), address)) {
        if (e.value("api").toInt() == 0)
            ++n;
    }
    return n;
}

// The states a source went through, from a spy on stateChanged.
class StateTrail
{
public:
    explicit StateTrail(RecordingSource *source)
        : m_source(source)
    {
        m_connection = QObject::connect(source, &RecordingSource::stateChanged, source,
                                        [this] { m_states.append(m_source->state()); });
    }
    ~StateTrail() { QObject::disconnect(m_connection); }
    StateTrail(const StateTrail &) = delete;
    StateTrail &operator=(const StateTrail &) = delete;
    const QList<RecordingSource::State> &states() const { return m_states; }
    void clear() { m_states.clear(); }

private:
    RecordingSource *m_source;
    QMetaObject::Connection m_connection;
    QList<RecordingSource::State> m_states;
};

} // namespace SourceFixture
