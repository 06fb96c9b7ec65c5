/*
 * Presents a chosen subset of another model's rows as a flat list ordered by date. An item holds a
 * row number of the model behind the filter and that row's date, and data() forwards reads to that
 * row, so the stored numbers must stay right when that model changes. Membership comes from
 * sync(); between calls the source handlers renumber, drop or re-sort items and clear
 * m_inputCurrent once the last input may name other recordings. Insertion by binary search relies
 * on m_items staying sorted by before().
 */
#include "episodemodel.h"

#include "modelroles.h"

#include <QSet>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace {
// Above this many joining and leaving rows a sync resets the list instead of moving row by row.
constexpr int kIncrementalLimit = 16;
} // namespace

// The filter is asked for its source model once, here, and the rows given to sync() are numbers of
// that source, not of the filter. Without a filter or a source the model stays empty and sync()
// does nothing.
EpisodeModel::EpisodeModel(QSortFilterProxyModel *filter, const QString &key, QObject *parent)
    : QAbstractListModel(parent)
    , m_key(key)
{
    m_recordings = filter ? filter->sourceModel() : nullptr;
    if (!m_recordings)
        return;
    m_recordedAtRole = roleIdForName(m_recordings, "recordedAt");
    QAbstractItemModel *r = m_recordings;
    // Removal is handled in two halves: items leave while the source rows still exist, and the
    // remaining numbers shift once the rows are gone.
    connect(r, &QAbstractItemModel::rowsAboutToBeRemoved, this, &EpisodeModel::onAboutToBeRemoved);
    connect(r, &QAbstractItemModel::rowsRemoved, this, &EpisodeModel::onRemoved);
    connect(r, &QAbstractItemModel::rowsInserted, this, &EpisodeModel::onInserted);
    connect(r, &QAbstractItemModel::rowsAboutToBeMoved, this, &EpisodeModel::onAboutToBeRearranged);
    connect(r, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &EpisodeModel::onAboutToBeRearranged);
    connect(r, &QAbstractItemModel::rowsMoved, this, &EpisodeModel::onRearranged);
    connect(r, &QAbstractItemModel::layoutChanged, this, &EpisodeModel::onRearranged);
    connect(r, &QAbstractItemModel::modelAboutToBeReset, this, &EpisodeModel::onAboutToBeReset);
    connect(r, &QAbstractItemModel::modelReset, this, &EpisodeModel::onReset);
    connect(r, &QAbstractItemModel::dataChanged, this, &EpisodeModel::onDataChanged);
}

int EpisodeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant EpisodeModel::data(const QModelIndex &index, int role) const
{
    if (!m_recordings || !index.isValid() || index.parent().isValid() || index.column() != 0
        || index.row() < 0 || index.row() >= m_items.size())
        return {};
    return m_recordings->data(m_recordings->index(m_items.at(index.row()).row, 0), role);
}

QHash<int, QByteArray> EpisodeModel::roleNames() const
{
    return m_recordings ? m_recordings->roleNames() : QHash<int, QByteArray>();
}

// Dated items come before undated ones, newer dates before older ones, and the source row breaks
// ties, so two distinct rows never compare as equal.
bool EpisodeModel::before(const Item &a, const Item &b)
{
    const bool da = a.recordedAt.isValid();
    if (da != b.recordedAt.isValid())
        return da;
    if (da && a.recordedAt != b.recordedAt)
        return a.recordedAt > b.recordedAt;
    return a.row < b.row;
}

EpisodeModel::Item EpisodeModel::itemFor(int row) const
{
    Item item{row, QDateTime()};
    // Without a recordedAt role, or with an empty value, the date stays invalid and the item sorts
    // behind the dated ones.
    if (m_recordedAtRole >= 0)
        item.recordedAt = m_recordings->index(row, 0).data(m_recordedAtRole).toDateTime();
    return item;
}

// The binary search needs m_items sorted by before().
int EpisodeModel::insertPosition(const Item &item) const
{
    return int(std::lower_bound(m_items.cbegin(), m_items.cend(), item, &EpisodeModel::before)
               - m_items.cbegin());
}

void EpisodeModel::removePositions(const QVector<int> &positions)
{
    QVector<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    // Remove from the end, one contiguous run at a time.
    int i = int(sorted.size()) - 1;
    // Going backwards keeps the positions still to be removed valid. Positions {1, 2, 3, 7} give
    // two removals: 7 to 7, then 1 to 3.
    while (i >= 0) {
        const int last = sorted.at(i);
        int first = last;
        while (i > 0 && sorted.at(i - 1) == first - 1) {
            --i;
            first = sorted.at(i);
        }
        --i;
        beginRemoveRows(QModelIndex(), first, last);
        m_items.remove(first, last - first + 1);
        endRemoveRows();
    }
}

