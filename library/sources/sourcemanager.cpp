/*
 * Owns the library source and the list of boxes, and routes calls to them by source id, host or
 * device id. Boxes enter through loadBoxes() or addBox(), both by way of createBox(), which hands
 * each the shared seen store, timing and delete handling. probeBox() runs probeTask() on a pool
 * thread, and onProbeFinished() turns a good answer into a box. mergeDiscovery() updates boxes
 * already listed and adds none. The list is written back by save(), which does nothing until
 * saving is enabled.
 */
#include "sourcemanager.h"

#include "deviceaddress.h"
#include "deviceidentity.h"
#include "discovery.h"
#include "seenstore.h"
#include "tnperrors.h"

#include <QHostAddress>
#include <QSettings>
#include <QtConcurrent>

namespace {

const QString kBoxesArray = QStringLiteral("boxes");

// Runs on a pool thread and touches only its arguments and its own result. It goes in three steps,
// ping, list, name, and returns early with the fields filled so far; answered and ok tell the
// caller how far it got.
SourceManager::ProbeResult probeTask(const QString &ip, const QByteArray &requesterId,
                                     const BoxTiming &timing)
{
    SourceManager::ProbeResult result;
    // Set before any early return, because the failure messages name the address.
    result.ip = ip;
    // The second ping is sent only when the first fails, so one lost answer doesn't make the box
    // count as absent. A silent address costs up to two ping time-outs.
    result.answered = boxPing(ip, requesterId, timing.pingTimeoutMs)
            || boxPing(ip, requesterId, timing.pingTimeoutMs);
    if (!result.answered)
        return result;
    BoxListResult list = boxList(ip, requesterId, timing.requestTimeoutMs);
    result.ok = list.ok;
    result.error = list.error;
    result.code = list.code;
    result.instance = list.instance;
    result.deviceId = list.deviceId;
    result.recordings = std::move(list.recordings);
    if (!result.ok)
        return result;
    // Its name and tuners, from its answer to a DISCOVER sent to it alone; a box on another
    // network is never found by the sweeps that name the others.
    const QList<imgr::ImgrMsg> answers = tnpDiscover(
            requesterId, QCoreApplication::applicationName().toLatin1(),
            unsigned(timing.pingTimeoutMs), nullptr, QHostAddress(ip), DiscoverOptions{false, true});
    // Only an answer that gives the probed address as its own is used. Without one the probe still
    // succeeds, with an empty name and -1 tuners, which addBox() takes as not known.
    for (const imgr::ImgrMsg &answer : answers) {
        if (imgr::fieldToString(answer.ip) != ip)
            continue;
        result.name = imgr::fieldToString(answer.name);
        result.numTuners = answer.numTuners;
        break;
    }
    return result;
}

} // namespace

SourceManager::SourceManager(DeviceIdentity *identity, QObject *parent)
    : QObject(parent)
    , m_identity(identity)
    , m_deletes(&m_localSource)
{
    // Results of deletes and undos are passed on as this object's own signals, so listeners need
    // only the manager.
    connect(&m_deletes, &DeleteWithUndo::deleteFinished, this, &SourceManager::deleteFinished);
    connect(&m_deletes, &DeleteWithUndo::undoFinished, this, &SourceManager::undoFinished);
    connect(&m_probeWatcher, &QFutureWatcher<ProbeResult>::finished, this,
            &SourceManager::onProbeFinished);
    // The index follows a full change, a removal and an insertion of library rows. An update of a
    // single row doesn't rebuild it.
    connect(&m_localSource, &RecordingSource::recordingsChanged, this,
            &SourceManager::rebuildLocalIndex);
    connect(&m_localSource, &RecordingSource::recordingRemoved, this,
            &SourceManager::rebuildLocalIndex);
    connect(&m_localSource, &RecordingSource::recordingInserted, this,
            &SourceManager::rebuildLocalIndex);
}

SourceManager::~SourceManager()
{
    // A probe owns its data and only reads; its late answer is dropped.
    m_probeWatcher.disconnect(this);
    // The boxes go first, while the manager is still whole (each waits for its own tasks).
    const QList<BoxSource *> boxes = m_boxes;
    // The member list is emptied before the boxes are deleted, so a lookup made during their
    // destruction finds no half-destroyed box.
    m_boxes.clear();
    qDeleteAll(boxes);
}

// ---- start-up and the remembered boxes ----

