// Random changes applied to live models, compared after every step with models built afresh from
// the same recordings and settings. Set OMBREL_MODELS_SEED to replay one seed.

#include "modelstack.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The entries meet once case is folded and outer spaces are trimmed: " News" with "news", "Show"
// with "SHOW ". The last one ends in the long s (U+017F), which case folding turns into a plain s
// but toLower() leaves alone, so a group key built in two different ways would show up here.
const QStringList kNames{" News", "news",   "Movie", "Show",
                         "SHOW ", "Sports", "",      QString::fromUtf8("Newſ")};
// Zero is listed three times, so half of the picks have no series id of their own and the other
// half share 5, 7 and 9.
const QList<qint64> kIds{0, 0, 0, 5, 7, 9};
const QStringList kTitles{"", "Pilot", "Finale 2", "Chapter 2", "Evening", "Alpha"};
const QStringList kSearches{"", "news", "a", "show 2", "zzz", "e", "NEWS", "  s  ", "pilot"};

// Draws recordings and changes from one seeded generator, so a seed repeats the whole run. Adding,
// removing or reordering a draw anywhere in the class gives every seed a different run.
class Run
{
public:
    explicit Run(quint32 seed)
        : m_rng(seed)
    { }

    Rec randomRec()
    {
        Rec r;
        r.name = pick(kNames);
        r.seriesId = pick(kIds);
        r.title = pick(kTitles);
        // The range is -1 to 3: bounded(5) gives 0 to 4.
        r.season = int(m_rng.bounded(5)) - 1;
        // Hour 0 becomes an invalid date-time, hours 1 to 7 real ones. With so few values, several
        // rows often share a start and sorting has to break ties.
        const int hour = int(m_rng.bounded(8));
        r.recordedAt = hour == 0 ? QDateTime() : at(hour);
        r.posterUrl = QStringList{"", "", "p1", "p2"}.at(int(m_rng.bounded(4)));
        r.atscVersion = QList<int>{1, 1, 3, -1}.at(int(m_rng.bounded(4)));
        r.isNew = chance(2);
        r.watched = chance(3);
        r.isRecording = chance(6);
        r.onComputer = chance(3);
        // Counts up and is never reused in a run, so a play id tells two otherwise equal
        // recordings apart.
        r.playId = m_nextPlayId++;
        return r;
    }

    void populate(DeviceStack &s, int n)
    {
        QList<RecordingTable::Row> rows;
        for (int i = 0; i < n; ++i)
            rows.append(randomRec().toRow());
        s.table.reset(rows);
    }

    // One random change of the recordings, the filter, the series page or the cached lists.
    QString change(DeviceStack &s, QStringList &episodeKeys)
    {
        // Returns a short text for the failure report. The doubled case labels make inserts,
        // removals and seen-mark updates twice as likely as the other changes.
        RecordingTable &t = s.table;
        const int n = t.rowCount();
        switch (m_rng.bounded(14)) {
        case 0:
        case 1: {
            // The bound n + 1 lets the row land after the last one, and gives row 0 when the table
            // is empty.
            const int row = int(m_rng.bounded(n + 1));
            t.insert(row, randomRec().toRow());
            return QStringLiteral("insert %1").arg(row);
        }
        case 2:
        case 3:
            if (n == 0)
                return "nothing to remove";
            {
                const int row = int(m_rng.bounded(n));
                t.remove(row);
                return QStringLiteral("remove %1").arg(row);
            }
        case 4:
        case 5:
            if (n == 0)
                return "nothing to update";
            {
                // What a box announces: seen marks and play positions.
                const int row = int(m_rng.bounded(n));
                t.update(row,
                         {{"isNew", chance(3)},
                          {"watched", chance(2)},
                          {"position", int(m_rng.bounded(100))}},
                         {"position", "watched", "isNew"});
                return QStringLiteral("update %1").arg(row);
            }
        case 6:
            // The local library gained or lost copies.
            for (int row = 0; row < n; ++row) {
                // The flips stay silent until the one announcement after the loop, so a live model
                // has to read all rows again and not just one.
                if (chance(4))
                    t.setQuiet(row, "onComputer", !t.value(row, "onComputer").toBool());
            }
            t.announceAll("onComputer");
            return "local index";
        case 7:
            if (n == 0)
                return "nothing to regroup";
            {
                const int row = int(m_rng.bounded(n));
                Rec r = randomRec();
                // Only the name, the series id and the start are taken from the new recording,
                // which can move the row to another group. The empty role list announces all
                // roles.
                t.update(row,
                         {{"name", r.name},
                          {"seriesId", r.seriesId},
                          {"recordedAt",
                           r.recordedAt.isValid() ? QVariant(r.recordedAt) : QVariant()}},
                         {});
                return QStringLiteral("regroup %1").arg(row);
            }
        case 8: {
            QList<RecordingTable::Row> rows = t.allRows();
            for (RecordingTable::Row &row : rows) {
                if (chance(3))
                    row.insert("isNew", !row.value("isNew").toBool());
            }
            // The empty test comes first, so no index is ever drawn from an empty list.
            if (!rows.isEmpty() && chance(2))
                rows.removeAt(int(m_rng.bounded(rows.size())));
            if (chance(2))
                rows.append(randomRec().toRow());
            t.reset(rows);
            return "new listing";
        }
        case 9: {
            const int chip = int(m_rng.bounded(3));
            s.filter.setChip(chip);
            return QStringLiteral("chip %1").arg(chip);
        }
        case 10: {
            const QString text = pick(kSearches);
            s.filter.setFilterText(text);
            return QStringLiteral("search '%1'").arg(text);
        }
        case 11:
            s.filter.setShowAtsc3(!s.filter.showAtsc3());
            return QStringLiteral("showAtsc3 %1").arg(s.filter.showAtsc3());
        case 12: {
            SeriesViewModel *v = s.view();
            switch (m_rng.bounded(3)) {
            case 0: {
                QString key = randomKey(s);
                v->setKey(key);
                return QStringLiteral("page '%1'").arg(key);
            }
            case 1: {
                // The season stays -2 when the page lists no seasons, and otherwise in one draw
                // out of four.
                int season = -2;
                const QVariantList seasons = v->seasons();
                if (!seasons.isEmpty() && !chance(4))
                    season = seasons.at(int(m_rng.bounded(seasons.size()))).toMap().value("season").toInt();
                v->setSeason(season);
                return QStringLiteral("season %1").arg(season);
            }
            default:
                v->setShowAll(!v->showAll());
                return QStringLiteral("showAll %1").arg(v->showAll());
            }
        }
        default: {
            const QString key = randomKey(s);
            // Each key is watched once, and the list only grows. The test passes it to both
            // snapshots, so every episode list opened so far is compared after each step.
            if (!episodeKeys.contains(key)) {
                episodeKeys.append(key);
                s.watch(s.episodes(key));
            }
            return QStringLiteral("episodes '%1'").arg(key);
        }
        }
    }

