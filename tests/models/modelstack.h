#pragma once

#include "recordingtable.h"

#include "episodemodel.h"
#include "libraryfiltermodel.h"
#include "modelroles.h"
#include "remoterecordingsfiltermodel.h"
#include "seriesmodel.h"
#include "seriesviewmodel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <vector>

// A device tab's models over a recording table: the filter, the series model and its series
// view, each watched by QAbstractItemModelTester.
struct DeviceStack
{
    RecordingTable table{RecordingTable::deviceRoles()};
    RemoteRecordingsFilterModel filter;
    SeriesModel series;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    explicit DeviceStack(const QList<Rec> &recs = {}, bool watch = true)
        : DeviceStack(rowsOf(recs), watch)
    { }
    DeviceStack(const QList<RecordingTable::Row> &rows, bool watch)
    {
        table.reset(rows);
        filter.setSourceModel(&table);
        series.setSource(&filter);
        if (watch) {
            this->watch(&filter);
            this->watch(&series);
            this->watch(view());
        }
    }
    static QList<RecordingTable::Row> rowsOf(const QList<Rec> &recs)
    {
        QList<RecordingTable::Row> rows;
        for (const Rec &r : recs)
            rows.append(r.toRow());
        return rows;
    }
    SeriesViewModel *view() const { return qobject_cast<SeriesViewModel *>(series.seriesView()); }
    EpisodeModel *episodes(const QString &key)
    {
        return qobject_cast<EpisodeModel *>(series.episodes(key));
    }
    void watch(QAbstractItemModel *m)
    {
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
                m, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
};

// Runs the queued regrouping.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
}

inline QStringList column(const QAbstractItemModel *m, const QByteArray &roleName)
{
    const int role = roleIdForName(m, roleName);
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out.append(m->index(r, 0).data(role).toString());
    return out;
}

// Everything the screens can read of a device stack, as text: the filter's rows, every series row
// with all its roles, the series view's rows and summary, and the rows of the episode lists of
// the given keys. Two stacks over the same recordings and settings give the same text.
QString snapshot(DeviceStack &s, const QStringList &episodeKeys);

// A stack built afresh from the recordings of s, with its filter and series-view settings.
std::unique_ptr<DeviceStack> freshCopy(DeviceStack &s);
