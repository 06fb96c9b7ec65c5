/*
 * Shows the recordings of one device as a list, copied from its box. load() picks the box as
 * m_source, shows what it already holds and starts a refresh; a successful finish copies the list
 * again. m_bound is the box that m_rows was taken from, so row signals are checked against it,
 * while state and refresh signals are checked against m_source. Whether a recording is on the
 * computer is asked of the manager at read time, so those roles have to be announced whenever the
 * answer may change.
 */
#include "remoterecordingsmodel.h"

#include "boxsource.h"
#include "sourcemanager.h"

namespace {

// Views get an empty value rather than an invalid date.
QVariant dateValue(const QDateTime &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The roles that make up a BoxRecordingMap, in its key order.
constexpr int kMapRoles[] = {
        RemoteRecordingsModel::NameRole,          RemoteRecordingsModel::TitleRole,
        RemoteRecordingsModel::SeasonEpisodeRole, RemoteRecordingsModel::ChannelRole,
        RemoteRecordingsModel::AtscVersionRole,   RemoteRecordingsModel::DescriptionRole,
        RemoteRecordingsModel::RecordedAtRole,    RemoteRecordingsModel::AirDateRole,
        RemoteRecordingsModel::IsSeriesRole,      RemoteRecordingsModel::DurationRole,
        RemoteRecordingsModel::PlayIdRole,        RemoteRecordingsModel::EntryIdRole,
        RemoteRecordingsModel::PositionRole,      RemoteRecordingsModel::ThumbNameRole,
        RemoteRecordingsModel::PosterUrlRole,     RemoteRecordingsModel::DriveBasenameRole,
        RemoteRecordingsModel::NumBytesRole,      RemoteRecordingsModel::IsRecordingRole,
        RemoteRecordingsModel::IsEncryptedRole,   RemoteRecordingsModel::IsPartialRole,
};

} // namespace

RemoteRecordingsModel::RemoteRecordingsModel(SourceManager *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
{
    // A null manager is allowed: load() then finds no box and the two computer roles read false.
    if (m_manager) {
        connect(m_manager, &SourceManager::boxRemoved, this, &RemoteRecordingsModel::onBoxRemoved);
        connect(m_manager, &SourceManager::localIndexChanged, this,
                &RemoteRecordingsModel::onLocalIndexChanged);
    }
}

int RemoteRecordingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RemoteRecordingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0
        || index.row() >= m_rows.size())
        return {};
    const RecordingInfo &r = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return r.name;
    case TitleRole:
        return r.title;
    case SeasonEpisodeRole:
        return r.seasonEpisode;
    case ChannelRole:
        return r.channel;
    case AtscVersionRole:
        return r.atscVersion;
    case DescriptionRole:
        return r.description;
    case RecordedAtRole:
        return dateValue(r.recordedAt);
    case DurationRole:
        return r.duration;
    case PlayIdRole:
        return uint(r.playId);
    case EntryIdRole:
        return uint(r.entryId);
    case PositionRole:
        return r.position;
    case ThumbNameRole:
        return r.thumbName;
    case PosterUrlRole:
        return r.posterUrl.toString();
    case DriveBasenameRole:
        return r.driveBasename;
    case NumBytesRole:
        return r.numBytes;
    case AirDateRole:
        return dateValue(r.airDate);
    case IsSeriesRole:
        return r.isSeries;
    case IsRecordingRole:
        return r.isRecording;
    case IsEncryptedRole:
        return r.isEncrypted;
    case IsPartialRole:
        return r.isPartial;
    case SeriesIdRole:
        return r.seriesId;
    case WatchedRole:
        return r.watched;
    case SeasonRole:
        return r.season;
    case EpisodeRole:
        return r.episode;
    case IsNewRole:
        return r.isNew;
    case OnComputerRole:
        // Computed per read from the bound box and the row; nothing is cached, so
        // onLocalIndexChanged() must tell views to ask again.
        return bool(m_bound && m_manager && m_manager->isOnComputer(m_bound, r));
    case CopyOnComputerRole:
        return bool(m_bound && m_manager && m_manager->seemsOnComputer(m_bound, r));
    default:
        return {};
    }
}

