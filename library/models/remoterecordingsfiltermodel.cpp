/*
 * Decides row by row what the device list shows, testing ATSC version, chip and search text in
 * turn; the first failed test hides the row. A changed setting refilters before its signal goes
 * out.
 */
#include "remoterecordingsfiltermodel.h"

#include "libraryfiltermodel.h"

namespace {
// Roles of the device recordings model read here.
constexpr int kNameRole = 257;
constexpr int kTitleRole = 258;
// This differs from the number LibraryFilterModel uses for the same role name, so the two tables
// can't be shared.
constexpr int kAtscVersionRole = 261;
constexpr int kIsNewRole = 281;
constexpr int kOnComputerRole = 282;
} // namespace

RemoteRecordingsFilterModel::RemoteRecordingsFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this,
            &RemoteRecordingsFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RemoteRecordingsFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RemoteRecordingsFilterModel::countChanged);
}

void RemoteRecordingsFilterModel::setShowAtsc3(bool show)
{
    if (show == m_showAtsc3)
        return;
    m_showAtsc3 = show;
    invalidateFilter();
    emit showAtsc3Changed();
}

void RemoteRecordingsFilterModel::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    invalidateFilter();
    emit filterTextChanged();
}

// Values outside the Chip enum are accepted and filter nothing, just like AllChip.
void RemoteRecordingsFilterModel::setChip(int chip)
{
    if (chip == m_chip)
        return;
    m_chip = chip;
    invalidateFilter();
    emit chipChanged();
}

bool RemoteRecordingsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return true;
    const QModelIndex idx = source->index(sourceRow, 0, sourceParent);
    if (!m_showAtsc3 && idx.data(kAtscVersionRole).toInt() == 3)
        return false;
    // A source without these roles yields false for both: NewChip then hides every row, while
    // NotOnComputerChip hides none.
    if (m_chip == NewChip && !idx.data(kIsNewRole).toBool())
        return false;
    if (m_chip == NotOnComputerChip && idx.data(kOnComputerRole).toBool())
        return false;
    return matchesAllTerms(m_filterText, idx.data(kNameRole).toString(),
                           idx.data(kTitleRole).toString());
}
