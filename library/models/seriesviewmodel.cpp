/*
 * Filters and sorts the recording model directly, reaching past the filter proxy, down to the rows
 * whose group key equals the open one. Two steps work together: recomputeSummary counts over
 * memberRows and decides whether the search text narrows the list, and filterAcceptsRow then reads
 * the flags it left behind. That is why setKey, setShowAll and the model-change handlers call
 * recomputeSummary before rerunFilter. The filter proxy serves only for its source model, its
 * showAtsc3 and filterText properties and their change signals. As a season, -2 stands for all
 * seasons and -1 for recordings without a season number.
 */
#include "seriesviewmodel.h"

#include "libraryfiltermodel.h"
#include "modelroles.h"
#include "seriesmodel.h"

#include <QMap>
#include <QVariantMap>

SeriesViewModel::SeriesViewModel(SeriesModel *series, QSortFilterProxyModel *filter, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_series(series)
    , m_filter(filter)
{
    QAbstractItemModel *recordings = filter ? filter->sourceModel() : nullptr;
    m_recordedAtRole = roleIdForName(recordings, "recordedAt");
    m_seasonRole = roleIdForName(recordings, "season");
    m_atscVersionRole = roleIdForName(recordings, "atscVersion");
    m_isNewRole = roleIdForName(recordings, "isNew");
    m_playIdRole = roleIdForName(recordings, "playId");
    m_nameRole = roleIdForName(recordings, "name");
    m_titleRole = roleIdForName(recordings, "title");
    m_seriesIdRole = roleIdForName(recordings, "seriesId");
    if (filter)
        m_showAtsc3 = filter->property("showAtsc3").toBool();

    // This connects the proxy's own handlers to the recording model, and Qt runs slots in the
    // order they were connected. The connects below must come later, so that the row mapping is up
    // to date when the handlers here count and filter.
    setSourceModel(recordings);
    sort(0, Qt::DescendingOrder);

    if (filter) {
        // The filter is held as a plain QSortFilterProxyModel, which does not declare these
        // signals, so they are looked up by name at run time. For the same reason refilter has to
        // stay a declared slot.
        connect(filter, SIGNAL(showAtsc3Changed()), this, SLOT(refilter()));
        connect(filter, SIGNAL(filterTextChanged()), this, SLOT(refilter()));
    }
    if (recordings) {
        // Inserting or removing recordings can regroup recordings that stay (a recording without
        // a series id follows the id most recordings of its name carry), so the open series is
        // filtered again, not only the rows that came or went.
        connect(recordings, &QAbstractItemModel::modelReset, this,
                &SeriesViewModel::onRecordingsRearranged);
        connect(recordings, &QAbstractItemModel::rowsInserted, this,
                &SeriesViewModel::onRecordingsRearranged);
        connect(recordings, &QAbstractItemModel::rowsRemoved, this,
                &SeriesViewModel::onRecordingsRearranged);
        connect(recordings, &QAbstractItemModel::rowsMoved, this,
                &SeriesViewModel::onRecordingsRearranged);
        connect(recordings, &QAbstractItemModel::layoutChanged, this,
                &SeriesViewModel::onRecordingsRearranged);
        connect(recordings, &QAbstractItemModel::dataChanged, this,
                &SeriesViewModel::onRecordingsDataChanged);
    }

    connect(this, &QAbstractItemModel::rowsInserted, this, &SeriesViewModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SeriesViewModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &SeriesViewModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &SeriesViewModel::countChanged);
}

void SeriesViewModel::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    // recomputeSummary does not compare m_showAll with its earlier value, so a reset of the flag
    // has to be announced separately below. The season is kept here; recomputeSummary drops it if
    // the new series has no such season.
    const bool hadShowAll = m_showAll;
    m_showAll = false;
    recomputeSummary();
    rerunFilter();
    emit keyChanged();
    if (hadShowAll)
        emit summaryChanged();
}

