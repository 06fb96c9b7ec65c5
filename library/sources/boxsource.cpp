#include "boxsource.h"

#include "deviceidentity.h"
#include "seenstore.h"
#include "tnperrors.h"

#include <QSet>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>
#include <utility>

BoxSource::BoxSource(const QString &key, const QString &host, DeviceIdentity *identity,
                     QObject *parent)
    : RecordingSource(parent)
    , m_key(key)
    , m_host(host)
    , m_identity(identity)
{
    m_pingTimer.setInterval(m_timing.pingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &BoxSource::ping);
    connect(&m_listWatcher, &QFutureWatcher<Result>::finished, this, &BoxSource::onWatcherFinished);
    connect(&m_pingWatcher, &QFutureWatcher<BoxPingResult>::finished, this,
            &BoxSource::onPingFinished);
    connect(&m_opWatcher, &QFutureWatcher<OpResult>::finished, this, &BoxSource::onOpFinished);
}

BoxSource::~BoxSource()
{
    m_pingTimer.stop();
    // A delete or restore changes the device and is seen through. A list or ping owns its data
    // and only reads; its late answer is dropped, so a device that stopped answering holds
    // nobody for its time-out.
    m_listWatcher.disconnect(this);
    m_pingWatcher.disconnect(this);
    m_opWatcher.waitForFinished();
}

QString BoxSource::id() const
{
    return QStringLiteral("box:") + m_key;
}

QString BoxSource::displayName() const
{
    if (!m_alias.isEmpty())
        return m_alias;
    if (!m_name.isEmpty())
        return m_name;
    return m_host;
}

RecordingSource::Kind BoxSource::kind() const
{
    return Kind::Box;
}

void BoxSource::setHost(const QString &host)
{
    if (host == m_host)
        return;
    m_host = host;
    m_pingFailures = 0;
    emit hostChanged();
    if (m_alias.isEmpty() && m_name.isEmpty())
        emit displayNameChanged();
    emit configChanged();
}

void BoxSource::setDeviceId(const QString &deviceId)
{
    if (deviceId == m_deviceId)
        return;
    m_deviceId = deviceId;
    emit configChanged();
}

void BoxSource::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    if (m_alias.isEmpty())
        emit displayNameChanged();
    emit configChanged();
}

void BoxSource::setAlias(const QString &alias)
{
    if (alias == m_alias)
        return;
    m_alias = alias;
    emit displayNameChanged();
    emit configChanged();
}

void BoxSource::setNumTuners(int numTuners)
{
    if (numTuners == m_numTuners)
        return;
    m_numTuners = numTuners;
    emit numTunersChanged();
    emit configChanged();
}

void BoxSource::setTiming(const BoxTiming &timing)
{
    m_timing = timing;
    m_pingTimer.setInterval(timing.pingIntervalMs);
}

void BoxSource::setAddressRefused()
{
    m_addressRefused = true;
    setState(State::Offline);
}

QString BoxSource::refusedMessage() const
{
    return tr("The address stored for %1, “%2”, isn't a valid IPv4 address, so Ombrel doesn't "
              "contact it.")
            .arg(displayName(), m_host);
}

void BoxSource::startPolling()
{
    if (m_addressRefused)
        return;
    m_pingTimer.start();
    pingNow();
}

void BoxSource::pingNow()
{
    if (m_listStale)
        m_relistOnAnswer = true;
    ping();
}

void BoxSource::ping()
{
    if (m_addressRefused || m_pingOut) // until its outcome is taken in, not only until it returns
        return;
    const QString host = m_host;
    const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    const int timeoutMs = m_timing.pingTimeoutMs;
    m_pingOut = true;
    m_pingWatcher.setFuture(QtConcurrent::run([host, requesterId, timeoutMs] {
        return boxPingDevice(host, requesterId, timeoutMs);
    }));
}