void SourceManager::setSeenStore(SeenStore *store)
{
    // The store is kept for boxes created later and handed to those already there, so it may be
    // set before or after loadBoxes(). It isn't deleted here and must stay alive while boxes can
    // be removed, since removeBox() uses it.
    m_seenStore = store;
    for (BoxSource *box : std::as_const(m_boxes))
        box->setSeenStore(store);
}

void SourceManager::setBoxTiming(const BoxTiming &timing)
{
    m_timing = timing;
    for (BoxSource *box : std::as_const(m_boxes))
        box->setTiming(timing);
}

void SourceManager::startAll()
{
    // From here on createBox() starts polling itself, so a box added later needs no second call.
    m_started = true;
    for (BoxSource *box : std::as_const(m_boxes))
        box->startPolling();
}

QList<RecordingSource *> SourceManager::sources() const
{
    QList<RecordingSource *> list;
    list.reserve(m_boxes.size() + 1);
    // The library comes first, then the boxes in list order. The cast is needed because this
    // method is const while callers get sources they can change.
    list.append(const_cast<LocalSource *>(&m_localSource));
    for (BoxSource *box : m_boxes)
        list.append(box);
    return list;
}

// Makes a box, wires it up and appends it, so a new box is the last in the list; onProbeFinished()
// relies on that. It neither saves nor emits sourcesChanged(), which is left to the callers.
BoxSource *SourceManager::createBox(const QString &key, const QString &host, bool addressRefused)
{
    // A box in use under the key of one whose address was refused replaces it, and keeps the
    // name the user gave it.
    QString alias;
    if (!addressRefused) {
        // The refused box leaves both containers before boxRemoved() is emitted, so listeners no
        // longer find it in the list, yet the pointer stays valid until deleteLater() takes
        // effect. The loop must end after the erase, which invalidates the iterator.
        for (auto it = m_keptBoxes.begin(); it != m_keptBoxes.end(); ++it) {
            BoxSource *refused = it.key();
            if (refused->key() != key)
                continue;
            alias = refused->alias();
            m_keptBoxes.erase(it);
            m_boxes.removeOne(refused);
            emit boxRemoved(refused);
            refused->deleteLater();
            break;
        }
    }
    auto *box = new BoxSource(key, host, m_identity, this);
    box->setSeenStore(m_seenStore);
    box->setTiming(m_timing);
    box->setAlias(alias);
    if (addressRefused)
        box->setAddressRefused();
    // Connected after the alias is set, so carrying a name over doesn't itself trigger a save.
    connect(box, &BoxSource::configChanged, this, &SourceManager::save);
    m_deletes.follow(box);
    m_boxes.append(box);
    if (m_started)
        box->startPolling();
    return box;
}

void SourceManager::save()
{
    // Saving is off by default. While loadBoxes() fills the boxes in, a configChanged() would
    // otherwise write a half-read list over the stored one.
    if (!m_saveEnabled)
        return;
    QSettings settings;
    saveBoxes(settings);
    // QSettings writes lazily, so the status tells of a failed write only after sync().
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        emit saveFailed(settings.fileName());
}

void SourceManager::saveBoxes(QSettings &settings) const
{
    // Removing the array first clears leftovers: going from three boxes to two would otherwise
    // leave the third element's values in the file.
    settings.remove(kBoxesArray);
    settings.beginWriteArray(kBoxesArray, int(m_boxes.size()));
    for (int i = 0; i < m_boxes.size(); ++i) {
        BoxSource *box = m_boxes.at(i);
        settings.setArrayIndex(i);
        const auto kept = m_keptBoxes.constFind(box);
        // A box with a refused address is written from its stored values, including any this class
        // doesn't know. Only a changed alias is laid over them.
        if (kept != m_keptBoxes.cend()) {
            for (auto it = kept->cbegin(); it != kept->cend(); ++it)
                settings.setValue(it.key(), it.value());
            if (box->alias() != kept->value(QStringLiteral("alias")).toString())
                settings.setValue(QStringLiteral("alias"), box->alias());
            continue;
        }
        settings.setValue(QStringLiteral("key"), box->key());
        settings.setValue(QStringLiteral("deviceId"), box->deviceId());
        settings.setValue(QStringLiteral("name"), box->name());
        settings.setValue(QStringLiteral("alias"), box->alias());
        settings.setValue(QStringLiteral("ip"), box->host());
        settings.setValue(QStringLiteral("numTuners"), box->numTuners());
        settings.setValue(QStringLiteral("manual"), box->manual());
    }
    settings.endArray();
}