void SeriesViewModel::setSeason(int season)
{
    if (season == m_season)
        return;
    // The summary counts all seasons whichever one is picked, so only the rows need filtering
    // again.
    m_season = season;
    rerunFilter();
    emit seasonChanged();
}

void SeriesViewModel::setShowAll(bool value)
{
    if (value == m_showAll)
        return;
    // Must be set before the recount, which turns filtering off while it is true.
    m_showAll = value;
    recomputeSummary();
    rerunFilter();
    emit summaryChanged();
}

void SeriesViewModel::refilter()
{
    recomputeSummary();
    rerunFilter();
}

void SeriesViewModel::rerunFilter()
{
    // With no series open every row is rejected before and after.
    if (m_key.isEmpty() && rowCount() == 0)
        return;
    invalidateFilter();
}

void SeriesViewModel::onRecordingsRearranged()
{
    recomputeSummary();
    rerunFilter();
}

void SeriesViewModel::onRecordingsDataChanged(const QModelIndex &, const QModelIndex &,
                                              const QList<int> &roles)
{
    recomputeSummary();
    // A changed name or series id may regroup other recordings too.
    if (roles.isEmpty() || roles.contains(m_nameRole)
        || (m_seriesIdRole >= 0 && roles.contains(m_seriesIdRole)))
        rerunFilter();
}

bool SeriesViewModel::isMember(int row) const
{
    // An empty key matches nothing, even if a row's group key were empty as well.
    if (m_key.isEmpty() || m_series->groupKeyOfRow(row) != m_key)
        return false;
    // Without a version role no row can be recognised as ATSC 3.0, so all rows of the group stay.
    if (m_showAtsc3 || m_atscVersionRole < 0)
        return true;
    return sourceModel()->index(row, 0).data(m_atscVersionRole).toInt() != 3;
}

bool SeriesViewModel::matchesSearch(int row) const
{
    const QModelIndex idx = sourceModel()->index(row, 0);
    const QString name = m_nameRole >= 0 ? idx.data(m_nameRole).toString() : QString();
    const QString title = m_titleRole >= 0 ? idx.data(m_titleRole).toString() : QString();
    return matchesAllTerms(m_searchText, name, title);
}

int SeriesViewModel::seasonOf(const QVariant &value)
{
    const int s = value.toInt();
    // Missing, non-numeric, zero and negative seasons all become -1, so they share one entry: 0
    // gives -1, 4 gives 4.
    return s < 1 ? -1 : s;
}

// Ignores the season and the search text on purpose: totals, newPlayIds and seriesValues cover the
// whole series, not just the rows on show.
QList<int> SeriesViewModel::memberRows() const
{
    QList<int> rows;
    if (m_key.isEmpty() || !sourceModel())
        return rows;
    const int n = sourceModel()->rowCount();
    for (int row = 0; row < n; ++row) {
        if (isMember(row))
            rows.append(row);
    }
    return rows;
}

bool SeriesViewModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid() || !isMember(sourceRow))
        return false;
    if (m_filtering && !matchesSearch(sourceRow))
        return false;
    if (m_season == -2)
        return true;
    const QVariant s = m_seasonRole >= 0 ? sourceModel()->index(sourceRow, 0).data(m_seasonRole)
                                         : QVariant();
    return seasonOf(s) == m_season;
}

bool SeriesViewModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (m_recordedAtRole < 0)
        return false;
    const QDateTime l = left.data(m_recordedAtRole).toDateTime();
    const QDateTime r = right.data(m_recordedAtRole).toDateTime();
    // A row without a valid date counts as the smaller one, so the descending sort puts it last.
    if (l.isValid() != r.isValid())
        return r.isValid();
    if (l.isValid() && l != r)
        return l < r;
    // Equal dates keep the recording model's order under the descending sort, also for rows the
    // proxy places one at a time as they arrive or change.
    return left.row() > right.row();
}

