/*
 * Accepts a source row if its ATSC version is allowed and its name and title together contain the
 * search terms. The setters ignore an unchanged value; otherwise they refilter before announcing
 * the property, so listeners already see the new rows.
 */
#include "libraryfiltermodel.h"

namespace {

// Roles of LibraryModel, read by number.
constexpr int kNameRole = 257;
constexpr int kTitleRole = 258;
// Must keep step with LibraryModel's Role enum: an entry added there before AtscVersionRole would
// make this number read another role.
constexpr int kAtscVersionRole = 265;

} // namespace

bool matchesAllTerms(const QString &text, const QString &name, const QString &title)
{
    const QStringList terms = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Terms may match in different fields: "big cat" accepts the name "Big Day" with the title
    // "Cat".
    for (const QString &term : terms) {
        if (!name.contains(term, Qt::CaseInsensitive) && !title.contains(term, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

LibraryFilterModel::LibraryFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // count is read from rowCount(), so the signals that change the number of rows must announce
    // it.
    connect(this, &QAbstractItemModel::rowsInserted, this, &LibraryFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &LibraryFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &LibraryFilterModel::countChanged);
}

void LibraryFilterModel::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    invalidateFilter();
    emit filterTextChanged();
}

void LibraryFilterModel::setShowAtsc3(bool show)
{
    if (show == m_showAtsc3)
        return;
    m_showAtsc3 = show;
    invalidateFilter();
    emit showAtsc3Changed();
}

bool LibraryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!model)
        return true;
    const QModelIndex index = model->index(sourceRow, 0, sourceParent);
    if (!m_showAtsc3 && model->data(index, kAtscVersionRole).toInt() == 3)
        return false;
    return matchesAllTerms(m_filterText, model->data(index, kNameRole).toString(),
                           model->data(index, kTitleRole).toString());
}