QHash<int, QByteArray> RemoteRecordingsModel::roleNames() const
{
    // recordingAt() takes its map keys from these names, so renaming one also changes the maps.
    return {
            {NameRole, "name"},
            {TitleRole, "title"},
            {SeasonEpisodeRole, "seasonEpisode"},
            {ChannelRole, "channel"},
            {AtscVersionRole, "atscVersion"},
            {DescriptionRole, "description"},
            {RecordedAtRole, "recordedAt"},
            {DurationRole, "duration"},
            {PlayIdRole, "playId"},
            {EntryIdRole, "entryId"},
            {PositionRole, "position"},
            {ThumbNameRole, "thumbName"},
            {PosterUrlRole, "posterUrl"},
            {DriveBasenameRole, "driveBasename"},
            {NumBytesRole, "numBytes"},
            {AirDateRole, "airDate"},
            {IsSeriesRole, "isSeries"},
            {IsRecordingRole, "isRecording"},
            {IsEncryptedRole, "isEncrypted"},
            {IsPartialRole, "isPartial"},
            {SeriesIdRole, "seriesId"},
            {WatchedRole, "watched"},
            {SeasonRole, "season"},
            {EpisodeRole, "episode"},
            {IsNewRole, "isNew"},
            {OnComputerRole, "onComputer"},
            {CopyOnComputerRole, "copyOnComputer"},
    };
}

bool RemoteRecordingsModel::loading() const
{
    // A box marks itself Loading just before its listing task starts, so the state covers the
    // moment at which it announces the start.
    return m_source
            && (m_source->isListing() || m_source->state() == RecordingSource::State::Loading);
}

bool RemoteRecordingsModel::offline() const
{
    return m_source && m_source->state() == RecordingSource::State::Offline;
}

bool RemoteRecordingsModel::addressRefused() const
{
    return m_source && m_source->isAddressRefused();
}

// Counts only while the box is offline; in other states the box's own flag is masked.
bool RemoteRecordingsModel::otherDevice() const
{
    return offline() && m_source->isOtherDevice();
}

// An unknown host changes nothing, so the device shown before stays. For a known one the order
// matters: rows first, then connections, then the refresh.
void RemoteRecordingsModel::load(const QString &host)
{
    BoxSource *box = m_manager ? m_manager->boxForHost(host) : nullptr;
    if (!box)
        return;
    if (host != m_host) {
        m_host = host;
        emit hostChanged();
    }
    // Other signals of the previous box stay connected; their slots compare the sender and ignore
    // a box that is no longer current.
    if (m_source && m_source != box)
        disconnect(m_source, &RecordingSource::stateChanged, this,
                   &RemoteRecordingsModel::onSourceStateChanged);
    m_source = box;
    // On a switch the new box's present list replaces the old rows at once. Loading the same box
    // again keeps the rows until the refresh finishes.
    if (m_bound != m_source)
        resync();

    // Connected before refresh(), so signals sent during that call aren't missed. Repeated loads
    // of one box would otherwise connect it again and run the slots several times per signal,
    // hence the unique connections.
    connect(box, &RecordingSource::refreshFinished, this,
            &RemoteRecordingsModel::onSourceRefreshFinished, Qt::UniqueConnection);
    connect(box, &RecordingSource::recordingUpdated, this,
            &RemoteRecordingsModel::onSourceRecordingUpdated, Qt::UniqueConnection);
    connect(box, &RecordingSource::recordingRemoved, this,
            &RemoteRecordingsModel::onSourceRecordingRemoved, Qt::UniqueConnection);
    connect(box, &RecordingSource::recordingInserted, this,
            &RemoteRecordingsModel::onSourceRecordingInserted, Qt::UniqueConnection);
    connect(box, &RecordingSource::stateChanged, this, &RemoteRecordingsModel::onSourceStateChanged,
            Qt::UniqueConnection);

    box->refresh();
    // Remembers the value about to be announced, so that announceLoading() doesn't repeat it for
    // the next state change.
    m_announcedLoading = loading();
    emit loadingChanged();
    emit offlineChanged();
}

QVariantMap RemoteRecordingsModel::recordingAt(int row) const
{
    BoxRecordingMap map;
    if (row < 0 || row >= m_rows.size())
        return map;
    const QModelIndex idx = index(row);
    const QHash<int, QByteArray> names = roleNames();
    // Values come through data(), so a map agrees with what views read, including empty values for
    // missing dates. A row out of range gives an empty map.
    for (int role : kMapRoles)
        map.insert(QString::fromLatin1(names.value(role)), data(idx, role));
    return map;
}

// Returns the first row with this id, or an empty map.
QVariantMap RemoteRecordingsModel::recordingForPlayId(uint playId) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).playId == playId)
            return recordingAt(row);
    }
    return {};
}