void SourceManager::loadBoxes(QSettings &settings)
{
    const int size = settings.beginReadArray(kBoxesArray);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const QString key = settings.value(QStringLiteral("key")).toString();
        const QString stored = settings.value(QStringLiteral("ip")).toString();
        // An element without a key or address can't be identified or reached, so it is skipped and
        // is absent from the next save.
        if (key.isEmpty() || stored.isEmpty())
            continue;
        // A remembered address that does not read as one host exactly is never contacted: the
        // box is listed for the user to fix or remove, and its element is kept as it was stored.
        // It has no device id, so that no other box or answer is ever matched to it.
        const QString ip = canonicalDeviceAddress(stored);
        if (ip.isEmpty()) {
            qWarning("SourceManager: remembered box %s has no usable address (\"%s\"); shown "
                     "for the user to fix, never contacted",
                     qUtf8Printable(key), qUtf8Printable(stored));
            // Copied while the array index still points at this element, as childKeys() and
            // value() read relative to it.
            QVariantMap element;
            const QStringList keys = settings.childKeys();
            for (const QString &name : keys)
                element.insert(name, settings.value(name));
            BoxSource *box = createBox(key, stored, true);
            box->setName(settings.value(QStringLiteral("name")).toString());
            box->setAlias(settings.value(QStringLiteral("alias")).toString());
            box->setNumTuners(settings.value(QStringLiteral("numTuners"), -1).toInt());
            box->setManual(settings.value(QStringLiteral("manual"), false).toBool());
            // Entered after the setters; saveBoxes() looks the box up here to write the stored
            // element instead of the box's own values.
            m_keptBoxes.insert(box, element);
            continue;
        }
        if (ip != stored)
            qInfo("SourceManager: remembered box %s: address \"%s\" taken as %s",
                  qUtf8Printable(key), qUtf8Printable(stored), qUtf8Printable(ip));
        // The canonical form becomes the host, because boxForHost() compares plain text and the
        // same address spelled differently would not match.
        BoxSource *box = createBox(key, ip);
        box->setDeviceId(settings.value(QStringLiteral("deviceId")).toString());
        box->setName(settings.value(QStringLiteral("name")).toString());
        box->setAlias(settings.value(QStringLiteral("alias")).toString());
        box->setNumTuners(settings.value(QStringLiteral("numTuners"), -1).toInt());
        box->setManual(settings.value(QStringLiteral("manual"), false).toBool());
    }
    settings.endArray();
    // Emitted once after the whole array, not per box.
    emit sourcesChanged();
}

// ---- lookups ----

BoxSource *SourceManager::boxForId(const QString &sourceId) const
{
    // The lookups walk the list and return the first match; null means no such box. The library
    // source isn't among them.
    for (BoxSource *box : m_boxes) {
        if (box->id() == sourceId)
            return box;
    }
    return nullptr;
}

BoxSource *SourceManager::boxForHost(const QString &host) const
{
    for (BoxSource *box : m_boxes) {
        if (box->host() == host)
            return box;
    }
    return nullptr;
}

BoxSource *SourceManager::boxForDeviceId(const QString &deviceId) const
{
    // Without this test an empty id would match the first box whose id isn't known yet.
    if (deviceId.isEmpty())
        return nullptr;
    for (BoxSource *box : m_boxes) {
        if (box->deviceId() == deviceId)
            return box;
    }
    return nullptr;
}

QString SourceManager::hostForId(const QString &sourceId) const
{
    const BoxSource *box = boxForId(sourceId);
    return box ? box->host() : QString();
}

QString SourceManager::idForHost(const QString &host) const
{
    const BoxSource *box = boxForHost(host);
    return box ? box->id() : QString();
}

QString SourceManager::nameForId(const QString &sourceId) const
{
    const BoxSource *box = boxForId(sourceId);
    return box ? box->displayName() : QString();
}

int SourceManager::numTunersForId(const QString &sourceId) const
{
    const BoxSource *box = boxForId(sourceId);
    // -1 stands both for an unknown source and, after loading without a stored value, for a count
    // not known.
    return box ? box->numTuners() : -1;
}

QString SourceManager::firstBoxId() const
{
    return m_boxes.isEmpty() ? QString() : m_boxes.first()->id();
}

// A matching device id settles it. An address counts only for a box without an id, so a different
// device now answering at a known box's address can still be added.
bool SourceManager::isAdded(const QString &deviceId, const QString &ip) const
{
    if (boxForDeviceId(deviceId))
        return true;
    const BoxSource *box = boxForHost(ip);
    return box && box->deviceId().isEmpty();
}

