/*
 * Writes the state of a DeviceStack as text and builds a second stack from the same rows and
 * settings, so that two stacks can be compared as plain strings. snapshot() reads the filter, the
 * series rows, the view and the requested episode models in a fixed order. freshCopy() sets up its
 * stack from the current values of the given one instead of repeating the changes that led to
 * them.
 */
#include "modelstack.h"

#include <QTextStream>

namespace {

// Calls itself for nested values: a map with a = 1 and b = the list 2, 3 becomes {a=1,b=[2,3]}.
// QVariantMap keeps its keys sorted, so equal maps give equal text.
QString text(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    if (v.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        QStringList parts;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            parts.append(it.key() + '=' + text(it.value()));
        return '{' + parts.join(',') + '}';
    }
    if (v.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &e : v.toList())
            parts.append(text(e));
        return '[' + parts.join(',') + ']';
    }
    // An invalid value prints as "null", which keeps it apart from an empty string.
    return v.isValid() ? v.toString() : QStringLiteral("null");
}

QString rowsOf(const QAbstractItemModel *m, const QByteArray &roleName)
{
    return column(m, roleName).join(' ');
}

} // namespace

QString snapshot(DeviceStack &s, const QStringList &episodeKeys)
{
    QString out;
    QTextStream ts(&out);
    ts << "filter: " << rowsOf(&s.filter, "playId") << '\n';
    const QHash<int, QByteArray> roles = s.series.roleNames();
    QList<int> ids = roles.keys();
    // roleNames() returns a QHash, whose order is not fixed, so without sorting equal rows could
    // print their roles in different orders.
    std::sort(ids.begin(), ids.end());
    for (int r = 0; r < s.series.rowCount(); ++r) {
        ts << "series " << r << ':';
        for (int id : ids)
            ts << ' ' << roles.value(id) << '=' << text(s.series.index(r, 0).data(id));
        ts << '\n';
    }
    SeriesViewModel *v = s.view();
    ts << "view: key=" << v->key() << " season=" << v->season() << " count=" << v->count()
       << " total=" << v->total() << " filtering=" << v->filtering() << " shown=" << v->shown()
       << " matched=" << v->matched() << " seasons=" << text(v->seasons())
       << " search=" << v->searchText() << " showAll=" << v->showAll() << " name=" << v->name()
       << " poster=" << v->posterUrl() << '\n';
    ts << "view rows: " << rowsOf(v, "playId") << '\n';
    ts << "view new: " << text(v->newPlayIds()) << " values: " << text(v->seriesValues("playId"))
       << '\n';
    for (const QString &key : episodeKeys)
        ts << "episodes " << key << ": " << rowsOf(s.episodes(key), "playId") << '\n';
    return out;
}

std::unique_ptr<DeviceStack> freshCopy(DeviceStack &s)
{
    auto f = std::make_unique<DeviceStack>(s.table.allRows(), false);
    f->filter.setShowAtsc3(s.filter.showAtsc3());
    f->filter.setFilterText(s.filter.filterText());
    f->filter.setChip(s.filter.chip());
    // The season last: the live page only ever holds a season that its recount accepted.
    f->view()->setKey(s.view()->key());
    f->view()->setShowAll(s.view()->showAll());
    f->view()->setSeason(s.view()->season());
    // Comes after all the setters, so that it covers every change made to the copy before the
    // caller gets it.
    settle();
    return f;
}
