/*
 * Sorts the visible rows of a recording filter into groups and offers one row per group, newest
 * first. Source-model signals mark the row keys dirty and, like the filter's structural signals,
 * queue one regrouping, which recomputes the keys, walks the filter's rows, aggregates them and
 * then pushes the row lists into the episode models handed out so far. Plain value changes skip
 * the regrouping and only refresh the aggregates of the groups they touch. Groups store
 * source-model row numbers, so between a structural change and the queued regrouping they may be
 * stale, and code using them checks the queued flag first.
 */
#include "seriesmodel.h"

#include "episodemodel.h"
#include "modelroles.h"
#include "seriesviewmodel.h"

#include <QPair>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <numeric>

SeriesModel::SeriesModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

SeriesModel::~SeriesModel() = default;

void SeriesModel::setSource(QSortFilterProxyModel *filter)
{
    // Only the first non-null filter is taken; later calls do nothing. The source model is read
    // once here, so the filter must already have it.
    if (m_filter || !filter)
        return;
    m_filter = filter;
    m_recordings = filter->sourceModel();

    if (m_recordings) {
        // A role the recording model lacks is kept as a negative number, and the code below tests
        // for that before reading it.
        m_nameRole = roleIdForName(m_recordings, "name");
        m_seriesIdRole = roleIdForName(m_recordings, "seriesId");
        m_recordedAtRole = roleIdForName(m_recordings, "recordedAt");
        m_posterUrlRole = roleIdForName(m_recordings, "posterUrl");
        m_isRecordingRole = roleIdForName(m_recordings, "isRecording");
        m_watchedRole = roleIdForName(m_recordings, "watched");
        m_isNewRole = roleIdForName(m_recordings, "isNew");
        m_onComputerRole = roleIdForName(m_recordings, "onComputer");

        // The row keys cover every recording, also those the filter hides, and the groups keep
        // recording-model rows. So every structural change of the recording model regroups, even
        // one the filter does not pass on.
        QAbstractItemModel *r = m_recordings;
        // The filter connected to the recording model first, so it passes a change on before
        // onRecordingsChanged runs. Marking the keys dirty at the about-to signals makes a
        // groupKeyOfRow call in that gap recompute instead of using keys of the old rows.
        connect(r, &QAbstractItemModel::modelAboutToBeReset, this, &SeriesModel::markKeysDirty);
        connect(r, &QAbstractItemModel::rowsAboutToBeInserted, this, &SeriesModel::markKeysDirty);
        connect(r, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SeriesModel::markKeysDirty);
        connect(r, &QAbstractItemModel::rowsAboutToBeMoved, this, &SeriesModel::markKeysDirty);
        connect(r, &QAbstractItemModel::layoutAboutToBeChanged, this, &SeriesModel::markKeysDirty);
        connect(r, &QAbstractItemModel::modelReset, this, &SeriesModel::onRecordingsChanged);
        connect(r, &QAbstractItemModel::rowsInserted, this, &SeriesModel::onRecordingsChanged);
        connect(r, &QAbstractItemModel::rowsRemoved, this, &SeriesModel::onRecordingsChanged);
        connect(r, &QAbstractItemModel::rowsMoved, this, &SeriesModel::onRecordingsChanged);
        connect(r, &QAbstractItemModel::layoutChanged, this, &SeriesModel::onRecordingsChanged);
        connect(r, &QAbstractItemModel::dataChanged, this, &SeriesModel::onRecordingsDataChanged);
    }

    // A filter change alters which rows are shown, not their keys, so these signals queue a
    // regrouping without marking the keys dirty.
    connect(filter, &QAbstractItemModel::modelReset, this, &SeriesModel::scheduleRebuild);
    connect(filter, &QAbstractItemModel::rowsInserted, this, &SeriesModel::scheduleRebuild);
    connect(filter, &QAbstractItemModel::rowsRemoved, this, &SeriesModel::scheduleRebuild);
    connect(filter, &QAbstractItemModel::rowsMoved, this, &SeriesModel::scheduleRebuild);
    connect(filter, &QAbstractItemModel::layoutChanged, this, &SeriesModel::scheduleRebuild);
    connect(filter, &QAbstractItemModel::dataChanged, this, &SeriesModel::onFilterDataChanged);

    // Runs at once rather than queued, so the groups are already filled when the series view is
    // built on this model.
    rebuild();
    m_view = new SeriesViewModel(this, filter, this);
}

int SeriesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_series.size());
}

QVariant SeriesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0
        || index.row() >= m_series.size())
        return {};
    const SeriesGroup &g = m_series.at(index.row());
    switch (role) {
    case GroupKeyRole:
        return g.key;
    case NameRole:
        return g.name;
    case EpisodeCountRole:
        return int(g.rows.size());
    case IsSeriesRole:
        // The prefix comes from ensureGroupKeys: "s:" for a series id, "n:" for a normalised name.
        // A recording named "s:5" gets the key "n:s:5" and so cannot be taken for series 5.
        return g.key.startsWith(QLatin1String("s:"));
    case PosterUrlRole:
        return g.posterUrl;
    case LatestAtRole:
        return g.latestAt.isValid() ? QVariant(g.latestAt) : QVariant();
    case AnyRecordingRole:
        return g.anyRecording;
    case AnyUnwatchedRole:
        return g.anyUnwatched;
    case NewCountRole:
        return g.newCount;
    case AllOnComputerRole:
        return g.allOnComputer;
    default:
        return {};
    }
}

QHash<int, QByteArray> SeriesModel::roleNames() const
{
    return {
            {GroupKeyRole, "groupKey"},         {NameRole, "name"},
            {EpisodeCountRole, "episodeCount"}, {IsSeriesRole, "isSeries"},
            {PosterUrlRole, "posterUrl"},       {LatestAtRole, "latestAt"},
            {AnyRecordingRole, "anyRecording"}, {AnyUnwatchedRole, "anyUnwatched"},
            {NewCountRole, "newCount"},         {AllOnComputerRole, "allOnComputer"},
    };
}

// Null until setSource has run. The property is CONSTANT, so a QML binding that reads it earlier
// is not told of the later value.
QObject *SeriesModel::seriesView() const
{
    return m_view;
}

int SeriesModel::indexOfKey(const QString &key) const
{
    return m_keyIndex.value(key, -1);
}

// Returns the same episode model for a key each time. A key without a group gets an empty model,
// which syncEpisodes fills if such a group appears later. The parent given here also keeps the QML
// engine from taking ownership of the returned object.
QObject *SeriesModel::episodes(const QString &key)
{
    if (EpisodeModel *m = m_episodes.value(key))
        return m;
    auto *m = new EpisodeModel(m_filter, key, this);
    m_episodes.insert(key, m);
    // While a regrouping is queued the stored groups may name rows that moved; the queued
    // regrouping fills the new list.
    if (!m_rebuildQueued)
        m->sync(rowsOfKey(key));
    return m;
}

QList<int> SeriesModel::rowsOfKey(const QString &key) const
{
    const int i = m_keyIndex.value(key, -1);
    return i < 0 ? QList<int>() : m_series.at(i).rows;
}

// For a missing role the invalid variant converts to an empty string or 0, so a model without
// series ids is grouped by name alone.
QVariant SeriesModel::recordingValue(int row, int role) const
{
    if (role < 0)
        return {};
    return m_recordings->data(m_recordings->index(row, 0), role);
}

void SeriesModel::markKeysDirty()
{
    m_keysDirty = true;
}

// Sets the flag again although the about-to signal already did: a key request made during the
// change may have recomputed the keys and cleared it.
void SeriesModel::onRecordingsChanged()
{
    m_keysDirty = true;
    scheduleRebuild();
}

// An empty role list means, by Qt's convention, that any role may have changed, so it counts as a
// key change too.
void SeriesModel::onRecordingsDataChanged(const QModelIndex &, const QModelIndex &,
                                          const QList<int> &roles)
{
    // A changed name or series id can move recordings between groups, and through id adoption
    // other recordings of the same name with them.
    if (roles.isEmpty() || roles.contains(m_nameRole)
        || (m_seriesIdRole >= 0 && roles.contains(m_seriesIdRole)))
        onRecordingsChanged();
}

