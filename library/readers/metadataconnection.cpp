#include "metadataconnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

namespace {

// The deadline of the statement that runs on this thread. A connection is used by one thread at
// a time and its statements run one after the other, so one deadline per thread serves them all.
thread_local std::chrono::steady_clock::time_point statementDeadline;

// Every statement run starts its own deadline.
int onStatementStart(unsigned, void *, void *, void *)
{
    statementDeadline = std::chrono::steady_clock::now() + MetadataConnection::kStatementDeadline;
    return 0;
}

// Called every thousand virtual machine steps; non-zero interrupts the statement.
int onProgress(void *)
{
    return std::chrono::steady_clock::now() > statementDeadline ? 1 : 0;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace

QString MetadataConnection::readOnlyUri(const QString &path)
{
    if (path.contains(QChar(0)))
        return QString();
    // Every byte but the unreserved ones and the separators is percent-encoded, so '?', '#', '%'
    // and '&' in a folder name stay part of the path.
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    QByteArray uri("file://");
    if (!absolute.startsWith(QLatin1Char('/')))
        uri += '/'; // a drive letter: file:///C:/...
    uri += absolute.toUtf8().toPercentEncoding("/:");
    uri += "?mode=ro&immutable=1";
    return QString::fromLatin1(uri);
}

bool MetadataConnection::applyLimits(const QSqlDatabase &database)
{
    sqlite3 *db = handleOf(database);
    if (!db)
        return false;
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kValueLimit);
    onStatementStart(0, nullptr, nullptr, nullptr);
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatementStart, nullptr);
    sqlite3_progress_handler(db, 1000, onProgress, nullptr);
    return true;
}

bool MetadataConnection::hardenStateWriter(const QSqlDatabase &database, QString *error)
{
    sqlite3 *db = handleOf(database);
    if (!db || !applyLimits(database)) {
        *error = QStringLiteral("no SQLite handle");
        return false;
    }
    const struct
    {
        int option;
        int value;
    } settings[] = {
            {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
            {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
            {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
            {SQLITE_DBCONFIG_DEFENSIVE, 1},
    };
    for (const auto &setting : settings) {
        int now = -1;
        if (sqlite3_db_config(db, setting.option, setting.value, &now) != SQLITE_OK
            || now != setting.value) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
    }
    // One ordinary table named state (it has a root page) and no trigger on it.
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT type, rootpage FROM sqlite_schema "
                                "WHERE lower(name) = 'state' "
                                "OR (type = 'trigger' AND lower(tbl_name) = 'state')",
                                -1, &statement, nullptr);
    bool table = false;
    QString refused;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(statement)) != SQLITE_ROW)
            break;
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        if (type == "table" && sqlite3_column_int64(statement, 1) != 0)
            table = true;
        else if (type == "trigger")
            refused = QStringLiteral("state carries a trigger");
        else
            refused = QStringLiteral("state is not an ordinary table");
    }
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    if (rc != SQLITE_OK)
        refused = QString::fromUtf8(sqlite3_errmsg(db));
    else if (refused.isEmpty() && !table)
        refused = QStringLiteral("no state table");
    sqlite3_finalize(statement);
    if (!refused.isEmpty()) {
        *error = refused;
        return false;
    }
    return true;
}

MetadataConnection::MetadataConnection(const QString &prefix, const QString &databasePath)
    : m_name(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const QString uri = readOnlyUri(databasePath);
    if (uri.isEmpty()) {
        m_error = QStringLiteral("not a usable path");
        return;
    }
    m_db.setDatabaseName(uri);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return;
    }
    m_open = harden();
}

bool MetadataConnection::harden()
{
    if (!applyLimits(m_db)) {
        m_error = QStringLiteral("no SQLite handle");
        return false;
    }
    sqlite3 *db = handleOf(m_db);

    int trusted = 1;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK
        || trusted != 0) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // Only a row whose type is exactly 'table' with a root page is an ordinary table: SQLite
    // builds each object from its statement and accepts a type column in any case ("vieW"),
    // and a virtual table is a table without a root page.
    // A file that is no database at all fails here too; its users' own queries then fail with
    // the same error, so the open is left to succeed.
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT lower(name) FROM sqlite_schema "
                           "WHERE lower(name) IN ('info', 'state', 'flow') "
                           "AND lower(type) NOT IN ('index', 'trigger') "
                           "AND NOT (type = 'table' AND rootpage <> 0)",
                           -1, &statement, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            m_notOrdinary.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    for (const char *name : {"info", "flow"}) {
        if (m_notOrdinary.contains(QLatin1String(name))) {
            m_error = QStringLiteral("%1 is not an ordinary table").arg(QLatin1String(name));
            return false;
        }
    }
    return true;
}

bool MetadataConnection::firstValue(const char *sql, QByteArray *value, QString *error) const
{
    *value = QByteArray();
    sqlite3 *db = m_open ? handleOf(m_db) : nullptr;
    if (!db) {
        *error = m_open ? QStringLiteral("no SQLite handle") : m_error;
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const void *bytes = sqlite3_column_blob(statement, 0);
            const int size = sqlite3_column_bytes(statement, 0);
            *value = bytes ? QByteArray(static_cast<const char *>(bytes), size) : QByteArray("");
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}

bool MetadataConnection::isOrdinaryTable(const QString &name) const
{
    return m_open && !m_notOrdinary.contains(name.toLower());
}

MetadataConnection::~MetadataConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}