void EpisodeModel::resortIfNeeded()
{
    if (std::is_sorted(m_items.cbegin(), m_items.cend(), &EpisodeModel::before))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order maps new positions to old ones and newPos is its inverse. With order {2, 0, 1}, old
    // position 2 moves to 0, 0 to 1 and 1 to 2.
    QVector<int> order(m_items.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return before(m_items.at(a), m_items.at(b)); });
    QVector<Item> sorted;
    sorted.reserve(m_items.size());
    QVector<int> newPos(m_items.size());
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(m_items.at(order.at(i)));
        newPos[order.at(i)] = i;
    }
    m_items = sorted;
    // Persistent indexes are collected after layoutAboutToBeChanged, because views may create
    // theirs in response to that signal.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &idx : from)
        to.append(index(newPos.at(idx.row())));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EpisodeModel::sync(const QList<int> &rows)
{
    if (!m_recordings)
        return;
    // Equal numbers prove nothing once source rows have shifted, hence the flag: after an
    // insertion at row 0, row 3 is a different recording.
    if (m_inputCurrent && rows == m_input)
        return;
    m_input = rows;
    m_inputCurrent = true;

    const QSet<int> wanted(rows.cbegin(), rows.cend());
    QVector<int> gone;
    QSet<int> kept;
    for (int i = 0; i < m_items.size(); ++i) {
        if (wanted.contains(m_items.at(i).row))
            kept.insert(m_items.at(i).row);
        else
            gone.append(i);
    }
    QVector<int> added;
    for (int row : rows) {
        if (!kept.contains(row))
            added.append(row);
    }
    // A mere change of order in rows needs no work, since display order depends on dates and
    // source rows.
    if (gone.isEmpty() && added.isEmpty())
        return;

    // With some items kept, 10 leaving and 6 joining still go row by row; 10 and 7 make 17 and
    // rebuild the list.
    if (kept.isEmpty() || gone.size() + added.size() > kIncrementalLimit) {
        QVector<Item> fresh;
        fresh.reserve(rows.size());
        for (int row : rows)
            fresh.append(itemFor(row));
        std::stable_sort(fresh.begin(), fresh.end(), &EpisodeModel::before);
        // fresh can't be empty here: with no items and no rows, the check above has already
        // returned. The inserted range is therefore valid.
        if (m_items.isEmpty()) {
            beginInsertRows(QModelIndex(), 0, int(fresh.size()) - 1);
            m_items = fresh;
            endInsertRows();
        } else if (fresh.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, int(m_items.size()) - 1);
            m_items.clear();
            endRemoveRows();
        } else {
            beginResetModel();
            m_items = fresh;
            endResetModel();
        }
        return;
    }

    // gone holds positions in the current list, so it must be used up before insertions shift
    // them.
    removePositions(gone);
    for (int row : added) {
        const Item item = itemFor(row);
        const int pos = insertPosition(item);
        beginInsertRows(QModelIndex(), pos, pos);
        m_items.insert(pos, item);
        endInsertRows();
    }
}

void EpisodeModel::onAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Cleared even when no item leaves, because the source rows behind the removed ones get new
    // numbers.
    m_inputCurrent = false;
    QVector<int> gone;
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = m_items.at(i).row;
        if (row >= first && row <= last)
            gone.append(i);
    }
    if (!gone.isEmpty())
        removePositions(gone);
}

void EpisodeModel::onRemoved(const QModelIndex &parent, int first, int last)
{
    Q_UNUSED(first);
    if (parent.isValid())
        return;
    // Removing rows 2 to 4 turns row 7 into 4. Items within the range were already dropped by
    // onAboutToBeRemoved.
    const int count = last - first + 1;
    for (Item &item : m_items) {
        if (item.row > last)
            item.row -= count;
    }
}

// Existing items are renumbered, while new rows join through sync(). Inserting rows 2 and 3 turns
// row 2 into 4; the shift keeps the items' relative order, so no sort is needed.
void EpisodeModel::onInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    m_inputCurrent = false;
    const int count = last - first + 1;
    for (Item &item : m_items) {
        if (item.row >= first)
            item.row += count;
    }
}

void EpisodeModel::onAboutToBeRearranged()
{
    m_inputCurrent = false;
    m_rearranging.clear();
    m_rearranging.reserve(m_items.size());
    // Entry i belongs to m_items[i]; the source keeps these persistent indexes up to date through
    // the move or layout change.
    for (const Item &item : m_items)
        m_rearranging.append(QPersistentModelIndex(m_recordings->index(item.row, 0)));
}

void EpisodeModel::onRearranged()
{
    // Without one saved index per item the pairing by position is lost, so the row numbers are
    // left alone.
    if (m_rearranging.size() != m_items.size()) {
        m_rearranging.clear();
        return;
    }
    QVector<int> gone;
    for (int i = 0; i < m_items.size(); ++i) {
        const QPersistentModelIndex &p = m_rearranging.at(i);
        if (p.isValid() && !p.parent().isValid())
            m_items[i].row = p.row();
        else
            gone.append(i);
    }
    m_rearranging.clear();
    if (!gone.isEmpty())
        removePositions(gone);
    // Dates are unchanged, but new row numbers can reverse items that tie on date.
    resortIfNeeded();
}

void EpisodeModel::onAboutToBeReset()
{
    // The reset stays open until onReset(), spanning the source's own. Afterwards the list is
    // empty until the next sync().
    beginResetModel();
    m_items.clear();
    m_input.clear();
    m_inputCurrent = false;
}

void EpisodeModel::onReset()
{
    endResetModel();
}

void EpisodeModel::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    if (topLeft.parent().isValid() || m_items.isEmpty())
        return;
    const int lo = topLeft.row();
    const int hi = bottomRight.row();
    // An empty role list means that anything may have changed.
    const bool dateMayChange = roles.isEmpty() || roles.contains(m_recordedAtRole);
    bool any = false;
    for (Item &item : m_items) {
        if (item.row < lo || item.row > hi)
            continue;
        any = true;
        if (dateMayChange)
            item = itemFor(item.row);
    }
    if (!any)
        return;
    if (dateMayChange)
        resortIfNeeded();
    // Positions are looked up after the sort. The range may also cover unchanged items: with rows
    // 5, 2, 9 in the list and a change to 5 through 9, positions 0 to 2 are announced. At least
    // one item matches, so first is not -1.
    int first = -1;
    int last = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = m_items.at(i).row;
        if (row >= lo && row <= hi) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    emit dataChanged(index(first), index(last), roles);
}
