/*
 * Keeps two tables behind one SQLite connection: a seen row per device and key, and a seeded row
 * per device that has been listed once. The constructor keeps the connection name only when every
 * set-up step succeeded; later calls test that name and look the connection up by it. sync()
 * compares a listing with the stored rows, markSeen() adds rows and forget() clears both tables,
 * each in one transaction.
 */
#include "seenstore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The error is written only on failure, so a chain of calls joined with && stops at the first
// failing statement and keeps its error.
bool run(QSqlDatabase &db, const QString &statement, QSqlError *error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    *error = query.lastError();
    return false;
}

} // namespace

SeenStore::SeenStore(const QString &path)
{
    // The object's address makes the name unique among live stores, since Qt keeps connections in
    // one table by name.
    const QString name = QStringLiteral("ombrel_state_%1").arg(quintptr(this));
    QSqlError queryError;
    bool ok = false;
    {
        // SQLite creates a missing file but not its folders. The handle and its queries live in
        // this block because removeDatabase() below needs them gone first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            // Stays -1 when the version can't be read, which fails the set-up. A new file reads 0
            // and gets its tables built; 1 keeps the stored rows.
            int version = -1;
            {
                QSqlQuery query(db);
                if (!query.exec(QStringLiteral("PRAGMA user_version")))
                    queryError = query.lastError();
                else if (query.next())
                    version = query.value(0).toInt();
            }
            ok = version >= 0;
            const bool fresh = version < 1;
            // Tables and version number are committed together, so an interrupted set-up still
            // reads as version 0 and is done again at the next start.
            if (ok && fresh) {
                ok = db.transaction()
                        && run(db, QStringLiteral("DROP TABLE IF EXISTS seen"), &queryError)
                        && run(db, QStringLiteral("DROP TABLE IF EXISTS seeded"), &queryError);
            }
            ok = ok
                    && run(db,
                           QStringLiteral("CREATE TABLE IF NOT EXISTS seen(device_id TEXT, "
                                          "rec_key TEXT, first_seen INTEGER, "
                                          "PRIMARY KEY(device_id, rec_key))"),
                           &queryError)
                    && run(db,
                           QStringLiteral("CREATE TABLE IF NOT EXISTS seeded(device_id TEXT "
                                          "PRIMARY KEY, at INTEGER)"),
                           &queryError);
            if (ok && fresh)
                ok = run(db, QStringLiteral("PRAGMA user_version = 1"), &queryError) && db.commit();
        }
        if (!ok) {
            // A failed statement leaves its own error; a failed open, begin or commit shows only
            // on the connection.
            const QString errorText = queryError.isValid() ? queryError.text()
                                                           : db.lastError().text();
            qWarning().noquote() << "SeenStore: can't open" << path << ":" << errorText;
            db.close();
        }
    }
    if (ok)
        m_connectionName = name;
    else
        QSqlDatabase::removeDatabase(name);
}

SeenStore::~SeenStore()
{
    if (m_connectionName.isEmpty())
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Callers check the connection and hold the transaction. A key already stored is ignored and keeps
// its first_seen time.
void SeenStore::insertSeen(const QString &deviceId, const QStringList &keys)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO seen(device_id, rec_key, first_seen) VALUES(?, ?, ?)"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &key : keys) {
        query.addBindValue(deviceId);
        query.addBindValue(key);
        query.addBindValue(now);
        query.exec();
    }
}

void SeenStore::markSeen(const QString &deviceId, const QStringList &keys)
{
    if (m_connectionName.isEmpty() || keys.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.transaction();
    insertSeen(deviceId, keys);
    db.commit();
}

QSet<QString> SeenStore::sync(const QString &deviceId, const QStringList &keys)
{
    const QSet<QString> current(keys.cbegin(), keys.cend());
    if (m_connectionName.isEmpty())
        return current;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.transaction();

    // Only the seeded row tells a first listing; a device may have seen rows from markSeen()
    // without one.
    bool seeded = false;
    {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT 1 FROM seeded WHERE device_id = ?"));
        query.addBindValue(deviceId);
        seeded = query.exec() && query.next();
    }
    if (!seeded) {
        // The device's first listing: everything it lists now counts as seen.
        insertSeen(deviceId, keys);
        QSqlQuery query(db);
        // Written even for an empty listing, so recordings that appear later on that device count
        // as new.
        query.prepare(QStringLiteral("INSERT INTO seeded(device_id, at) VALUES(?, ?)"));
        query.addBindValue(deviceId);
        query.addBindValue(QDateTime::currentSecsSinceEpoch());
        query.exec();
        db.commit();
        return current;
    }
    // An empty listing from a seeded device returns before the pruning, so its stored marks
    // survive.
    if (keys.isEmpty()) {
        db.commit();
        return {};
    }

    // With a and b stored and a and c listed, a is returned, b is deleted and c stays new until
    // markSeen() stores it. Stale keys are collected first, so no row is deleted while the SELECT
    // is still reading the table.
    QSet<QString> seen;
    QStringList stale;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT rec_key FROM seen WHERE device_id = ?"));
        query.addBindValue(deviceId);
        if (query.exec()) {
            while (query.next()) {
                const QString key = query.value(0).toString();
                if (current.contains(key))
                    seen.insert(key);
                else
                    stale.append(key);
            }
        }
    }
    if (!stale.isEmpty()) {
        QSqlQuery prune(db);
        prune.prepare(QStringLiteral("DELETE FROM seen WHERE device_id = ? AND rec_key = ?"));
        for (const QString &key : std::as_const(stale)) {
            prune.addBindValue(deviceId);
            prune.addBindValue(key);
            prune.exec();
        }
    }
    db.commit();
    return seen;
}

void SeenStore::forget(const QString &deviceId)
{
    if (m_connectionName.isEmpty() || deviceId.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.transaction();
    // Both tables must go: with the seeded row left behind, the next sync would report every
    // recording as new. A table name can't be a bound value, hence the fixed names put into the
    // text.
    for (const char *table : {"seen", "seeded"}) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE device_id = ?").arg(QLatin1String(table)));
        query.addBindValue(deviceId);
        query.exec();
    }
    db.commit();
}
