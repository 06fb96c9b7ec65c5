// Series model benchmarks, printed as ratios against a peer measured in the same run:
//  - one search keystroke over 10,000 device recordings, with the series list and 0, 50 or 500
//    cached episode lists behind the filter, against re-filtering the same 10,000 rows once with
//    a bare filter;
//  - grouping 10,000 recordings (one name with mixed series ids; 10,000 names) into a series
//    model, against a plain hash grouping of the same rows by their key.
//
// Usage: bench_models

#include "alternate.h"
#include "recordingtable.h"

#include "episodemodel.h"
#include "remoterecordingsfiltermodel.h"
#include "seriesmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRecordings = 10000;
constexpr int kRounds = 9;

void report(const char *what, const QPair<double, double> &t, double limit)
{
    const double ratio = t.first / t.second;
    std::printf("%-58s %8.2f ms vs %8.2f ms  ratio %5.2f  (limit %.1f) %s\n", what, t.first,
                t.second, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

// 1,000 series of ten episodes, a tenth of the recordings without their series id.
QList<RecordingTable::Row> library()
{
    QList<RecordingTable::Row> rows;
    for (int i = 0; i < kRecordings; ++i) {
        Rec r;
        const int series = i % 1000;
        r.name = QStringLiteral("Series %1").arg(series);
        r.seriesId = i % 10 == 0 ? 0 : 5000 + series;
        r.title = QStringLiteral("Episode %1").arg(i / 1000);
        r.season = 1 + i / 5000;
        r.recordedAt = at(i);
        r.posterUrl = i % 3 ? QStringLiteral("http://127.0.7.1/p/%1.png").arg(i) : QString();
        r.isNew = i % 4 == 0;
        r.watched = i % 5 == 0;
        r.playId = uint(i + 1);
        rows.append(r.toRow());
    }
    return rows;
}

void keystroke(int cachedLists)
{
    RecordingTable table(RecordingTable::deviceRoles());
    table.reset(library());

    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(&table);
    SeriesModel series;
    series.setSource(&filter);
    for (int i = 0; i < cachedLists && i < series.rowCount(); ++i) {
        const QString key = series.index(i, 0).data(SeriesModel::GroupKeyRole).toString();
        auto *episodes = qobject_cast<EpisodeModel *>(series.episodes(key));
        episodes->rowCount();
    }

    RemoteRecordingsFilterModel bare;
    bare.setSourceModel(&table);
    bare.rowCount();

    // Typing on in the search field and back: each step changes which rows pass.
    const QStringList texts{"series 1", "series 12", "series 1", ""};
    int a = 0;
    int b = 0;
    const auto t = bench::alternate(
            [&] {
                filter.setFilterText(texts.at(a++ % texts.size()));
                QCoreApplication::sendPostedEvents();
            },
            [&] { bare.setFilterText(texts.at(b++ % texts.size())); }, kRounds * 4);
    char what[96];
    std::snprintf(what, sizeof what, "search keystroke, %d cached episode lists", cachedLists);
    report(what, t, 2.0);
}

// A plain grouping of the filter's rows by their key, without adoption, aggregates or order.
int hashGrouping(const QSortFilterProxyModel &filter, const RecordingTable &table)
{
    const int nameRole = table.role("name");
    const int idRole = table.role("seriesId");
    QHash<QString, QList<int>> groups;
    const int n = filter.rowCount();
    for (int fr = 0; fr < n; ++fr) {
        const int row = filter.mapToSource(filter.index(fr, 0)).row();
        const QModelIndex idx = table.index(row, 0);
        const qint64 id = idx.data(idRole).toLongLong();
        const QString key = id
                ? QStringLiteral("s:") + QString::number(id)
                : QStringLiteral("n:") + idx.data(nameRole).toString().trimmed().toCaseFolded();
        groups[key].append(row);
    }
    return int(groups.size());
}

void grouping(const char *what, const QList<RecordingTable::Row> &rows)
{
    RecordingTable table(RecordingTable::deviceRoles());
    table.reset(rows);
    RemoteRecordingsFilterModel filter;
    filter.setSourceModel(&table);
    filter.rowCount();

    int groups = 0;
    const auto t = bench::alternate(
            [&] {
                SeriesModel series;
                series.setSource(&filter);
                groups = series.rowCount();
            },
            [&] { hashGrouping(filter, table); }, kRounds);
    char label[96];
    std::snprintf(label, sizeof label, "grouping 10,000 rows, %s (%d series)", what, groups);
    report(label, t, 3.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    for (int cached : {0, 50, 500})
        keystroke(cached);

    QList<RecordingTable::Row> oneName;
    QList<RecordingTable::Row> manyNames;
    for (int i = 0; i < kRecordings; ++i) {
        Rec r;
        r.name = QStringLiteral("Show");
        r.seriesId = i % 7 == 0 ? 0 : 1 + i % 13;
        r.recordedAt = at(i % 500);
        r.playId = uint(i + 1);
        oneName.append(r.toRow());
        r.name = QStringLiteral("Programme %1").arg(i);
        r.seriesId = 0;
        r.recordedAt = at(i);
        manyNames.append(r.toRow());
    }
    grouping("one name, mixed ids", oneName);
    grouping("10,000 names", manyNames);
    return 0;
}