QString SourceManager::nameForDeviceId(const QString &deviceId) const
{
    // Dashes, outer spaces and letter case are ignored in the given id, so "12AB-34CD" finds a box
    // stored as "12ab34cd". The stored id is only case-folded.
    const QString wanted = QString(deviceId).remove(QLatin1Char('-')).trimmed().toCaseFolded();
    if (wanted.isEmpty())
        return QString();
    for (const BoxSource *box : m_boxes) {
        if (box->deviceId().toCaseFolded() == wanted)
            return box->displayName();
    }
    return QString();
}

// ---- adding, probing, renaming, removing ----

QString SourceManager::addBox(const QString &host, const QString &name, const QString &deviceId,
                              int numTuners)
{
    // The device id is tried first, so a known device at a new address keeps its box and just gets
    // the new host.
    BoxSource *box = boxForDeviceId(deviceId);
    if (!box) {
        box = boxForHost(host);
        // Two known and different ids at one address are two devices: the existing box is left
        // alone and a new one is made. If either id is unknown, the address decides.
        if (box && !deviceId.isEmpty() && !box->deviceId().isEmpty() && box->deviceId() != deviceId)
            box = nullptr;
    }
    bool created = false;
    if (!box) {
        // A device without an id gets a key from its address, "ip-" followed by the host. The key
        // stays as it is when setDeviceId() fills the id in later.
        box = createBox(deviceId.isEmpty() ? QStringLiteral("ip-") + host : deviceId, host);
        created = true;
    }
    box->setHost(host);
    // Empty or negative arguments mean not known and leave what the box already has.
    if (!deviceId.isEmpty())
        box->setDeviceId(deviceId);
    if (!name.isEmpty())
        box->setName(name);
    if (numTuners >= 0)
        box->setNumTuners(numTuners);
    if (created) {
        emit sourcesChanged();
        save();
    }
    return box->id();
}

bool SourceManager::isProbeAddress(const QString &ip) const
{
    // A host name or an IPv6 address gives false here, and probeBox() uses the same test before it
    // starts.
    return parseDeviceAddress(ip).protocol() == QAbstractSocket::IPv4Protocol;
}

void SourceManager::probeBox(const QString &ip)
{
    // One probe at a time: a second request is dropped without a signal while the first runs.
    if (m_probing)
        return;
    const QHostAddress address = parseDeviceAddress(ip);
    if (!isProbeAddress(ip)) {
        // A refused text is reported at once under the text as entered. An accepted one is
        // reported under its canonical form, which may be spelled differently.
        emit probeFinished(ip, false, tr("Enter an IPv4 address, like 192.168.1.50."), QString());
        return;
    }
    const QString canonical = address.toString();
    const QByteArray requesterId = m_identity ? m_identity->requesterId() : QByteArray();
    const BoxTiming timing = m_timing;
    m_probing = true;
    // Captured by value, so the worker never reads the manager and later changes to the timing
    // don't reach a running probe.
    m_probeWatcher.setFuture(QtConcurrent::run([canonical, requesterId, timing] {
        return probeTask(canonical, requesterId, timing);
    }));
    emit probingChanged();
}

void SourceManager::onProbeFinished()
{
    // The result is copied and the flag cleared before any signal goes out, so a slot on
    // probeFinished() may start the next probe.
    const ProbeResult result = m_probeWatcher.result();
    m_probing = false;
    emit probingChanged();
    if (!result.answered) {
        emit probeFinished(result.ip, false, tr("No Orvane answered at %1").arg(result.ip),
                           QString());
        return;
    }
    if (result.ok) {
        // A new box goes last (it may have taken the place of one whose address was refused).
        const BoxSource *lastBefore = m_boxes.isEmpty() ? nullptr : m_boxes.last();
        const QString id = addBox(result.ip, result.name, result.deviceId, result.numTuners);
        if (!m_boxes.isEmpty() && m_boxes.last() != lastBefore) {
            // addBox() has already saved the new box without this mark, hence the second save. A
            // box that was there before keeps its mark as it is.
            m_boxes.last()->setManual(true);
            save();
        }
        emit probeFinished(result.ip, true, QString(), id);
        return;
    }
    // A refusal to share gets its own wording; other failures pass on the error text of the list
    // request.
    const QString message = result.code == kTnpNotShared ? tr("That box isn't sharing its library")
                                                         : result.error;
    emit probeFinished(result.ip, false, message, QString());
}

