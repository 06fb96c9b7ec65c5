#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>

// One read-only use of a recording's tn_metadata.db under a connection of its own, named by the
// use's prefix and a fresh UUID, closed and removed when the object goes out of scope.
//
// The files come from devices and from other machines, so the connection is opened to read only
// and to leave the folder exactly as it was:
//  - as an immutable file (SQLite URI "mode=ro&immutable=1", the path percent-encoded): no lock,
//    no journal or -wal/-shm file is ever made beside it, so a folder on read-only media opens
//    too. The content of a -wal file that another program left is not read;
//  - with trusted_schema off: views and triggers cannot call functions with side effects;
//  - refused when info or flow is anything but an ordinary table (a view or a virtual table
//    could make every read endless or huge); a state that is not one is to be left unread
//    (isOrdinaryTable);
//  - with a value length limit (kValueLimit) and a deadline per statement (kStatementDeadline):
//    a statement that runs longer fails as interrupted.
// Queries made on database() must be destroyed before this object.
//
// Thread contract: an object belongs to the thread that made it; any number may exist at once,
// on any threads, over the same file.
class MetadataConnection
{
public:
    // The longest string or blob a statement may make or read: far above a day-long recording's
    // flow rows (its Range blob is about 350 KB, its Playlist text about 2 MB).
    static constexpr int kValueLimit = 8 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kStatementDeadline{1000};

    MetadataConnection(const QString &prefix, const QString &databasePath);
    ~MetadataConnection();

    MetadataConnection(const MetadataConnection &) = delete;
    MetadataConnection &operator=(const MetadataConnection &) = delete;

    // True when the database opened as described above.
    bool isOpen() const { return m_open; }
    // Why isOpen() is false: the driver's error text, or why the file was refused.
    QString errorText() const { return m_error; }
    QSqlDatabase database() const { return m_db; }
    QString connectionName() const { return m_name; }
    // False for info, state or flow when the file has a view or a virtual table by that name
    // (and for any name while the connection is not open).
    bool isOrdinaryTable(const QString &name) const;

    // Runs one statement and gives the first column of its first row as bytes (text or blob
    // alike); a statement without rows gives a null array. False with the SQLite error text when
    // the statement cannot be prepared or fails. Cheaper than a QSqlQuery for one value.
    bool firstValue(const char *sql, QByteArray *value, QString *error) const;

    // The SQLite URI that opens path read-only and immutable; empty for a path that no URI can
    // name (one holding a NUL character).
    static QString readOnlyUri(const QString &path);

    // The value length limit and the statement deadline on another open connection to a
    // metadata file, such as a writer's. False when the connection is not an SQLite one.
    static bool applyLimits(const QSqlDatabase &database);

    // Makes an open connection that writes the state row of a metadata file as safe as a reader:
    // the limits above, trusted_schema off, triggers and views off, defensive mode. False with
    // *error when that fails, or when the file's state is not an ordinary table or carries a
    // trigger: writing the row must run nothing the file brings.
    static bool hardenStateWriter(const QSqlDatabase &database, QString *error);

private:
    bool harden();

    QString m_name;
    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
    QStringList m_notOrdinary;
};
