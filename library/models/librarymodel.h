#pragma once

#include "recordinginfo.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

class LocalSource;

// The recordings of the library folder, one row per recording of the local source in the library
// order. Keeps its own copy of the source's list and follows its row signals; never rescans by
// itself. Thread contract: GUI thread only.
class LibraryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QUrl libraryRoot READ libraryRoot WRITE setLibraryRoot NOTIFY libraryRootChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // What the last scan could not show: the folders whose metadata could not be read, and
    // whether the library folder itself is missing (a chosen folder that does not exist).
    Q_PROPERTY(QStringList unreadableFolders READ unreadableFolders NOTIFY scanReportChanged)
    Q_PROPERTY(bool folderMissing READ folderMissing NOTIFY scanReportChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1, // 257
        TitleRole,
        SeasonEpisodeRole,
        ChannelRole,
        DescriptionRole,
        MasterUrlRole,
        PathRole,
        HasPlaylistRole,
        AtscVersionRole, // 265
        RecordedAtRole,
        DurationRole,
        PosterUrlRole,
        AirDateRole,
        IsSeriesRole,
        SeriesIdRole,
        PositionRole, // 272
        WatchedRole,
        SeasonRole,
        EpisodeRole,
        DeviceIdRole, // 276
    };
    Q_ENUM(Role)

    explicit LibraryModel(LocalSource *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QUrl libraryRoot() const;
    void setLibraryRoot(const QUrl &url);
    int count() const { return int(m_rows.size()); }
    QStringList unreadableFolders() const { return m_unreadable; }
    bool folderMissing() const { return m_folderMissing; }

    Q_INVOKABLE void refresh();
    // The LocalRecordingMap of the first row whose cleaned path equals the cleaned argument.
    Q_INVOKABLE QVariantMap recordingForPath(const QString &path) const;
    // The LocalRecordingMap of the first row whose master playlist URL equals url.
    Q_INVOKABLE QVariantMap recordingForUrl(const QUrl &url) const;
    Q_INVOKABLE void markPlaylistGenerated(const QString &path);

signals:
    void libraryRootChanged();
    void countChanged();
    void scanReportChanged();

private slots:
    void onRecordingsChanged();
    void onRecordingUpdated(int row);
    void onRecordingRemoved(int row);
    void onRecordingInserted(int row);

private:
    LocalSource *m_source;
    QList<RecordingInfo> m_rows;
    QStringList m_unreadable;
    bool m_folderMissing = false;
};

// The map of one local recording keyed by role names, as QML reads it: "name", "title",
// "seasonEpisode", "channel", "description", "masterUrl", "path", "hasPlaylist", "duration",
// "recordedAt", "airDate", "isSeries", "posterUrl", "atscVersion". Null dates stay invalid
// QDateTime values. An empty map means the recording is not in the model.
using LocalRecordingMap = QVariantMap;
LocalRecordingMap localRecordingMap(const RecordingInfo &info);
