#pragma once

// A recording folder for the targets that read one from disk: one scratch folder per process,
// its files replaced for each input.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

class FuzzFolder
{
public:
    FuzzFolder()
        : m_dir(QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"))
    { }

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Empties the folder and writes one file into it.
    bool reset(const QString &name, const QByteArray &bytes)
    {
        clear();
        QFile out(file(name));
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
    }

    void clear() const
    {
        const QDir dir(path());
        for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(dir.filePath(entry));
    }

    QStringList entries() const
    {
        return QDir(path()).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QByteArray read(const QString &name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // A metadata database as the devices write it, whose info row holds the given bytes.
    bool writeMetadata(const QByteArray &infoJson)
    {
        clear();
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("fuzz-writer"));
            db.setDatabaseName(file(QStringLiteral("tn_metadata.db")));
            if (db.open()) {
                QSqlQuery q(db);
                ok = q.exec(QStringLiteral("PRAGMA journal_mode=OFF"))
                        && q.exec(QStringLiteral(
                                "CREATE TABLE info(ID INTEGER PRIMARY KEY, Json BLOB)"))
                        && q.prepare(QStringLiteral("INSERT INTO info(ID, Json) VALUES(1, ?)"));
                if (ok) {
                    q.addBindValue(infoJson);
                    ok = q.exec();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fuzz-writer"));
        return ok;
    }

private:
    QTemporaryDir m_dir;
};
