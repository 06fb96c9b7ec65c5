#pragma once

#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantList>

class SeriesModel;

// The series page: the recordings of one series (its key), straight from the recording model, so
// the device tab's chips do not narrow it. It follows the filter's ATSC 3.0 switch and, while some
// but not all episodes match, its search text; it can narrow to one season and publishes a
// summary for the page header. Newest recording first. GUI thread only.
class SeriesViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(int season READ season WRITE setSeason NOTIFY seasonChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int total READ total NOTIFY summaryChanged)
    Q_PROPERTY(bool filtering READ filtering NOTIFY summaryChanged)
    Q_PROPERTY(int shown READ shown NOTIFY summaryChanged)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY summaryChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY summaryChanged)
    Q_PROPERTY(int matched READ matched NOTIFY summaryChanged)
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY summaryChanged)
    Q_PROPERTY(QString name READ name NOTIFY summaryChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY summaryChanged)

public:
    SeriesViewModel(SeriesModel *series, QSortFilterProxyModel *filter, QObject *parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString &key);
    int season() const { return m_season; }
    void setSeason(int season);
    int count() const { return rowCount(); }
    int total() const { return m_total; }
    bool filtering() const { return m_filtering; }
    int shown() const { return m_filtering ? m_matched : m_total; }
    QVariantList seasons() const { return m_seasons; }
    QString searchText() const { return m_searchText; }
    int matched() const { return m_matched; }
    bool showAll() const { return m_showAll; }
    void setShowAll(bool value);
    QString name() const { return m_name; }
    QString posterUrl() const { return m_posterUrl; }

    Q_INVOKABLE QVariantList newPlayIds() const;
    Q_INVOKABLE QVariantList seriesValues(const QString &role) const;

signals:
    void keyChanged();
    void seasonChanged();
    void countChanged();
    void summaryChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private slots:
    void refilter();

private:
    bool isMember(int row) const;
    bool matchesSearch(int row) const;
    static int seasonOf(const QVariant &value);
    QList<int> memberRows() const;
    void recomputeSummary();
    void rerunFilter();
    void onRecordingsRearranged();
    void onRecordingsDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles);

    SeriesModel *m_series;
    QSortFilterProxyModel *m_filter;
    QString m_key;
    int m_season = -2;
    int m_recordedAtRole = -1;
    int m_seasonRole = -1;
    int m_atscVersionRole = -1;
    int m_isNewRole = -1;
    int m_playIdRole = -1;
    int m_nameRole = -1;
    int m_titleRole = -1;
    int m_seriesIdRole = -1;
    bool m_showAtsc3 = true; // the filter's showAtsc3, read at every recount
    bool m_showAll = false;
    bool m_filtering = false;
    QString m_searchText;
    int m_matched = 0;
    int m_total = 0;
    QVariantList m_seasons;
    QString m_name;
    QString m_posterUrl;
    QDateTime m_latestAt;
    bool m_anyRecording = false;
    bool m_anyUnwatched = false;
    int m_newCount = 0;
    bool m_allOnComputer = false;
};