void BoxSource::onPingFinished()
{
    m_pingOut = false;
    const BoxPingResult answer = m_pingWatcher.result();
    const bool ok = answer.answered;
    // A device put in at the same address answers every ping: only the id it answers with says
    // that the list on screen is no longer the one there.
    const bool other = ok && !m_deviceId.isEmpty() && !answer.deviceId.isEmpty()
            && answer.deviceId != m_deviceId;
    bool wasFailing = false;
    if (ok) {
        wasFailing = m_pingFailures >= 2;
        m_pingFailures = 0;
    } else {
        ++m_pingFailures;
    }
    if (isListing() || m_state == State::NotShared)
        return;
    if (other) {
        // Unconfirmed at once, so that nothing uses the old ids while the listing runs; listed
        // once per change of device, and again when asked for.
        const bool known = m_staleByOther;
        m_listStale = true;
        m_staleByOther = true;
        if (!known || m_relistOnAnswer)
            relist(known);
        return;
    }
    if (ok && m_staleByOther) {
        // The box's own device answers again: its list decides.
        if (answer.deviceId == m_deviceId)
            relist(false);
        else if (m_relistOnAnswer)
            relist(true);
        return;
    }
    if (ok && m_state == State::Offline) {
        setState(State::Ready);
    } else {
        if (m_pingFailures >= 2 && m_state != State::Offline)
            setState(State::Offline);
        if (!ok)
            return;
    }
    // After a failed listing the next answer lists again: an answer alone says nothing about
    // whose list is on screen, and deletes wait for a listing that succeeds.
    if (wasFailing || !m_listedOnce)
        relist(false);
    else if (m_listStale && m_relistOnAnswer)
        relist(true);
}

// A listing from the ping's answer. One that answers a failed listing is not retried again
// when it fails too, so a device that keeps failing is not listed at every ping.
void BoxSource::relist(bool onAnswer)
{
    m_relistOnAnswer = false;
    refresh();
    m_retryListing = onAnswer && isListing();
}

void BoxSource::refresh()
{
    if (m_addressRefused || isListing())
        return;
    if (m_opWatcher.isRunning()) {
        m_refreshAfterOp = true;
        return;
    }
    m_listedOnce = true;
    m_retryListing = false;
    setState(State::Loading);
    const QString host = m_host;
    const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    const int timeoutMs = m_timing.requestTimeoutMs;
    const QString name = displayName();
    m_listWatcher.setFuture(QtConcurrent::run([host, requesterId, timeoutMs, name] {
        return boxList(host, requesterId, timeoutMs, name);
    }));
}

void BoxSource::onWatcherFinished()
{
    Result result = m_listWatcher.result();
    const bool wasRetry = m_retryListing;
    m_retryListing = false;
    bool otherDevice = false;
    if (result.ok && !m_deviceId.isEmpty() && !result.deviceId.isEmpty()
        && result.deviceId != m_deviceId) {
        result.ok = false;
        result.error = tr("Another Orvane is at %1 now.").arg(m_host);
        otherDevice = true;
    }

    if (result.ok) {
        m_listStale = false;
        m_staleByOther = false;
        m_relistOnAnswer = false;
        m_recordings = std::move(result.recordings);
        m_instance = result.instance;
        m_lastError.clear();
        m_pingFailures = 0;
        if (m_deviceId.isEmpty() && !result.deviceId.isEmpty()) {
            m_deviceId = result.deviceId;
            emit configChanged();
        }

        QSet<QString> seen;
        const bool marks = m_seenStore && !m_deviceId.isEmpty();
        if (marks) {
            QStringList keys;
            keys.reserve(m_recordings.size());
            for (const RecordingInfo &r : std::as_const(m_recordings)) {
                if (!r.driveBasename.isEmpty())
                    keys.append(r.driveBasename);
            }
            seen = m_seenStore->sync(m_deviceId, keys);
        }
        m_eventCounts.clear();
        for (RecordingInfo &r : m_recordings) {
            r.isNew = marks && !r.driveBasename.isEmpty() && !seen.contains(r.driveBasename);
            if (r.eventId != 0)
                ++m_eventCounts[r.eventId];
        }
        setState(State::Ready);
        emit recordingsChanged();
        emit newCountChanged();
    } else {
        m_lastError = result.error;
        m_listStale = true;
        m_staleByOther = otherDevice;
        // Another device lists nothing of ours however often it is asked: only its leaving, or
        // a retry, lists again.
        m_relistOnAnswer = !wasRetry && !otherDevice;
        // A device that answers with a list that cannot be read is still there: it stays Ready
        // with the list it showed before.
        if (result.code == kTnpNotShared)
            setState(State::NotShared);
        else
            setState(result.readFailed ? State::Ready : State::Offline);
    }

    emit refreshFinished(result.ok, result.ok ? QString() : result.error);

    if (m_opWaitsForList) {
        m_opWaitsForList = false;
        if (m_op.listFirst && !result.ok) {
            // The ids were chosen from a list the device has still not confirmed.
            const Op op = std::exchange(m_op, Op());
            if (op.del)
                emit removeFinished({}, 0, staleMessage());
            else
                emit restoreFinished(staleMessage(), op.removed);
        } else {
            runOp();
        }
    }
}

