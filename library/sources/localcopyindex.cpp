#include "localcopyindex.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Every entry of `a` has one of the same broadcast key in `b`.
bool eventsWithin(const QMultiHash<qint64, RecordingInfo> &a,
                  const QMultiHash<qint64, RecordingInfo> &b)
{
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto there = b.equal_range(it.key());
        if (std::none_of(there.first, there.second, [&](const RecordingInfo &o) {
                return o.channel == it->channel && o.recordedAt == it->recordedAt;
            }))
            return false;
    }
    return true;
}

} // namespace

bool LocalCopyIndex::rebuild(const QList<RecordingInfo> &recordings)
{
    QSet<QString> names;
    QMultiHash<qint64, RecordingInfo> events;
    names.reserve(recordings.size());
    for (const RecordingInfo &r : recordings) {
        names.insert(QFileInfo(r.path).fileName());
        if (r.eventId != 0) {
            RecordingInfo key;
            key.eventId = r.eventId;
            key.channel = r.channel;
            key.recordedAt = r.recordedAt;
            events.insert(r.eventId, key);
        }
    }
    // Both ways: with duplicates, two copies of one broadcast can take the place of two
    // broadcasts under the same folder names and the same count.
    const bool sameEvents = events.size() == m_events.size() && eventsWithin(events, m_events)
            && eventsWithin(m_events, events);
    if (names == m_basenames && sameEvents)
        return false;
    m_basenames = std::move(names);
    m_events = std::move(events);
    return true;
}

bool LocalCopyIndex::isOnComputer(const RecordingInfo &recording) const
{
    return !recording.driveBasename.isEmpty() && m_basenames.contains(recording.driveBasename);
}

bool LocalCopyIndex::seemsOnComputer(const RecordingInfo &recording) const
{
    if (recording.eventId == 0 || isOnComputer(recording))
        return false;
    const auto local = m_events.equal_range(recording.eventId);
    return std::any_of(local.first, local.second,
                       [&](const RecordingInfo &r) { return sameBroadcast(r, recording); });
}