// Works in two passes, because a row without an id needs the ids of all rows of its name. Rows
// "News" with id 7, " news " with id 0 and "Film" with id 0 give the names "news" and "film". The
// first adopts 7, the second nothing, so the keys are "s:7", "s:7" and "n:film", stored as key ids
// 0, 0 and 1.
void SeriesModel::ensureGroupKeys()
{
    if (!m_keysDirty)
        return;
    m_keysDirty = false;
    const int n = m_recordings ? m_recordings->rowCount() : 0;

    QHash<QString, int> nameIds;
    nameIds.reserve(n);
    QList<QString> names;
    QVector<int> nameOfRow(n);
    QVector<qint64> idOfRow(n);
    QHash<QPair<int, qint64>, int> idCounts;
    // Recordings of one name mostly come one after the other: each run is normalised once.
    QString lastRaw;
    int lastNameId = -1;
    for (int row = 0; row < n; ++row) {
        const QString raw = recordingValue(row, m_nameRole).toString();
        // The test for a negative id makes the first row register its name even when that name is
        // empty and so equals the initial lastRaw.
        if (lastNameId < 0 || raw != lastRaw) {
            const QString norm = raw.trimmed().toCaseFolded();
            auto it = nameIds.constFind(norm);
            if (it == nameIds.constEnd()) {
                it = nameIds.insert(norm, int(names.size()));
                names.append(norm);
            }
            lastRaw = raw;
            lastNameId = it.value();
        }
        nameOfRow[row] = lastNameId;
        const qint64 id = recordingValue(row, m_seriesIdRole).toLongLong();
        idOfRow[row] = id;
        // Id 0 stands for no series and must not be counted, or it could win the vote below.
        if (id != 0)
            ++idCounts[qMakePair(lastNameId, id)];
    }

    // The adopted id of a name: the id most of its recordings carry, the smaller one on a tie.
    QVector<qint64> adopted(names.size(), 0);
    QVector<int> adoptedCount(names.size(), 0);
    for (auto it = idCounts.cbegin(); it != idCounts.cend(); ++it) {
        const int nameId = it.key().first;
        const qint64 id = it.key().second;
        const int c = it.value();
        // The tie rule makes the result independent of the hash's iteration order. If a name has
        // id 9 twice and id 4 twice, 4 is adopted whichever comes first.
        if (c > adoptedCount[nameId] || (c == adoptedCount[nameId] && id < adopted[nameId])) {
            adoptedCount[nameId] = c;
            adopted[nameId] = id;
        }
    }

    m_keyStrings.clear();
    m_rowKeyIds.resize(n);
    // Keyed by id alone, so recordings with different names but the same id share one group.
    QHash<qint64, int> seriesKeys;
    seriesKeys.reserve(idCounts.size());
    QVector<int> nameKeys(names.size(), -1);
    for (int row = 0; row < n; ++row) {
        qint64 id = idOfRow[row];
        // A row's own id wins; the adopted one only fills a gap.
        if (id == 0)
            id = adopted[nameOfRow[row]];
        int keyId;
        if (id != 0) {
            auto it = seriesKeys.constFind(id);
            if (it == seriesKeys.constEnd()) {
                it = seriesKeys.insert(id, int(m_keyStrings.size()));
                m_keyStrings.append(QStringLiteral("s:") + QString::number(id));
            }
            keyId = it.value();
        } else {
            int &k = nameKeys[nameOfRow[row]];
            if (k < 0) {
                k = int(m_keyStrings.size());
                m_keyStrings.append(QStringLiteral("n:") + names.at(nameOfRow[row]));
            }
            keyId = k;
        }
        m_rowKeyIds[row] = keyId;
    }
}

QString SeriesModel::groupKeyOfRow(int recordingRow)
{
    ensureGroupKeys();
    if (recordingRow < 0 || recordingRow >= m_rowKeyIds.size())
        return {};
    return m_keyStrings.at(m_rowKeyIds.at(recordingRow));
}