int BoxSource::newCount(bool showAtsc3) const
{
    return int(std::count_if(m_recordings.cbegin(), m_recordings.cend(),
                             [showAtsc3](const RecordingInfo &r) {
                                 return r.isNew && (showAtsc3 || r.atscVersion != 3);
                             }));
}

bool BoxSource::isRecordingActive(const QString &basename) const
{
    if (basename.isEmpty())
        return false;
    for (const RecordingInfo &r : m_recordings) {
        if (r.driveBasename == basename)
            return r.isRecording;
    }
    return false;
}

uint BoxSource::playIdForBasename(const QString &basename) const
{
    if (basename.isEmpty())
        return 0;
    for (const RecordingInfo &r : m_recordings) {
        if (r.driveBasename == basename)
            return r.playId;
    }
    return 0;
}

void BoxSource::markSeen(const QList<uint> &playIds)
{
    QSet<uint> ids(playIds.cbegin(), playIds.cend());
    ids.remove(0); // a recording listed without a usable id has none to mark by
    QStringList basenames;
    for (int row = 0; row < m_recordings.size(); ++row) {
        RecordingInfo &r = m_recordings[row];
        if (!r.isNew || !ids.contains(r.playId))
            continue;
        r.isNew = false;
        basenames.append(r.driveBasename);
        emit recordingUpdated(row);
    }
    if (basenames.isEmpty())
        return;
    if (m_seenStore)
        m_seenStore->markSeen(m_deviceId, basenames);
    emit newCountChanged();
}

void BoxSource::updatePosition(uint playId, int position, bool played)
{
    // On a list the device did not confirm the id may name another recording now.
    if (playId == 0 || m_listStale)
        return;
    for (int row = 0; row < m_recordings.size(); ++row) {
        RecordingInfo &r = m_recordings[row];
        if (r.playId != playId)
            continue;
        const bool watched = isWatched(played, r.duration, position);
        if (r.position != position || r.watched != watched) {
            r.position = position;
            r.watched = watched;
            emit recordingUpdated(row);
        }
        return;
    }
}

QString BoxSource::busyMessage() const
{
    return tr("Still working on the last delete. Try again in a moment.");
}

QString BoxSource::unconfirmedMessage() const
{
    if (!m_listStale)
        return QString();
    if (m_staleByOther)
        return tr("Another Orvane is at %1 now.").arg(m_host);
    return tr("%1's recording list couldn't be checked. Try again in a moment.").arg(displayName());
}

QString BoxSource::staleMessage() const
{
    if (m_staleByOther)
        return tr("That recording is no longer on %1.").arg(displayName());
    return tr("%1's recording list couldn't be checked, so nothing was changed. Check that it is "
              "switched on and on this network, press Retry on its tab, then try again.")
            .arg(displayName());
}

QString BoxSource::changedMessage(bool del) const
{
    if (del)
        return tr("%1's recordings changed; look again and retry.").arg(displayName());
    return tr("%1's recordings changed, so this couldn't be undone from here. The recording is "
              "still in the box's Deleted list.")
            .arg(displayName());
}

