/*
 * Presents the manager's sources as list rows, reading each value from the source object when data
 * is called instead of storing a copy. A change in the set of sources goes through rebuild, which
 * resets the model and renews the per-source connections; a change in one source goes through
 * updateRow, which reports just that row. Both end in bumpRevision. The source pointers are
 * borrowed from the manager.
 */
#include "sourcelistmodel.h"

#include "boxsource.h"
#include "sourcemanager.h"

SourceListModel::SourceListModel(SourceManager *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
{
    connect(manager, &SourceManager::sourcesChanged, this, &SourceListModel::rebuild);
    // The signal covers later changes only, so the sources already present are loaded here.
    rebuild();
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sources.size());
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_sources.size())
        return QVariant();
    const RecordingSource *source = m_sources.at(index.row());
    // The kind is what makes the static_cast valid. For a local source box stays null, and the
    // box-only roles give an empty host, -1 tuners and 0 new recordings.
    const auto *box = source->kind() == RecordingSource::Kind::Box
            ? static_cast<const BoxSource *>(source)
            : nullptr;
    switch (role) {
    case SourceIdRole:
        return source->id();
    case DisplayNameRole:
        return source->displayName();
    case KindRole:
        return box ? QStringLiteral("box") : QStringLiteral("local");
    case StateRole:
        return int(source->state());
    case HostRole:
        return box ? box->host() : QString();
    case OfflineRole:
        return source->state() == RecordingSource::State::Offline;
    case NumTunersRole:
        return box ? box->numTuners() : -1;
    case NewCountRole:
        return box ? box->newCount(m_showAtsc3) : 0;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> SourceListModel::roleNames() const
{
    return {
            {SourceIdRole, "sourceId"},   {DisplayNameRole, "displayName"},
            {KindRole, "kind"},           {StateRole, "state"},
            {HostRole, "host"},           {OfflineRole, "offline"},
            {NumTunersRole, "numTuners"}, {NewCountRole, "newCount"},
    };
}

void SourceListModel::rebuild()
{
    // A source that stays in the list would otherwise keep its old connections and report every
    // change twice, then three times after the next rebuild. The handles are needed because the
    // slots are lambdas, which cannot be disconnected by name.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();

    beginResetModel();
    // Swapped between the begin and end calls, so views drop their old indexes before the rows
    // change.
    m_sources = m_manager->sources();
    endResetModel();

    for (RecordingSource *source : std::as_const(m_sources)) {
        // Captures the source and not its row number; updateRow looks the row up when the signal
        // arrives.
        auto update = [this, source] { updateRow(source); };
        m_connections << connect(source, &RecordingSource::displayNameChanged, this, update)
                      << connect(source, &RecordingSource::stateChanged, this, update);
        if (source->kind() == RecordingSource::Kind::Box) {
            auto *box = static_cast<BoxSource *>(source);
            m_connections << connect(box, &BoxSource::hostChanged, this, update)
                          << connect(box, &BoxSource::numTunersChanged, this, update)
                          << connect(box, &BoxSource::newCountChanged, this, update);
        }
    }
    emit countChanged();
    bumpRevision();
}

void SourceListModel::updateRow(RecordingSource *source)
{
    const int row = int(m_sources.indexOf(source));
    if (row < 0)
        return;
    const QModelIndex i = index(row);
    // One handler serves all the signals, so it names every role that may have changed; offline,
    // for instance, follows from the state. The id and kind are left out, as no signal connected
    // here reports them.
    emit dataChanged(
            i, i, {DisplayNameRole, StateRole, HostRole, OfflineRole, NumTunersRole, NewCountRole});
    bumpRevision();
}

void SourceListModel::bumpRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void SourceListModel::setShowAtsc3(bool show)
{
    if (show == m_showAtsc3)
        return;
    m_showAtsc3 = show;
    // Only the new count depends on the switch. An empty list has no last row, and index(-1) would
    // be invalid.
    if (!m_sources.isEmpty())
        emit dataChanged(index(0), index(int(m_sources.size()) - 1), {NewCountRole});
    emit showAtsc3Changed();
}

QString SourceListModel::nameForHost(const QString &host) const
{
    for (const RecordingSource *source : m_sources) {
        if (source->kind() != RecordingSource::Kind::Box)
            continue;
        const auto *box = static_cast<const BoxSource *>(source);
        // The host must match exactly and the first box wins. If none matches, the host text
        // itself is returned, so the caller still has something to display.
        if (box->host() == host)
            return box->displayName();
    }
    return host;
}