void SourceManager::renameBox(const QString &sourceId, const QString &alias)
{
    if (BoxSource *box = boxForId(sourceId))
        box->setAlias(alias.trimmed());
}

void SourceManager::removeBox(const QString &sourceId)
{
    BoxSource *box = boxForId(sourceId);
    if (!box)
        return;
    // Taken out of the list before the signals and the save, so neither listeners nor the file see
    // it again. Deletion is deferred because the call may come from code still using the box.
    m_boxes.removeOne(box);
    m_keptBoxes.remove(box);
    // Forgetting the marks means that the device, if added again, is seeded afresh by its next
    // sync. An empty device id is ignored by the store.
    if (m_seenStore)
        m_seenStore->forget(box->deviceId());
    emit boxRemoved(box);
    emit sourcesChanged();
    save();
    box->deleteLater();
}

void SourceManager::retryBox(const QString &sourceId)
{
    if (BoxSource *box = boxForId(sourceId))
        box->pingNow();
}

void SourceManager::mergeDiscovery(const QList<imgr::ImgrMsg> &devices)
{
    for (const imgr::ImgrMsg &reply : devices) {
        const QString id = imgr::fieldToString(reply.deviceId);
        const QString ip = imgr::fieldToString(reply.ip);
        BoxSource *box = boxForDeviceId(id);
        // A reply with an unmatched id may belong to a box known only by address, which then takes
        // the id. If the box at that address already has another id, or there is none, the reply
        // is skipped.
        if (!box) {
            box = boxForHost(ip);
            if (!box || !box->deviceId().isEmpty())
                continue;
            box->setDeviceId(id);
        }
        // A device that moved is pinged at once at its new address instead of waiting for its next
        // poll.
        if (box->host() != ip) {
            box->setHost(ip);
            box->pingNow();
        }
        box->setName(imgr::fieldToString(reply.name));
        box->setNumTuners(reply.numTuners);
    }
}

// ---- deletes, carried out by DeleteWithUndo ----

void SourceManager::deleteRecordings(const QString &sourceId, const QVariantList &ids)
{
    // The library is tested first because boxForId() knows only the boxes.
    if (sourceId == m_localSource.id())
        m_deletes.deleteRecordings(&m_localSource, ids);
    else
        m_deletes.deleteRecordings(boxForId(sourceId), ids);
}

void SourceManager::undoDelete()
{
    m_deletes.undoDelete();
}

void SourceManager::deletePermanently(const QStringList &paths)
{
    m_deletes.deletePermanently(paths);
}

// ---- new marks, positions, local copies ----

void SourceManager::markSeen(const QString &host, const QVariantList &playIds)
{
    BoxSource *box = boxForHost(host);
    if (!box)
        return;
    QList<uint> ids;
    ids.reserve(playIds.size());
    // Play ids arrive as variants; one that can't be read as a number becomes 0.
    for (const QVariant &id : playIds)
        ids.append(id.toUInt());
    box->markSeen(ids);
}

void SourceManager::markSeenByBasename(const QString &host, const QString &basename)
{
    BoxSource *box = boxForHost(host);
    if (!box)
        return;
    const uint playId = box->playIdForBasename(basename);
    // 0 is taken as no recording of that name, and nothing is marked.
    if (playId != 0)
        box->markSeen({playId});
}

QString SourceManager::playRefusal(const QString &host) const
{
    const BoxSource *box = boxForHost(host);
    return box ? box->unconfirmedMessage() : QString();
}

void SourceManager::updatePosition(const QString &host, uint playId, int pos, bool played)
{
    if (BoxSource *box = boxForHost(host))
        box->updatePosition(playId, pos, played);
}

bool SourceManager::isRecordingActive(const QString &host, const QString &basename) const
{
    const BoxSource *box = boxForHost(host);
    return box && box->isRecordingActive(basename);
}

void SourceManager::rebuildLocalIndex()
{
    // The signal goes out only when rebuild() returns true, which spares listeners needless work.
    if (m_localCopies.rebuild(m_localSource.recordings()))
        emit localIndexChanged();
}

bool SourceManager::isOnComputer(const BoxSource *box, const RecordingInfo &recording) const
{
    // The answer depends on the recording alone, looked up in the index as rebuildLocalIndex()
    // last filled it.
    Q_UNUSED(box);
    return m_localCopies.isOnComputer(recording);
}

bool SourceManager::seemsOnComputer(const BoxSource *box, const RecordingInfo &recording) const
{
    Q_UNUSED(box);
    return m_localCopies.seemsOnComputer(recording);
}
