/*
 * Builds recording folders on disk for tests and fingerprints folders afterwards. Database work
 * runs through withDatabase, which lends a short-lived SQLite connection to a callback and returns
 * the callback's result. writeRecording composes well-formed JSON and hands it to writeMetadata,
 * which recreates the database file and stores the given bytes without parsing them. No state is
 * kept between calls, and failures come back as false.
 */
#include "recordingfixture.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <functional>

namespace RecordingFixture {

namespace {

QVariant jsonValue(const QByteArray &bytes, Form form)
{
    // The variant's type decides how SQLite stores the value: a QByteArray is bound as a BLOB,
    // which a TEXT column keeps as it is, and a QString as text. Bytes that are not valid UTF-8
    // survive only as Blob, since fromUtf8 replaces them.
    return form == Form::Blob ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes));
}

bool insertRow(QSqlDatabase &db, const QString &table, int id, const QVariant &json)
{
    QSqlQuery query(db);
    // A table name cannot be a bound parameter, so it is pasted into the SQL and must come from
    // the code itself.
    query.prepare(QStringLiteral("INSERT INTO %1(ID, Json) VALUES(?, ?)").arg(table));
    query.addBindValue(id);
    query.addBindValue(json);
    return query.exec();
}

// Runs work on a connection of its own to the SQLite file at dbPath (made when missing); false
// when the file does not open or work fails.
bool withDatabase(const QString &dbPath, const std::function<bool(QSqlDatabase &)> &work)
{
    // Connection names are shared by the whole process, and adding one that exists replaces it; a
    // fresh UUID keeps nested or repeated calls apart.
    const QString name = QStringLiteral("fixture-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (db.open()) {
            ok = work(db);
            db.close();
        }
    }
    // Only after the inner block has destroyed db, as Qt warns when a connection is removed while
    // a handle to it still exists.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool writeMetadata(const QString &folder, const Metadata &metadata)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString dbPath = folder + QStringLiteral("/tn_metadata.db");
    // The CREATE TABLE statements below fail if the old tables are still there.
    QFile::remove(dbPath);
    return withDatabase(dbPath, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        bool ok = query.exec(QStringLiteral("CREATE TABLE info(ID INTEGER PRIMARY KEY, Json TEXT)"))
                && query.exec(QStringLiteral(
                        "CREATE TABLE flow(ID INTEGER PRIMARY KEY, Type TEXT, Track INTEGER, "
                        "Playlist TEXT, Init BLOB, Range BLOB)"));
        if (ok && metadata.stateTable)
            ok = query.exec(QStringLiteral("CREATE TABLE state(ID INTEGER PRIMARY KEY, Json TEXT)"));
        // Tests for null, not empty: an empty but non-null array still writes a row, with an empty
        // Json value.
        if (ok && !metadata.info.isNull())
            ok = insertRow(db, QStringLiteral("info"), metadata.infoRowId,
                           jsonValue(metadata.info, metadata.infoForm));
        if (ok && metadata.stateTable && !metadata.state.isNull())
            ok = insertRow(db, QStringLiteral("state"), 1,
                           jsonValue(metadata.state, metadata.stateForm));
        return ok;
    });
}

QByteArray infoJson(const QByteArray &programMembers, const QByteArray &channelMembers)
{
    // The arguments go inside the braces, unparsed: "name":"News" alone gives
    // {"program":{"name":"News"},"channel":{}}, and broken members stay broken.
    return "{\"program\":{" + programMembers + "},\"channel\":{" + channelMembers + "}}";
}

bool writeRecording(const QString &folder, const QString &name, int season, int episode,
                    const QByteArray &extraProgramMembers, const QString &channelId)
{
    // Members that do not parse give an empty object. The name, season and episode inserted below
    // replace extra members with the same keys.
    QJsonObject program = QJsonDocument::fromJson('{' + extraProgramMembers + '}').object();
    program.insert(QStringLiteral("name"), name);
    // Zero is written as a real season number; any negative value leaves the key out.
    if (season >= 0)
        program.insert(QStringLiteral("season_num"), season);
    if (episode >= 0)
        program.insert(QStringLiteral("episode_num"), episode);
    Metadata metadata;
    QJsonObject info{{QStringLiteral("program"), program}};
    if (!channelId.isEmpty())
        info.insert(QStringLiteral("channel"), QJsonObject{{QStringLiteral("id"), channelId}});
    metadata.info = QJsonDocument(info).toJson(QJsonDocument::Compact);
    return writeMetadata(folder, metadata);
}

bool runSql(const QString &dbPath, const QStringList &statements)
{
    return withDatabase(dbPath, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            // Stops at the first failure; statements already run stay in effect unless the list
            // opened a transaction itself.
            if (!query.exec(statement)) {
                qWarning().noquote() << "fixture:" << statement << query.lastError().text();
                return false;
            }
        }
        query.finish();
        return true;
    });
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QMap<QString, QByteArray> folderDigest(const QString &folder)
{
    QMap<QString, QByteArray> digest;
    const QDir root(folder);
    // Hidden files count too, but folders do not, so an added empty folder leaves the digest
    // unchanged.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            digest.insert(root.relativeFilePath(path),
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return digest;
}

} // namespace RecordingFixture
