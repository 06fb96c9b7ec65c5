#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

class QSortFilterProxyModel;

// The episodes of one series as the filter shows them (search, chip and ATSC 3.0 switch applied),
// newest recording first, with the roles of the recording model. The series model hands one out
// per key and keeps it; its membership follows the series model's regrouping, so a cached list
// costs nothing while the filter changes rows of other series. Rows refer to the recording model
// and follow its insertions, removals, moves and resets at once. GUI thread only.
class EpisodeModel : public QAbstractListModel
{
    Q_OBJECT

public:
    EpisodeModel(QSortFilterProxyModel *filter, const QString &key, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString key() const { return m_key; }

    // Called by the series model after each regrouping with the group's rows (recording-model
    // rows in the filter's order; empty when the group is not shown).
    void sync(const QList<int> &rows);

private:
    struct Item
    {
        int row; // recording-model row
        QDateTime recordedAt; // invalid when undated
    };
    static bool before(const Item &a, const Item &b);
    Item itemFor(int row) const;
    int insertPosition(const Item &item) const;
    void removePositions(const QVector<int> &positions);
    void resortIfNeeded();

    void onAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void onRemoved(const QModelIndex &parent, int first, int last);
    void onInserted(const QModelIndex &parent, int first, int last);
    void onAboutToBeRearranged();
    void onRearranged();
    void onAboutToBeReset();
    void onReset();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                       const QList<int> &roles);

    QAbstractItemModel *m_recordings = nullptr;
    QString m_key;
    int m_recordedAtRole = -1;

    QVector<Item> m_items; // in display order: newest first, then by recording-model row
    QList<int> m_input; // the rows of the last sync
    bool m_inputCurrent = false; // m_input still names the same recordings
    QList<QPersistentModelIndex> m_rearranging;
};