void BoxSource::remove(const QList<uint> &playIds, const QFuture<void> &previous)
{
    if (m_addressRefused) {
        emit removeFinished({}, 0, refusedMessage());
        return;
    }
    if (isOpBusy()) {
        emit removeFinished({}, 0, busyMessage());
        return;
    }
    QSet<uint> wanted(playIds.cbegin(), playIds.cend());
    wanted.remove(0); // no id: such a row cannot be deleted by id
    Op op;
    op.del = true;
    op.previous = previous;
    op.chosenInstance = m_instance;
    // Each id goes out once, however many rows carry it.
    QSet<uint> skipped;
    for (const RecordingInfo &r : std::as_const(m_recordings)) {
        if (!wanted.contains(r.playId) || op.basenames.contains(r.playId)
            || skipped.contains(r.playId))
            continue;
        if (r.isRecording) {
            skipped.insert(r.playId);
            ++op.skipped;
        } else {
            op.playIds.append(r.playId);
            op.basenames.insert(r.playId, r.driveBasename);
        }
    }
    if (op.playIds.isEmpty()) {
        emit removeFinished({}, op.skipped,
                            op.skipped > 0
                                    ? tr("Stop the recording on the box first.")
                                    : tr("That recording is no longer on %1.").arg(displayName()));
        return;
    }
    // Rows read from a list the device did not confirm could name anything on it now: the box
    // lists first, and the ids go out only as that list names the chosen recordings.
    op.listFirst = m_listStale;
    queueOp(op);
}

void BoxSource::restore(const QList<RemovedRecording> &items)
{
    if (m_addressRefused) {
        emit restoreFinished(refusedMessage(), {});
        return;
    }
    if (isOpBusy()) {
        emit restoreFinished(busyMessage(), {});
        return;
    }
    Op op;
    op.del = false;
    op.removed = items;
    op.chosenInstance = m_instance;
    op.listFirst = m_listStale;
    op.shown = basenamesByPlayId(m_recordings);
    for (const RemovedRecording &item : items) {
        const uint id = item.recording.playId;
        if (id != 0 && !op.playIds.contains(id)) {
            op.playIds.append(id);
            op.basenames.insert(id, item.recording.driveBasename);
        }
    }
    queueOp(op);
}

void BoxSource::queueOp(const Op &op)
{
    m_op = op;
    if (op.listFirst)
        refresh();
    if (isListing())
        m_opWaitsForList = true;
    else
        runOp();
}

void BoxSource::runOp()
{
    BoxOpRequest request;
    request.host = m_host;
    request.deviceName = displayName();
    request.requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    request.playIds = m_op.playIds;
    request.del = m_op.del;
    request.instance = m_instance;
    request.previous = m_op.previous;
    request.deviceId = m_deviceId;
    request.basenames = m_op.basenames;
    request.timeoutMs = m_timing.requestTimeoutMs;
    request.shown = m_op.shown;
    // A listing in between brought a new generation, or confirmed a list that had not been: the
    // ids are checked against the list shown now.
    if (m_op.listFirst || m_instance != m_op.chosenInstance) {
        request.checkFirst = true;
        request.current = basenamesByPlayId(m_recordings);
    }
    m_opWatcher.setFuture(QtConcurrent::run([request] { return boxRunOp(request); }));
}

void BoxSource::onOpFinished()
{
    OpResult result = m_opWatcher.result();
    // The instance stays the one of the list on screen. A batch that met a newer generation
    // lists the box again when it ends, so that the next ids come from that generation's list.
    // So does one that found a recording gone from the device.
    if (result.relisted || result.notFound)
        m_refreshAfterOp = true;
    if (result.gone)
        result.error = tr("That recording is no longer on %1.").arg(displayName());

    const Op op = m_op;
    m_op = Op();
    if (result.changed) {
        qInfo().noquote() << "BoxSource:" << m_host << (op.del ? "delete" : "restore")
                          << "stopped: the chosen recordings are not listed as they were chosen";
        result.error = changedMessage(op.del);
    }
    const QSet<uint> done(result.doneIds.cbegin(), result.doneIds.cend());
    if (op.del) {
        // Checked against another list than the one on screen, the rows are found by basename.
        const QList<RemovedRecording> removed = applyRemoved(
                result.doneIds, result.checked ? result.doneBasenames : QStringList());
        // Rows that shared an id: the device took one recording under it, and only a listing
        // tells which rows are left.
        if (removed.size() > done.size())
            m_refreshAfterOp = true;
        emit removeFinished(removed, op.skipped, result.error);
    } else {
        QHash<uint, QString> listed = basenamesByPlayId(m_recordings);
        QSet<QString> shownBasenames;
        if (result.checked) {
            for (const RecordingInfo &r : std::as_const(m_recordings))
                shownBasenames.insert(r.driveBasename);
        }
        QList<RemovedRecording> restored;
        QList<RemovedRecording> retry;
        for (const RemovedRecording &item : op.removed) {
            const RecordingInfo &r = item.recording;
            if (!done.contains(r.playId)) {
                if (result.mayPass)
                    retry.append(item);
                continue;
            }
            // A row the list already shows again (one of several that shared an id, or one the
            // device listed again under a new id) is not put in twice.
            const auto it = listed.constFind(r.playId);
            if (it != listed.constEnd() && it.value() == r.driveBasename)
                continue;
            if (result.checked && !r.driveBasename.isEmpty()
                && shownBasenames.contains(r.driveBasename))
                continue;
            restored.append(item);
        }
        applyRestored(restored);
        emit restoreFinished(result.error, retry);
    }

    if (m_refreshAfterOp) {
        m_refreshAfterOp = false;
        refresh();
    }
}