// Resets the derived fields but leaves key and rows alone. The other flags start false and are
// raised by a matching row, while allOnComputer starts true and is lowered by the first row that
// fails it. It therefore needs g.rows to hold a row already.
void SeriesModel::startAggregate(SeriesGroup &g, Aggregate &a) const
{
    g.name.clear();
    g.posterUrl.clear();
    g.latestAt = QDateTime();
    g.anyRecording = false;
    g.anyUnwatched = false;
    g.newCount = 0;
    g.allOnComputer = m_onComputerRole >= 0 && !g.rows.isEmpty();
    a = Aggregate();
}

void SeriesModel::addToAggregate(SeriesGroup &g, Aggregate &a, int row) const
{
    if (row < 0 || row >= m_recordings->rowCount())
        return;
    const QModelIndex idx = m_recordings->index(row, 0);
    const QDateTime d = m_recordedAtRole >= 0 ? idx.data(m_recordedAtRole).toDateTime() : QDateTime();
    const bool dv = d.isValid();
    // The name follows the latest dated row. The first row supplies it even without a date, and on
    // equal dates the earlier row stays, since the comparison is strict.
    if (a.first || (dv && (!g.latestAt.isValid() || d > g.latestAt))) {
        g.name = m_nameRole >= 0 ? idx.data(m_nameRole).toString() : QString();
        if (dv)
            g.latestAt = d;
        a.first = false;
    }
    if (m_posterUrlRole >= 0) {
        const QString p = idx.data(m_posterUrlRole).toString();
        // The poster is tracked apart from the name: it comes from the latest row that has one. If
        // the newest recording has no poster, an older one's is shown.
        if (!p.isEmpty() && (!a.posterSet || (dv && (!a.posterAt.isValid() || d > a.posterAt)))) {
            g.posterUrl = p;
            a.posterAt = d;
            a.posterSet = true;
        }
    }
    if (m_isRecordingRole >= 0 && idx.data(m_isRecordingRole).toBool())
        g.anyRecording = true;
    // Without a watched role every row counts as unwatched.
    if (m_watchedRole < 0 || !idx.data(m_watchedRole).toBool())
        g.anyUnwatched = true;
    if (m_isNewRole >= 0 && idx.data(m_isNewRole).toBool())
        ++g.newCount;
    // allOnComputer can only be true here if the role exists, so the role number is valid when it
    // is read.
    if (g.allOnComputer && !idx.data(m_onComputerRole).toBool())
        g.allOnComputer = false;
}

void SeriesModel::aggregateInto(SeriesGroup &g) const
{
    Aggregate a;
    startAggregate(g, a);
    for (int row : g.rows)
        addToAggregate(g, a, row);
}

// The returned group has no key. Without a recording model it carries the given rows and default
// values.
SeriesGroup SeriesModel::aggregateSeries(const QList<int> &rows) const
{
    SeriesGroup g;
    g.rows = rows;
    if (m_recordings)
        aggregateInto(g);
    return g;
}

// One change can raise several signals from both models. The flag folds them into a single
// regrouping, which runs from the event loop after both models have finished their updates.
void SeriesModel::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &SeriesModel::runQueuedRebuild, Qt::QueuedConnection);
}

void SeriesModel::runQueuedRebuild()
{
    if (m_rebuildQueued)
        rebuild();
}

