// The track list of a downloaded recording: RemoteDownload::readTracks reads the table flow of
// the tn_metadata.db that the device just sent, and every number it gives names a file that is
// fetched next ("audio%1", "title%1"). make_folders.py writes odd schemas and flow tables into
// the corpus. Input: the file.
//
// Oracle, apart from the code under test: the schema and every row of flow as SQLite itself
// gives them through its C interface, on a read-only connection of this target's own that runs
// nothing the file brings. A track is a row whose Type is the text "audio" or "title" exactly
// (case and all) and whose Track is an integer that fits an int; each track is listed once, in
// rising order. The file is left as it was, with nothing beside it. For a file SQLite finds
// damaged, the lists are only checked for repeats.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "remotedownload.h"

#include <sqlite3.h>

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <set>

namespace {

FuzzFolder *folder = nullptr;

// The longest value the reader may read (its connection's limit), written out here.
constexpr int kReaderValueLimit = 8 * 1024 * 1024;

struct Seen
{
    bool schemaRead = false; // the file is a database whose schema loads
    bool refused = false; // info or flow is a view or a virtual table
    bool flowTable = false; // an ordinary table named flow (any case)
    bool rowsRead = false; // SELECT Type, Track FROM flow ran to its end
    bool heavy = false; // a value past the reader's limit, or a slow read
    // The file is damaged: SQLite decodes a record's fields only as a statement needs them, so
    // the reader may well get its tracks where this target's read of every field fails.
    bool damaged = false;
    std::set<int> audio;
    std::set<int> titles;
};

int onProgress(void *deadline)
{
    return static_cast<QElapsedTimer *>(deadline)->hasExpired(2000) ? 1 : 0;
}

Seen look(const QString &path)
{
    Seen seen;
    sqlite3 *db = nullptr;
    const QByteArray uri = "file:" + path.toUtf8() + "?mode=ro&immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return seen;
    }
    int off = -1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &off);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 4 * kReaderValueLimit);
    QElapsedTimer clock;
    clock.start();
    sqlite3_progress_handler(db, 1000, onProgress, &clock);

    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, rootpage, lower(name) FROM sqlite_schema", -1, &st,
                           nullptr)
        == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            const qint64 rootpage = sqlite3_column_int64(st, 1);
            const QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
            if (name != "info" && name != "flow")
                continue;
            const bool ordinary = schemaRowIsOrdinaryTable(type, rootpage);
            if (schemaRowRefusesMetadata(type, rootpage))
                seen.refused = true;
            else if (ordinary && name == "flow")
                seen.flowTable = true;
        }
        seen.schemaRead = rc == SQLITE_DONE;
        seen.damaged = rc == SQLITE_CORRUPT;
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (seen.schemaRead
        && sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(st);
        seen.damaged = seen.damaged || rc == SQLITE_CORRUPT
                || (rc == SQLITE_ROW
                    && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok") != 0);
    }
    sqlite3_finalize(st);
    st = nullptr;

    // Only an ordinary table is read: a view could be endless.
    if (seen.schemaRead && seen.flowTable && !seen.refused
        && sqlite3_prepare_v2(db, "SELECT Type, Track FROM flow", -1, &st, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (sqlite3_column_bytes(st, 0) > kReaderValueLimit
                || sqlite3_column_bytes(st, 1) > kReaderValueLimit)
                seen.heavy = true;
            if (sqlite3_column_type(st, 0) != SQLITE_TEXT
                || sqlite3_column_type(st, 1) != SQLITE_INTEGER)
                continue;
            const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_blob(st, 0)),
                                  sqlite3_column_bytes(st, 0));
            const sqlite3_int64 track = sqlite3_column_int64(st, 1);
            if (track < INT_MIN || track > INT_MAX)
                continue;
            if (type == "audio")
                seen.audio.insert(int(track));
            else if (type == "title")
                seen.titles.insert(int(track));
        }
        seen.rowsRead = rc == SQLITE_DONE;
        seen.damaged = seen.damaged || rc == SQLITE_CORRUPT;
    }
    sqlite3_finalize(st);
    if (clock.hasExpired(250))
        seen.heavy = true;
    sqlite3_close(db);
    return seen;
}

QList<int> listOf(const std::set<int> &tracks)
{
    return QList<int>(tracks.begin(), tracks.end());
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

    QList<int> audio;
    QList<int> titles;
    QString error;
    fuzzheap::reset();
    const bool ok = RemoteDownload::readTracks(path, audio, titles, error);
    if (fuzzheap::available())
        FUZZ_CHECK(fuzzheap::growth() <= (64 << 20));
    FUZZ_CHECK(folder->read(name) == bytes);
    FUZZ_CHECK(folder->entries() == QStringList{name});

    if (!ok) {
        FUZZ_CHECK(error.startsWith(QLatin1String("Open downloaded metadata: "))
                   || error.startsWith(QLatin1String("Read audio tracks: ")));
        // A file whose flow SQLite reads without trouble is read.
        FUZZ_CHECK(!seen.rowsRead || seen.heavy || seen.damaged);
        return 0;
    }
    FUZZ_CHECK(error.isEmpty());
    // Whatever a damaged file gives, no file is fetched twice.
    for (const QList<int> *tracks : {&audio, &titles}) {
        for (qsizetype i = 1; i < tracks->size(); ++i)
            FUZZ_CHECK(tracks->at(i - 1) < tracks->at(i));
    }
    if (seen.damaged)
        return 0;
    // A view or a virtual table is never read, and what SQLite cannot read gives no tracks.
    FUZZ_CHECK(!seen.refused);
    FUZZ_CHECK(seen.rowsRead);
    FUZZ_CHECK(audio == listOf(seen.audio));
    FUZZ_CHECK(titles == listOf(seen.titles));
    return 0;
}
