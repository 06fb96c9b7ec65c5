/*
 * Keeps a copy of the local source's recordings and offers it by role to views and as maps to QML.
 * Requests such as a new root or a refresh go to the source; rows change here when the source's
 * signals arrive. The row handlers replay one change at a time on the copy, so they depend on
 * signals coming in the source's order, with the source's list already updated for inserts and
 * updates.
 */
#include "librarymodel.h"

#include "localsource.h"

#include <QDebug>
#include <QDir>

namespace {

// Gives views an empty value instead of a null date. localRecordingMap() doesn't use this and
// passes dates on as they are.
QVariant dateOrEmpty(const QDateTime &dateTime)
{
    return dateTime.isNull() ? QVariant() : QVariant(dateTime);
}

} // namespace

LocalRecordingMap localRecordingMap(const RecordingInfo &info)
{
    return QVariantMap{
            {QStringLiteral("name"), info.name},
            {QStringLiteral("title"), info.title},
            {QStringLiteral("seasonEpisode"), info.seasonEpisode},
            {QStringLiteral("channel"), info.channel},
            {QStringLiteral("description"), info.description},
            {QStringLiteral("masterUrl"), info.masterUrl},
            {QStringLiteral("path"), info.path},
            {QStringLiteral("hasPlaylist"), info.hasPlaylist},
            {QStringLiteral("duration"), info.duration},
            {QStringLiteral("recordedAt"), info.recordedAt},
            {QStringLiteral("airDate"), info.airDate},
            {QStringLiteral("isSeries"), info.isSeries},
            {QStringLiteral("posterUrl"), info.posterUrl},
            {QStringLiteral("atscVersion"), info.atscVersion},
    };
}