void SeriesModel::rebuild()
{
    // Cleared first, so that a change signalled from here on queues a new regrouping.
    m_rebuildQueued = false;
    ensureGroupKeys();
    const int before = int(m_series.size());

    // One pass over the filter's rows groups and aggregates them, in the filter's order.
    QList<SeriesGroup> groups;
    QVector<Aggregate> aggregates;
    if (m_filter && m_recordings) {
        // Maps a key id to its position in groups, -1 until the key is first met. Filter rows with
        // key ids 0, 1, 0 give two groups, the first with two rows.
        QVector<int> groupOfKey(m_keyStrings.size(), -1);
        const int filterRows = m_filter->rowCount();
        for (int fr = 0; fr < filterRows; ++fr) {
            const int row = m_filter->mapToSource(m_filter->index(fr, 0)).row();
            if (row < 0 || row >= m_rowKeyIds.size())
                continue;
            const int keyId = m_rowKeyIds.at(row);
            int &slot = groupOfKey[keyId];
            if (slot < 0) {
                slot = int(groups.size());
                groups.append(SeriesGroup());
                groups.last().key = m_keyStrings.at(keyId);
                // The first row must be in the list before startAggregate, which reads an empty
                // list as not all on the computer.
                groups.last().rows.append(row);
                aggregates.append(Aggregate());
                startAggregate(groups.last(), aggregates.last());
            } else {
                groups[slot].rows.append(row);
            }
            addToAggregate(groups[slot], aggregates[slot], row);
        }
    }

    // Date-times compare without a conversion to UTC, which costs a time-zone lookup each.
    QVector<int> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    // Dated groups come before undated ones, newest first; equal or missing dates fall back to the
    // name, ignoring case. Full ties keep the order in which the filter first showed the groups.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QDateTime &da = groups.at(a).latestAt;
        const QDateTime &db = groups.at(b).latestAt;
        if (da.isValid() != db.isValid())
            return da.isValid();
        if (!da.isValid() || da == db)
            return QString::compare(groups.at(a).name, groups.at(b).name, Qt::CaseInsensitive) < 0;
        return da > db;
    });
    QList<SeriesGroup> sorted;
    sorted.reserve(groups.size());
    for (int i : order)
        sorted.append(std::move(groups[i]));

    bool sameKeys = sorted.size() == m_series.size();
    for (int i = 0; sameKeys && i < sorted.size(); ++i)
        sameKeys = sorted.at(i).key == m_series.at(i).key;
    // With the same keys in the same order only values changed, so dataChanged is enough and views
    // keep their scroll position and delegates, which a reset would discard.
    if (sameKeys) {
        m_series = std::move(sorted);
        if (!m_series.isEmpty())
            emit dataChanged(index(0), index(int(m_series.size()) - 1));
    } else {
        beginResetModel();
        m_series = std::move(sorted);
        endResetModel();
    }

    m_keyIndex.clear();
    m_keyIndex.reserve(m_series.size());
    // Also resizes the table to the current number of recordings. The grouping loop dropped rows
    // outside m_rowKeyIds, so the writes below stay in range.
    m_seriesOfRow.fill(-1, m_rowKeyIds.size());
    for (int i = 0; i < m_series.size(); ++i) {
        m_keyIndex.insert(m_series.at(i).key, i);
        for (int row : m_series.at(i).rows)
            m_seriesOfRow[row] = i;
    }
    if (int(m_series.size()) != before)
        emit countChanged();
    syncEpisodes();
}

// An episode model whose key no longer has a group is given an empty list and kept, so pointers
// already handed out stay valid.
void SeriesModel::syncEpisodes()
{
    for (auto it = m_episodes.cbegin(); it != m_episodes.cend(); ++it)
        it.value()->sync(rowsOfKey(it.key()));
}

void SeriesModel::onFilterDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // While a regrouping is queued the stored rows may no longer name the same recordings.
    if (m_rebuildQueued || !m_filter || topLeft.parent().isValid())
        return;
    QList<int> touched;
    // Refreshes each series once per signal: twenty changed rows of one series cause one new
    // aggregation and one dataChanged.
    QVector<char> seen(m_series.size(), 0);
    for (int fr = topLeft.row(); fr <= bottomRight.row(); ++fr) {
        const int row = m_filter->mapToSource(m_filter->index(fr, 0)).row();
        if (row < 0 || row >= m_seriesOfRow.size())
            continue;
        const int s = m_seriesOfRow.at(row);
        if (s >= 0 && !seen[s]) {
            seen[s] = 1;
            touched.append(s);
        }
    }
    for (int s : touched) {
        // Aggregates all stored rows of the group anew, because a flag such as anyRecording cannot
        // be lowered from the changed row alone.
        aggregateInto(m_series[s]);
        emit dataChanged(index(s), index(s));
    }
}
