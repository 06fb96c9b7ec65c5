// The resume state of a local recording: RecordingState reads the saved position from the
// folder's tn_metadata.db and writes it back while the recording plays. The file may come from
// anywhere (make_folders.py writes odd schemas: triggers, views, wrong types). Input: the file.
//
// Oracles, apart from the code under test: the file's schema and state row as SQLite itself
// reports them on a separate read-only connection of this target's own, with the position decoded
// here; a write that the schema makes unsafe (a state that is no ordinary table, or carries a
// trigger) leaves the file byte for byte as it was, and a write that is made changes row 1 only.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "recordingstate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <climits>
#include <cmath>

namespace {

FuzzFolder *folder = nullptr;

struct Seen
{
    bool opened = false;
    bool stateTable = false; // one ordinary table named state (any case)
    bool stateTrigger = false; // a trigger on it
    bool stateOther = false; // a view or virtual table by that name
    bool refused = false; // info or flow is one: the metadata is not read at all
    bool damaged = false; // SQLite's own check finds fault with the file
    bool hasRow = false;
    QByteArray json; // row 1's Json
};

// What the file holds, read with SQLite's own schema table on a connection that runs nothing:
// read-only, immutable, untrusted schema.
Seen look(const QString &path)
{
    Seen seen;
    const QString name = QStringLiteral("fuzz-look");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro&immutable=1").arg(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT type, rootpage, lower(name), lower(tbl_name) "
                                      "FROM sqlite_master"))) {
                seen.opened = true;
                while (q.next()) {
                    const QString type = q.value(0).toString();
                    const bool named = q.value(2).toString() == QLatin1String("state");
                    if (type == QLatin1String("trigger")
                        && q.value(3).toString() == QLatin1String("state"))
                        seen.stateTrigger = true;
                    else if (named && type == QLatin1String("table") && q.value(1).toLongLong() != 0)
                        seen.stateTable = true;
                    else if (named
                             && (type == QLatin1String("table") || type == QLatin1String("view")))
                        seen.stateOther = true;
                    const QString table = q.value(2).toString();
                    if ((table == QLatin1String("info") || table == QLatin1String("flow"))
                        && schemaRowRefusesMetadata(type.toUtf8(), q.value(1).toLongLong()))
                        seen.refused = true;
                }
            }
            QSqlQuery check(db);
            seen.damaged = !check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
                    || check.value(0).toString() != QLatin1String("ok");
            // Only a table is read back: a view could be endless.
            if (seen.stateTable && !seen.stateOther) {
                QSqlQuery row(db);
                if (row.exec(QStringLiteral("SELECT Json FROM state WHERE ID = 1")) && row.next()) {
                    seen.hasRow = true;
                    seen.json = row.value(0).toByteArray();
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return seen;
}

// The saved position as the state row's JSON gives it, decoded here: a number that is a whole
// count of seconds within an int, else 0.
int position(const QByteArray &json)
{
    QByteArray trimmed = json;
    while (trimmed.endsWith('\0'))
        trimmed.chop(1);
    const QJsonValue value = QJsonDocument::fromJson(trimmed).object().value(
            QStringLiteral("position"));
    if (!value.isDouble())
        return 0;
    const double d = std::round(value.toDouble());
    return d >= 0 && d <= double(INT_MAX) ? int(d) : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    folder = new FuzzFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QStringLiteral("tn_metadata.db");
    FUZZ_CHECK(folder->reset(name, bytes));
    const QString path = folder->file(name);
    const Seen seen = look(path);

    // The read never writes, and gives the position the row holds (nothing for a view).
    fuzzheap::reset();
    const int saved = RecordingState::doRead(path);
    if (fuzzheap::available())
        FUZZ_CHECK(fuzzheap::growth() <= (64 << 20));
    FUZZ_CHECK(folder->read(name) == bytes);
    FUZZ_CHECK(saved >= 0);
    if (seen.refused) {
        FUZZ_CHECK(saved == 0);
    } else if (seen.opened && !seen.stateOther) {
        if (seen.stateTable && seen.hasRow)
            FUZZ_CHECK(saved == position(seen.json) || seen.json.size() > (8 << 20));
        else
            FUZZ_CHECK(saved == 0);
    } else if (seen.stateOther) {
        FUZZ_CHECK(saved == 0);
    }

    RecordingState::doWrite(path, 1234, false);
    const QByteArray after = folder->read(name);
    // Nothing is left beside the file (no journal, no -wal).
    FUZZ_CHECK(folder->entries() == QStringList{name});
    // A damaged file is never written to.
    if (!seen.opened || !seen.stateTable || seen.stateOther || seen.stateTrigger || seen.damaged) {
        FUZZ_CHECK(after == bytes);
        return 0;
    }
    // Either the write was made, to row 1 only, or the file is as it was.
    if (after != bytes) {
        const Seen now = look(path);
        FUZZ_CHECK(now.hasRow);
        const QJsonObject state = QJsonDocument::fromJson(now.json).object();
        FUZZ_CHECK(state.value(QStringLiteral("position")).toInt(-1) == 1234);
        FUZZ_CHECK(state.value(QStringLiteral("play_state")).toString() == QLatin1String("stopped"));
        // One row's JSON, whatever indexes the table has: the file grows by little.
        FUZZ_CHECK(after.size() <= bytes.size() + (1 << 20) + 2 * now.json.size());
    }
    return 0;
}
