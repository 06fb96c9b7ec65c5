// The library scan over a root of recording folders, each holding the same tn_metadata.db (from
// make_folders.py's odd schemas or the fuzzer), one of them also reached through a symbolic link.
// Input: the number of folders (1 to 4), then the database file.
//
// Oracles, apart from the code under test: which folders are recordings, decided here from the
// file's schema and info row as SQLite reports them on a connection of this target's own; a
// scan that reuses what it kept gives what a fresh one gives; nothing on disk changes.
#include "fuzzcheck.h"

#include "libraryscan.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

QTemporaryDir *root = nullptr;

// Whether the file is a readable recording, decided from what SQLite itself reports: info (and
// flow, when present) ordinary tables, and an info row 1 whose JSON, NULs at its end removed, is
// an object. Unknown (-1) for a value past the readers' length limit.
int isRecording(const QString &path)
{
    int verdict = 0;
    const QString name = QStringLiteral("fuzz-look");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro&immutable=1").arg(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery q(db);
            bool infoTable = false;
            bool refused = false;
            if (q.exec(QStringLiteral("SELECT type, rootpage, lower(name) FROM sqlite_master"))) {
                while (q.next()) {
                    const QString table = q.value(2).toString();
                    if (table != QLatin1String("info") && table != QLatin1String("flow"))
                        continue;
                    const QByteArray type = q.value(0).toString().toUtf8();
                    const qint64 rootpage = q.value(1).toLongLong();
                    const bool ordinary = schemaRowIsOrdinaryTable(type, rootpage);
                    if (schemaRowRefusesMetadata(type, rootpage))
                        refused = true;
                    if (table == QLatin1String("info") && ordinary)
                        infoTable = true;
                }
            }
            if (infoTable && !refused) {
                QSqlQuery row(db);
                if (row.exec(QStringLiteral("SELECT Json FROM info WHERE ID = 1")) && row.next()) {
                    QByteArray json = row.value(0).toByteArray();
                    if (json.size() > (8 << 20)) {
                        verdict = -1;
                    } else {
                        while (json.endsWith('\0'))
                            json.chop(1);
                        verdict = QJsonDocument::fromJson(json).isObject() ? 1 : 0;
                    }
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return verdict;
}

QStringList pathsOf(const QList<RecordingInfo> &list)
{
    QStringList out;
    for (const RecordingInfo &r : list)
        out << r.path + QLatin1Char('|') + r.name + QLatin1Char('|') + QString::number(r.duration);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-library-XXXXXX"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int folders = 1 + in.take<quint8>() % 4;
    const QByteArray bytes = in.rest();

    QDir(root->path()).removeRecursively();
    QDir().mkpath(root->path());
    for (int i = 0; i < folders; ++i) {
        const QString folder = root->filePath(QStringLiteral("Rec %1").arg(i));
        FUZZ_CHECK(QDir().mkpath(folder));
        QFile out(folder + QStringLiteral("/tn_metadata.db"));
        FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    // A second name for the first folder: it is read once.
    QFile::link(root->filePath(QStringLiteral("Rec 0")), root->filePath(QStringLiteral("Link")));
    const int verdict = isRecording(root->filePath(QStringLiteral("Rec 0/tn_metadata.db")));

    LibraryScanner scanner;
    const LibraryScan first = scanner.scan(root->path());
    const LibraryScan second = scanner.scan(root->path());
    const QList<RecordingInfo> fresh = scanLocalFolder(root->path());

    FUZZ_CHECK(first.rootExists && second.rootExists);
    FUZZ_CHECK(first.recordings.size() + first.unreadable.size() <= folders);
    if (verdict == 1)
        FUZZ_CHECK(first.recordings.size() == folders);
    else if (verdict == 0)
        FUZZ_CHECK(first.recordings.isEmpty());
    for (const RecordingInfo &r : first.recordings)
        FUZZ_CHECK(r.path.startsWith(root->path() + QLatin1Char('/')));
    // Kept records are the ones a fresh read gives.
    FUZZ_CHECK(pathsOf(first.recordings) == pathsOf(second.recordings));
    FUZZ_CHECK(pathsOf(first.recordings) == pathsOf(fresh));
    FUZZ_CHECK(first.unreadable == second.unreadable);

    // Nothing appeared or changed in any folder.
    for (int i = 0; i < folders; ++i) {
        const QDir folder(root->filePath(QStringLiteral("Rec %1").arg(i)));
        FUZZ_CHECK(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                   == QStringList{QStringLiteral("tn_metadata.db")});
        QFile file(folder.filePath(QStringLiteral("tn_metadata.db")));
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == bytes);
    }
    return 0;
}
