#pragma once

#include "recordinginfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class BoxSource;
class SourceManager;

// The recordings of the device shown in the device tab, as its box source last listed them. The
// model copies the box's list, follows its row signals and forwards its state; it owns no network
// activity. GUI thread only: the box's network work reaches it as signals on that thread.
class RemoteRecordingsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString host READ host NOTIFY hostChanged)
    Q_PROPERTY(int instance READ instance NOTIFY instanceChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    // The box's stored address is one the address rule refuses (it is Offline, never contacted).
    Q_PROPERTY(bool addressRefused READ addressRefused NOTIFY offlineChanged)
    // Offline because another device answers at the box's address.
    Q_PROPERTY(bool otherDevice READ otherDevice NOTIFY offlineChanged)

public:
    enum Role {
        NameRole = 257,
        TitleRole,
        SeasonEpisodeRole,
        ChannelRole,
        AtscVersionRole, // 261
        DescriptionRole,
        RecordedAtRole,
        DurationRole,
        PlayIdRole, // 265
        EntryIdRole,
        PositionRole, // 267
        ThumbNameRole,
        PosterUrlRole,
        DriveBasenameRole, // 270
        NumBytesRole,
        AirDateRole,
        IsSeriesRole,
        IsRecordingRole,
        IsEncryptedRole, // 275
        IsPartialRole,
        SeriesIdRole,
        WatchedRole, // 278
        SeasonRole,
        EpisodeRole,
        IsNewRole, // 281
        OnComputerRole,
        CopyOnComputerRole, // 283: a copy seems to be there under another folder name
    };

    RemoteRecordingsModel(SourceManager *manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    bool loading() const;
    QString host() const { return m_host; }
    int instance() const { return int(m_instance); }
    bool offline() const;
    bool addressRefused() const;
    bool otherDevice() const;

    Q_INVOKABLE void load(const QString &host);
    Q_INVOKABLE QVariantMap recordingAt(int row) const;
    Q_INVOKABLE QVariantMap recordingForPlayId(uint playId) const;

signals:
    void countChanged();
    void loadingChanged();
    void hostChanged();
    void instanceChanged();
    void offlineChanged();
    void loadFinished(bool ok, const QString &error);

private slots:
    void onSourceRefreshFinished(bool ok, const QString &error);
    void onSourceRecordingUpdated(int row);
    void onSourceRecordingRemoved(int row);
    void onSourceRecordingInserted(int row);
    void onLocalIndexChanged();

private:
    void onSourceStateChanged();
    void onBoxRemoved(BoxSource *box);
    void resync();
    void afterRowCountChange();
    void takeInstance();
    void announceLoading();
    bool isBound(QObject *sender) const;

    SourceManager *m_manager;
    QPointer<BoxSource> m_source;
    QPointer<BoxSource> m_bound;
    QList<RecordingInfo> m_rows;
    QString m_host;
    quint32 m_instance = 0;
    bool m_announcedLoading = false; // the value of loading at the last loadingChanged
    bool m_onComputerPending = false; // a re-announcement of onComputer is queued
};

// The map of one device recording keyed by role names, as QML reads it: "name", "title",
// "seasonEpisode", "channel", "atscVersion", "description", "recordedAt", "airDate", "isSeries",
// "duration", "playId", "entryId", "position", "thumbName", "posterUrl", "driveBasename",
// "numBytes", "isRecording", "isEncrypted", "isPartial". Empty: no such recording.
using BoxRecordingMap = QVariantMap;