// Starts from what the source already holds, so a scan finished earlier is shown without waiting
// for a signal.
LibraryModel::LibraryModel(LocalSource *source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
    , m_rows(source->recordings())
    , m_unreadable(source->unreadableFolders())
    , m_folderMissing(source->state() == RecordingSource::State::Offline)
{
    connect(source, &RecordingSource::recordingsChanged, this, &LibraryModel::onRecordingsChanged);
    connect(source, &RecordingSource::recordingInserted, this, &LibraryModel::onRecordingInserted);
    connect(source, &RecordingSource::recordingRemoved, this, &LibraryModel::onRecordingRemoved);
    connect(source, &RecordingSource::recordingUpdated, this, &LibraryModel::onRecordingUpdated);
}

int LibraryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Reads come from the copy, so an index stays consistent with the rows last announced even if the
// source's list has moved on.
QVariant LibraryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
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
    case DescriptionRole:
        return r.description;
    case MasterUrlRole:
        return r.masterUrl;
    case PathRole:
        return r.path;
    case HasPlaylistRole:
        return r.hasPlaylist;
    case AtscVersionRole:
        return r.atscVersion;
    case RecordedAtRole:
        return dateOrEmpty(r.recordedAt);
    case DurationRole:
        return r.duration;
    case PosterUrlRole:
        return r.posterUrl;
    case AirDateRole:
        return dateOrEmpty(r.airDate);
    case IsSeriesRole:
        return r.isSeries;
    case SeriesIdRole:
        return r.seriesId;
    case PositionRole:
        return r.position;
    case WatchedRole:
        return r.watched;
    case SeasonRole:
        return r.season;
    case EpisodeRole:
        return r.episode;
    case DeviceIdRole:
        return r.deviceId;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> LibraryModel::roleNames() const
{
    // Names are a contract as well as the numbers: EpisodeModel finds its date role by the name
    // "recordedAt", and without that name it treats its items as undated.
    return {
            {NameRole, "name"},
            {TitleRole, "title"},
            {SeasonEpisodeRole, "seasonEpisode"},
            {ChannelRole, "channel"},
            {DescriptionRole, "description"},
            {MasterUrlRole, "masterUrl"},
            {PathRole, "path"},
            {HasPlaylistRole, "hasPlaylist"},
            {AtscVersionRole, "atscVersion"},
            {RecordedAtRole, "recordedAt"},
            {DurationRole, "duration"},
            {PosterUrlRole, "posterUrl"},
            {AirDateRole, "airDate"},
            {IsSeriesRole, "isSeries"},
            {SeriesIdRole, "seriesId"},
            {PositionRole, "position"},
            {WatchedRole, "watched"},
            {SeasonRole, "season"},
            {EpisodeRole, "episode"},
            {DeviceIdRole, "deviceId"},
    };
}

QUrl LibraryModel::libraryRoot() const
{
    return m_source->root();
}

// Touches no rows itself; they follow through the source's signals. An equal URL is ignored, so
// setting the same root again doesn't act as a refresh.
void LibraryModel::setLibraryRoot(const QUrl &url)
{
    if (url == m_source->root())
        return;
    m_source->setRoot(url);
    emit libraryRootChanged();
}

void LibraryModel::refresh()
{
    m_source->refresh();
}

QVariantMap LibraryModel::recordingForPath(const QString &path) const
{
    // Both sides are cleaned, so "/lib/a/" finds a recording stored as "/lib//a".
    const QString wanted = QDir::cleanPath(path);
    for (const RecordingInfo &r : m_rows) {
        if (QDir::cleanPath(r.path) == wanted)
            return localRecordingMap(r);
    }
    return {};
}

QVariantMap LibraryModel::recordingForUrl(const QUrl &url) const
{
    for (const RecordingInfo &r : m_rows) {
        // URLs are compared as they stand, without the cleaning that paths get.
        if (r.masterUrl == url)
            return localRecordingMap(r);
    }
    return {};
}

void LibraryModel::markPlaylistGenerated(const QString &path)
{
    // The row isn't changed here: a new playlist state becomes visible through
    // onRecordingUpdated(), which announces HasPlaylistRole.
    if (!m_source->markPlaylistGenerated(path))
        qWarning().noquote() << "LibraryModel::markPlaylistGenerated: no row matches" << path;
}

// Replaces the whole copy, which invalidates views' indexes; single-row changes take the narrower
// handlers below.
void LibraryModel::onRecordingsChanged()
{
    beginResetModel();
    m_rows = m_source->recordings();
    endResetModel();
    emit countChanged();
    const QStringList unreadable = m_source->unreadableFolders();
    const bool missing = m_source->state() == RecordingSource::State::Offline;
    // Both values are stored before the one signal they share, so a listener reading either
    // property gets the new report. A scan with the same outcome emits nothing.
    if (unreadable != m_unreadable || missing != m_folderMissing) {
        m_unreadable = unreadable;
        m_folderMissing = missing;
        emit scanReportChanged();
    }
    qDebug().noquote() << "LibraryModel::refresh() loaded" << m_rows.size() << "records from"
                       << m_source->root().toLocalFile();
}

void LibraryModel::onRecordingUpdated(int row)
{
    // The row must exist in the copy and in the source's list, as the two can differ in length
    // between signals.
    if (row < 0 || row >= m_rows.size() || row >= m_source->recordings().size())
        return;
    m_rows[row] = m_source->recordings().at(row);
    const QModelIndex changed = index(row, 0);
    // The whole record is copied, but views are told of these three roles alone; a further field
    // that can change by this route has to be added here.
    emit dataChanged(changed, changed, {HasPlaylistRole, PositionRole, WatchedRole});
}

void LibraryModel::onRecordingRemoved(int row)
{
    // The number is checked against the copy only, since the source may already have dropped the
    // row.
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void LibraryModel::onRecordingInserted(int row)
{
    // A row equal to the current size appends: with 5 rows here, row 5 is accepted if the source
    // already holds at least 6.
    if (row < 0 || row > m_rows.size() || row >= m_source->recordings().size())
        return;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, m_source->recordings().at(row));
    endInsertRows();
    emit countChanged();
}
