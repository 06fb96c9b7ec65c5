#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// True when every blank-separated term of text (the space character only; empty terms dropped)
// occurs, ignoring case, in name or in title. A text without terms matches everything.
bool matchesAllTerms(const QString &text, const QString &name, const QString &title);

// The library model narrowed to the rows that match the search text, with ATSC 3.0 recordings
// hidden unless showAtsc3. Keeps the source's order. Thread contract: GUI thread only.
class LibraryFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(bool showAtsc3 READ showAtsc3 WRITE setShowAtsc3 NOTIFY showAtsc3Changed)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit LibraryFilterModel(QObject *parent = nullptr);

    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
    bool showAtsc3() const { return m_showAtsc3; }
    void setShowAtsc3(bool show);
    int count() const { return rowCount(); }

signals:
    void filterTextChanged();
    void showAtsc3Changed();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_filterText;
    bool m_showAtsc3 = true;
};
