/*
 * Holds recordings in memory as a list model whose rows tests can set and change by role name.
 * Each row is a flat vector with one slot per role id, counted from the lowest id, so data() is an
 * index calculation instead of a hash lookup. Rows enter through pack() and come back as
 * name-to-value maps through row(). Changes to the row list are wrapped in the begin and end calls
 * that attached proxies rely on, while values can be changed with or without a signal.
 */
#include "recordingtable.h"

#include "librarymodel.h"
#include "localsource.h"

#include <algorithm>

RecordingTable::RecordingTable(const QHash<int, QByteArray> &roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(roles)
{
    // Start values that the first role replaces, whatever its id. With no roles they would
    // survive, hence the separate empty case below.
    int lo = INT_MAX;
    int hi = INT_MIN;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        m_ids.insert(it.value(), it.key());
        lo = std::min(lo, it.key());
        hi = std::max(hi, it.key());
    }
    // Slot = id - m_base. The device roles run from 257 to 283, giving base 257 and width 27, so
    // "posterUrl" with id 269 sits in slot 12. A gap between ids would only cost an unused slot.
    m_base = roles.isEmpty() ? 0 : lo;
    m_width = roles.isEmpty() ? 0 : hi - lo + 1;
}

QHash<int, QByteArray> RecordingTable::deviceRoles()
{
    // The device recordings model's table; its own test checks that the two agree.
    const char *names[] = {"name",        "title",         "seasonEpisode", "channel",
                           "atscVersion", "description",   "recordedAt",    "duration",
                           "playId",      "entryId",       "position",      "thumbName",
                           "posterUrl",   "driveBasename", "numBytes",      "airDate",
                           "isSeries",    "isRecording",   "isEncrypted",   "isPartial",
                           "seriesId",    "watched",       "season",        "episode",
                           "isNew",       "onComputer",    "copyOnComputer"};
    QHash<int, QByteArray> roles;
    // Ids follow the order of the names, so moving or inserting a name shifts the id of every
    // later one.
    int role = 257;
    for (const char *name : names)
        roles.insert(role++, name);
    return roles;
}

QHash<int, QByteArray> RecordingTable::libraryRoles()
{
    // The source is a named local, so it outlives the temporary model that points to it.
    LocalSource source;
    return LibraryModel(&source).roleNames();
}

int RecordingTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Roles outside the table, such as Qt::DisplayRole (0 - 257 is negative), end as an invalid
    // QVariant below.
    const int slot = role - m_base;
    if (slot < 0 || slot >= m_width)
        return {};
    return m_rows.at(index.row()).at(slot);
}

// Names the table has no role for are dropped, and roles the row does not mention stay invalid.
QVector<QVariant> RecordingTable::pack(const Row &row) const
{
    QVector<QVariant> values(m_width);
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const int id = m_ids.value(it.key(), -1);
        if (id >= 0)
            values[id - m_base] = it.value();
    }
    return values;
}

RecordingTable::Row RecordingTable::row(int r) const
{
    Row out;
    for (auto it = m_roles.cbegin(); it != m_roles.cend(); ++it) {
        const QVariant &v = m_rows.at(r).at(it.key() - m_base);
        // Unset slots are left out, so packing the result again gives the same vector.
        if (v.isValid())
            out.insert(it.value(), v);
    }
    return out;
}

QList<RecordingTable::Row> RecordingTable::allRows() const
{
    QList<Row> out;
    for (int r = 0; r < m_rows.size(); ++r)
        out.append(row(r));
    return out;
}

// An unknown name gives an invalid QVariant, but r must be an existing row.
QVariant RecordingTable::value(int r, const QByteArray &name) const
{
    const int id = role(name);
    return id < 0 ? QVariant() : m_rows.at(r).at(id - m_base);
}

void RecordingTable::reset(const QList<Row> &rows)
{
    beginResetModel();
    m_rows.clear();
    for (const Row &row : rows)
        m_rows.append(pack(row));
    endResetModel();
}

void RecordingTable::insert(int at, const Row &row)
{
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(at, pack(row));
    endInsertRows();
}

void RecordingTable::remove(int at)
{
    beginRemoveRows(QModelIndex(), at, at);
    m_rows.removeAt(at);
    endRemoveRows();
}

// Writes all values first, then emits a single dataChanged, so listeners never see a half-updated
// row. The announced roles are independent of the values written; an empty list tells listeners
// that any role may have changed.
void RecordingTable::update(int r, const Row &values, const QList<QByteArray> &announced)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setQuiet(r, it.key(), it.value());
    QList<int> roles;
    for (const QByteArray &name : announced)
        roles.append(role(name));
    emit dataChanged(index(r), index(r), roles);
}

// Changes the value without a signal, so attached models do not hear of it until something is
// announced.
void RecordingTable::setQuiet(int r, const QByteArray &name, const QVariant &v)
{
    const int id = role(name);
    if (id >= 0)
        m_rows[r][id - m_base] = v;
}

void RecordingTable::announceAll(const QByteArray &name)
{
    // An empty table has no first and last index to report.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {role(name)});
}

RecordingTable::Row Rec::toRow() const
{
    RecordingTable::Row r;
    r.insert("name", name);
    r.insert("title", title);
    r.insert("seriesId", seriesId);
    r.insert("isSeries", seriesId != 0);
    // A QVariant holding an invalid QDateTime would itself count as valid; the empty one makes
    // row() leave the role out.
    r.insert("recordedAt", recordedAt.isValid() ? QVariant(recordedAt) : QVariant());
    r.insert("season", season);
    r.insert("posterUrl", posterUrl);
    r.insert("atscVersion", atscVersion);
    r.insert("isNew", isNew);
    r.insert("watched", watched);
    r.insert("isRecording", isRecording);
    r.insert("onComputer", onComputer);
    r.insert("playId", playId);
    return r;
}

// Counts hours from midnight local time on 1 March 2024: at(25) is 2 March, 01:00, and a negative
// count reaches back into February. The cast keeps the multiplication from overflowing int.
QDateTime at(int hours)
{
    return QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs(qint64(hours) * 3600);
}
