#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// The device tab's view of the device recordings model: hides ATSC 3.0 recordings unless asked
// to show them, applies the filter chip and the search text. Reads its source's roles by number
// (the device recordings model's table). Does not sort. GUI thread only.
class RemoteRecordingsFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(bool showAtsc3 READ showAtsc3 WRITE setShowAtsc3 NOTIFY showAtsc3Changed)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(int chip READ chip WRITE setChip NOTIFY chipChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Chip { AllChip = 0, NewChip = 1, NotOnComputerChip = 2 };
    Q_ENUM(Chip)

    explicit RemoteRecordingsFilterModel(QObject *parent = nullptr);

    bool showAtsc3() const { return m_showAtsc3; }
    void setShowAtsc3(bool show);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
    int chip() const { return m_chip; }
    void setChip(int chip);
    int count() const { return rowCount(); }

signals:
    void showAtsc3Changed();
    void filterTextChanged();
    void chipChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool m_showAtsc3 = true;
    QString m_filterText;
    int m_chip = AllChip;
};
