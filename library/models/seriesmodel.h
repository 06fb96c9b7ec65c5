#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class QSortFilterProxyModel;
class EpisodeModel;
class SeriesViewModel;

// One row of the series list: a series, or the recordings of one name that belong to no series.
struct SeriesGroup
{
    QString name;
    QString posterUrl;
    QDateTime latestAt;
    bool anyRecording = false;
    bool anyUnwatched = false;
    int newCount = 0;
    bool allOnComputer = false;
    QString key;
    QList<int> rows; // rows of the recording model, in the filter's row order
};

// Groups the rows of a recording filter (library or device tab) into series. The grouping key of a
// recording is computed over the filter's whole source model, hidden rows included; the series rows
// and their aggregates count only the rows that pass the filter. Roles of the recording model are
// found by name, so the same code serves every recording model. GUI thread only.
class SeriesModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QObject *seriesView READ seriesView CONSTANT)

public:
    enum Role {
        GroupKeyRole = 257,
        NameRole,
        EpisodeCountRole,
        IsSeriesRole,
        PosterUrlRole,
        LatestAtRole,
        AnyRecordingRole,
        AnyUnwatchedRole,
        NewCountRole,
        AllOnComputerRole,
    };

    explicit SeriesModel(QObject *parent = nullptr);
    ~SeriesModel() override;

    // Binds the model to a filter over a recording model, exactly once. The filter must have the
    // properties showAtsc3 and filterText with their change signals.
    void setSource(QSortFilterProxyModel *filter);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_series.size()); }
    QObject *seriesView() const;

    Q_INVOKABLE int indexOfKey(const QString &key) const;
    Q_INVOKABLE QObject *episodes(const QString &key);

    // For the series view.
    // Recomputes the row keys when the recording model changed since they were last computed.
    void ensureGroupKeys();
    // The group key of a recording-model row ("" for a row outside the key list); runs
    // ensureGroupKeys first.
    QString groupKeyOfRow(int recordingRow);
    // Aggregates the given recording-model rows into a group's name, poster, date and flags.
    SeriesGroup aggregateSeries(const QList<int> &rows) const;

signals:
    void countChanged();

private:
    void markKeysDirty();
    void onRecordingsChanged();
    void onRecordingsDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles);
    void scheduleRebuild();
    void runQueuedRebuild();
    void rebuild();
    void onFilterDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // Running state of one group's aggregation.
    struct Aggregate
    {
        bool first = true;
        bool posterSet = false;
        QDateTime posterAt;
    };
    void startAggregate(SeriesGroup &group, Aggregate &a) const;
    void addToAggregate(SeriesGroup &group, Aggregate &a, int row) const;
    void aggregateInto(SeriesGroup &group) const;
    QList<int> rowsOfKey(const QString &key) const;
    void syncEpisodes();
    QVariant recordingValue(int row, int role) const;

    QSortFilterProxyModel *m_filter = nullptr;
    QAbstractItemModel *m_recordings = nullptr;
    int m_nameRole = -1;
    int m_seriesIdRole = -1;
    int m_recordedAtRole = -1;
    int m_posterUrlRole = -1;
    int m_isRecordingRole = -1;
    int m_watchedRole = -1;
    int m_isNewRole = -1;
    int m_onComputerRole = -1;

    QList<SeriesGroup> m_series;
    QHash<QString, int> m_keyIndex;
    QVector<int> m_seriesOfRow; // recording-model row -> series row, -1 when not shown
    bool m_rebuildQueued = false;

    QVector<int> m_rowKeyIds; // recording-model row -> index into m_keyStrings
    QList<QString> m_keyStrings;
    bool m_keysDirty = true;

    QHash<QString, EpisodeModel *> m_episodes;
    SeriesViewModel *m_view = nullptr;
};