// The batch is taken out of the list in one pass and then announced row by row, last row first,
// each with the index it had before the batch; removing and inserting row by row would move the
// rest of a large list once per recording.
QList<RemovedRecording> BoxSource::applyRemoved(const QList<uint> &doneIds,
                                                const QStringList &byBasename)
{
    const QSet<uint> doneSet(doneIds.cbegin(), doneIds.cend());
    QSet<QString> doneNames(byBasename.cbegin(), byBasename.cend());
    doneNames.remove(QString());
    const auto isDone = [&](const RecordingInfo &r) {
        return byBasename.isEmpty()
                ? doneSet.contains(r.playId)
                : !r.driveBasename.isEmpty() && doneNames.contains(r.driveBasename);
    };
    QList<RemovedRecording> removed;
    bool newGone = false;
    qsizetype kept = 0;
    for (qsizetype row = 0; row < m_recordings.size(); ++row) {
        RecordingInfo &r = m_recordings[row];
        if (!isDone(r)) {
            if (kept != row)
                m_recordings[kept] = std::move(r);
            ++kept;
            continue;
        }
        newGone = newGone || r.isNew;
        if (r.eventId != 0) {
            auto it = m_eventCounts.find(r.eventId);
            if (it != m_eventCounts.end() && --it.value() < 1)
                m_eventCounts.erase(it);
        }
        removed.append(RemovedRecording{int(row), std::move(r), QString()});
    }
    m_recordings.erase(m_recordings.begin() + kept, m_recordings.end());
    for (auto it = removed.crbegin(); it != removed.crend(); ++it)
        emit recordingRemoved(it->row);
    if (newGone)
        emit newCountChanged();
    return removed;
}

void BoxSource::applyRestored(const QList<RemovedRecording> &items)
{
    // Each item's row, as inserting them one after the other in item order gives it.
    QList<int> rows;
    rows.reserve(items.size());
    bool ascending = true;
    int size = int(m_recordings.size());
    for (const RemovedRecording &item : items) {
        const int row = std::clamp(item.row, 0, size++);
        ascending = ascending && (rows.isEmpty() || row > rows.last());
        rows.append(row);
    }
    QStringList seen;
    bool newBack = false;
    for (const RemovedRecording &item : items) {
        const RecordingInfo &r = item.recording;
        if (r.eventId != 0)
            ++m_eventCounts[r.eventId];
        if (r.isNew)
            newBack = true;
        else if (!r.driveBasename.isEmpty())
            seen.append(r.driveBasename);
    }
    if (ascending) {
        // Later items land after earlier ones, so each ends at its own row: merge once.
        QList<RecordingInfo> merged;
        merged.reserve(size);
        qsizetype old = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            while (merged.size() < rows.at(i))
                merged.append(std::move(m_recordings[old++]));
            merged.append(items.at(i).recording);
        }
        while (old < m_recordings.size())
            merged.append(std::move(m_recordings[old++]));
        m_recordings = std::move(merged);
        for (int row : std::as_const(rows))
            emit recordingInserted(row);
    } else {
        for (qsizetype i = 0; i < items.size(); ++i) {
            m_recordings.insert(rows.at(i), items.at(i).recording);
            emit recordingInserted(rows.at(i));
        }
    }

    if (m_seenStore && !m_deviceId.isEmpty() && !seen.isEmpty())
        m_seenStore->markSeen(m_deviceId, seen);
    if (newBack)
        emit newCountChanged();
}