void SeriesViewModel::recomputeSummary()
{
    if (!m_filter || !sourceModel())
        return;
    m_showAtsc3 = m_filter->property("showAtsc3").toBool();
    const QString text = m_filter->property("filterText").toString();
    const bool textChanged = text != m_searchText;
    m_searchText = text;

    const QList<int> members = memberRows();
    QMap<int, int> allCounts;
    QMap<int, int> matchCounts;
    int matched = 0;
    for (int row : members) {
        const int s = seasonOf(m_seasonRole >= 0 ? sourceModel()->index(row, 0).data(m_seasonRole)
                                                 : QVariant());
        ++allCounts[s];
        if (matchesSearch(row)) {
            ++matched;
            ++matchCounts[s];
        }
    }
    const int total = int(members.size());
    // Of 10 episodes, 3 matches turn filtering on and 3 are shown. With 0 or 10 matches it stays
    // off and all 10 are shown, so a search never empties the page by itself.
    const bool filtering = !m_showAll && matched >= 1 && matched < total;
    const bool filteringChanged = filtering != m_filtering;
    // Stored before any rerunFilter below, because filterAcceptsRow reads it.
    m_filtering = filtering;

    const QMap<int, int> &chosen = filtering ? matchCounts : allCounts;
    QVariantList seasons;
    // QMap iterates by ascending key, which would put -1 first. It is skipped here and appended
    // afterwards, so keys -1, 1 and 3 are published as 1, 3, -1.
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it) {
        if (it.key() != -1)
            seasons.append(QVariantMap{{"season", it.key()}, {"count", it.value()}});
    }
    if (chosen.contains(-1))
        seasons.append(QVariantMap{{"season", -1}, {"count", chosen.value(-1)}});

    bool refiltered = false;
    // A picked season that the current list no longer offers would leave the page empty, so the
    // choice falls back to all seasons. With no members at all the choice is kept, so it survives
    // a moment when the model is empty.
    if (m_season != -2 && total > 0 && !chosen.contains(m_season)) {
        m_season = -2;
        rerunFilter();
        refiltered = true;
        emit seasonChanged();
    }
    // The season fallback has already filtered with the new flag, so a second pass would be
    // wasted.
    if (filteringChanged && !refiltered)
        rerunFilter();

    // Takes all members, not only the matches, so the name and poster do not depend on the search.
    const SeriesGroup g = m_series->aggregateSeries(members);
    if (filteringChanged || textChanged || total != m_total || matched != m_matched
        || seasons != m_seasons || g.name != m_name || g.posterUrl != m_posterUrl) {
        m_total = total;
        m_matched = matched;
        m_seasons = seasons;
        m_name = g.name;
        m_posterUrl = g.posterUrl;
        m_latestAt = g.latestAt;
        m_anyRecording = g.anyRecording;
        m_anyUnwatched = g.anyUnwatched;
        m_newCount = g.newCount;
        m_allOnComputer = g.allOnComputer;
        emit summaryChanged();
    }
}

QVariantList SeriesViewModel::newPlayIds() const
{
    QVariantList ids;
    if (m_isNewRole < 0)
        return ids;
    for (int row : memberRows()) {
        const QModelIndex idx = sourceModel()->index(row, 0);
        // Without a play id role an invalid value is added for each new recording, so the list's
        // length still equals the number of new ones.
        if (idx.data(m_isNewRole).toBool())
            ids.append(m_playIdRole >= 0 ? idx.data(m_playIdRole) : QVariant());
    }
    return ids;
}

QVariantList SeriesViewModel::seriesValues(const QString &role) const
{
    QVariantList values;
    const int id = roleIdForName(sourceModel(), role.toUtf8());
    if (id < 0)
        return values;
    // One value per member in the recording model's row order, which need not be the order shown
    // on the page.
    for (int row : memberRows())
        values.append(sourceModel()->index(row, 0).data(id));
    return values;
}
