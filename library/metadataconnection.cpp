/*
 * Ties a uniquely named SQLite connection to an object's lifetime; whichever constructor step
 * fails, the destructor still removes the connection.
 */
#include "metadataconnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

MetadataConnection::MetadataConnection(const QString &prefix, const QString &databasePath)
    : m_name(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(databasePath);
    // Takes effect only when set before open().
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return;
    }
    QSqlQuery pragma(m_db);
    if (!pragma.exec(QStringLiteral("PRAGMA trusted_schema=OFF"))) {
        m_error = pragma.lastError().text();
        return;
    }
    m_open = true;
}

MetadataConnection::~MetadataConnection()
{
    m_db.close();
    // Drops the member's reference first; removeDatabase warns that the connection is still in use
    // otherwise.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}