    // Lets the test draw its step sizes from the same generator, which keeps them under the seed
    // as well.
    int bounded(int n) { return int(m_rng.bounded(n)); }

private:
    template <typename T>
    T pick(const QList<T> &list)
    {
        return list.at(int(m_rng.bounded(list.size())));
    }
    // True once in oneIn draws on average: chance(4) is true for a quarter of them.
    bool chance(int oneIn) { return m_rng.bounded(oneIn) == 0; }

    // With series present, three draws in four take the key of a real one. The rest are split
    // between the empty key and "s:" with an id from kIds, which may name a series that is not in
    // the list.
    QString randomKey(DeviceStack &s)
    {
        const int rows = s.series.rowCount();
        if (rows > 0 && !chance(4))
            return s.series.index(int(m_rng.bounded(rows)), 0).data(SeriesModel::GroupKeyRole).toString();
        if (chance(2))
            return QString();
        return QStringLiteral("s:%1").arg(pick(kIds));
    }

    QRandomGenerator m_rng;
    uint m_nextPlayId = 1;
};

} // namespace

class TestModelDifferential : public QObject
{
    Q_OBJECT

private slots:
    void liveEqualsFresh_data();
    void liveEqualsFresh();
};

void TestModelDifferential::liveEqualsFresh_data()
{
    QTest::addColumn<quint32>("seed");
    bool ok = false;
    // An unset or non-numeric variable leaves ok false, and the fixed seeds run instead.
    const quint32 only = qEnvironmentVariable("OMBREL_MODELS_SEED").toUInt(&ok);
    if (ok) {
        QTest::newRow("given seed") << only;
        return;
    }
    for (quint32 seed : {1u, 2u, 3u, 20240301u})
        QTest::addRow("seed %u", seed) << seed;
}

// Keeps one stack alive through 1000 steps and compares its snapshot with that of a stack built
// anew from its present state. A live model that misses an update differs from the fresh one at
// that step.
void TestModelDifferential::liveEqualsFresh()
{
    QFETCH(quint32, seed);
    Run run(seed);
    DeviceStack live;
    run.populate(live, 30);
    QStringList episodeKeys;
    settle();

    QStringList history;
    for (int step = 0; step < 1000; ++step) {
        // Several changes in one event-loop turn, as a refresh or a fast typist makes them.
        const int changes = 1 + run.bounded(3);
        // The models are not settled between these changes, so they also have to cope with changes
        // that pile up.
        for (int i = 0; i < changes; ++i)
            history.append(run.change(live, episodeKeys));
        settle();
        // A check that fails outside this function marks the test as failed without leaving the
        // loop, so the loop looks for it here.
        if (QTest::currentTestFailed())
            break;

        const auto fresh = freshCopy(live);
        const QString got = snapshot(live, episodeKeys);
        const QString want = snapshot(*fresh, episodeKeys);
        if (got != want) {
            // Shows the last six changes: with 10 in the history it starts at 4, with 3 it starts
            // at 0. A step makes at most three, so the step before is at least partly included.
            qWarning().noquote() << "last changes:"
                                 << history.mid(std::max(0, int(history.size()) - 6)).join("; ");
            qWarning().noquote() << "live:\n" << got << "\nfresh:\n" << want;
        }
        // Both %1 marks take the seed and %2 the step, so the message holds the setting that
        // replays the run.
        QVERIFY2(got == want,
                 qPrintable(
                         QStringLiteral("seed %1 (OMBREL_MODELS_SEED=%1), step %2").arg(seed).arg(step)));
    }
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestModelDifferential)
#include "tst_modeldifferential.moc"