void RemoteRecordingsModel::resync()
{
    beginResetModel();
    // The box and its rows change together inside the reset, because data() passes both to the
    // manager.
    m_bound = m_source;
    m_rows = m_source ? m_source->recordings() : QList<RecordingInfo>();
    endResetModel();
    emit countChanged();
    takeInstance();
}

// Called after the rows are in place, so a listener to instanceChanged finds the matching list.
// Without a bound box the last value is kept.
void RemoteRecordingsModel::takeInstance()
{
    if (m_bound && m_bound->instance() != m_instance) {
        m_instance = m_bound->instance();
        emit instanceChanged();
    }
}

// Emits on a change only: if loading() is true and was already announced as true, nothing is sent.
void RemoteRecordingsModel::announceLoading()
{
    const bool now = loading();
    if (now != m_announcedLoading) {
        m_announcedLoading = now;
        emit loadingChanged();
    }
}

// Row numbers are meaningful only for the box the copy came from. A null sender, as in a direct
// call of a slot, is rejected too.
bool RemoteRecordingsModel::isBound(QObject *s) const
{
    return s && m_bound && s == m_bound.data();
}

void RemoteRecordingsModel::onSourceStateChanged()
{
    if (!m_source || sender() != m_source.data())
        return;
    emit offlineChanged();
    // A listing the box starts by itself (it answers pings again) shows here first.
    announceLoading();
}

void RemoteRecordingsModel::onSourceRefreshFinished(bool ok, const QString &error)
{
    if (!m_source || sender() != m_source.data())
        return;
    // After a failure the old rows stay. After a success they are replaced before loadFinished
    // goes out, so its listeners can look recordings up.
    if (ok)
        resync();
    emit loadFinished(ok, error);
    m_announcedLoading = loading();
    emit loadingChanged();
}

void RemoteRecordingsModel::onSourceRecordingInserted(int row)
{
    // row may equal the size, which appends, but the box must already hold the new recording at
    // that place.
    if (!isBound(sender()) || row < 0 || row > m_rows.size() || row >= m_bound->recordings().size())
        return;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, m_bound->recordings().at(row));
    endInsertRows();
    afterRowCountChange();
}

void RemoteRecordingsModel::onSourceRecordingRemoved(int row)
{
    if (!isBound(sender()) || row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    afterRowCountChange();
}

void RemoteRecordingsModel::afterRowCountChange()
{
    emit countChanged();
    takeInstance();
    // A row coming or going can change which event ids are unique in the list, so every row's
    // onComputer is announced again. A batch of row signals (a delete or an undo of a whole
    // series) shares one announcement at the end of the event-loop turn instead of one per row.
    if (m_onComputerPending)
        return;
    // Set before queuing and cleared before announcing, so a later change can queue again. Twelve
    // removals in one turn give twelve countChanged signals but one dataChanged. Passing this as
    // context drops the call if the model is destroyed first.
    m_onComputerPending = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                m_onComputerPending = false;
                onLocalIndexChanged();
            },
            Qt::QueuedConnection);
}

void RemoteRecordingsModel::onSourceRecordingUpdated(int row)
{
    if (!isBound(sender()) || row < 0 || row >= m_rows.size() || row >= m_bound->recordings().size())
        return;
    m_rows[row] = m_bound->recordings().at(row);
    // The whole record is replaced, but only these three roles are announced to views.
    emit dataChanged(index(row), index(row), {PositionRole, WatchedRole, IsNewRole});
}

void RemoteRecordingsModel::onLocalIndexChanged()
{
    // An empty list has no last row to name in the range.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1),
                         {OnComputerRole, CopyOnComputerRole});
}

void RemoteRecordingsModel::onBoxRemoved(BoxSource *box)
{
    // Matches the box being loaded as well as the one whose rows are shown; removal of any other
    // box is ignored.
    if (!box || (box != m_source.data() && box != m_bound.data()))
        return;
    disconnect(box, nullptr, this, nullptr);
    // Cleared before the signals below, so listeners that read loading() or offline() get false.
    m_source = nullptr;
    beginResetModel();
    m_bound = nullptr;
    m_rows.clear();
    endResetModel();
    emit countChanged();
    // Forgetting the host lets a later load() of the same one announce it again.
    m_host.clear();
    emit hostChanged();
    m_announcedLoading = false;
    emit loadingChanged();
    emit offlineChanged();
}
