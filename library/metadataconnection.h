#pragma once

#include <QSqlDatabase>
#include <QString>

// One read-only use of a recording's tn_metadata.db under a connection of its own, named by the
// use's prefix and a fresh UUID, closed and removed when the object goes out of scope.
//
// The files come from devices, so the database is opened read-only and with trusted_schema off:
// views and triggers in a crafted file cannot call functions or virtual tables that have side
// effects. Queries made on database() must be destroyed before this object.
//
// Thread contract: an object belongs to the thread that made it; any number may exist at once,
// on any threads, over the same file.
class MetadataConnection
{
public:
    MetadataConnection(const QString &prefix, const QString &databasePath);
    ~MetadataConnection();

    MetadataConnection(const MetadataConnection &) = delete;
    MetadataConnection &operator=(const MetadataConnection &) = delete;

    // True when the database opened read-only with trusted_schema off.
    bool isOpen() const { return m_open; }
    // The driver's error text when isOpen() is false.
    QString errorText() const { return m_error; }
    QSqlDatabase database() const { return m_db; }
    QString connectionName() const { return m_name; }

private:
    QString m_name;
    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
};
