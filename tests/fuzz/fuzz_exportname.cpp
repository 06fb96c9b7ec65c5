// The MP4 file's name, made from a recording's metadata. Input: a whole tn_metadata.db when it
// starts like one, else the info row's JSON in a database made here.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "exportcommand.h"
#include "localrecordingreader.h"
#include "recordinginfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

FuzzFolder *folder = nullptr;

// A name the export may use on every system: none of the characters Windows refuses, no control
// characters, no white space at either end or doubled, no trailing dot.
void checkFileName(const QString &name)
{
    for (const QChar c : name) {
        FUZZ_CHECK(c.unicode() >= 32);
        FUZZ_CHECK(!QStringLiteral("<>:\"/\\|?*").contains(c));
    }
    FUZZ_CHECK(name == name.simplified());
    FUZZ_CHECK(!name.endsWith(QLatin1Char('.')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    folder = new FuzzFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString db = QStringLiteral("tn_metadata.db");
    if (bytes.startsWith("SQLite format 3"))
        FUZZ_CHECK(folder->reset(db, bytes));
    else
        FUZZ_CHECK(folder->writeMetadata(bytes));
    const QByteArray file = folder->read(db);

    fuzzheap::reset();
    const QString base = outputBaseName(folder->path());
    const qint64 heap = fuzzheap::growth();
    checkFileName(base);
    FUZZ_CHECK(folder->entries() == QStringList{db});
    FUZZ_CHECK(folder->read(db) == file);
    if (fuzzheap::available())
        FUZZ_CHECK(heap <= (64 << 20));

    // The library and the export read the same description: a name the library shows gives
    // the export its name too.
    RecordingInfo info;
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]"));
    if (readLocalRecording(folder->path(), &info) && info.name.contains(word))
        FUZZ_CHECK(!base.isEmpty());

    // The export always has a name: the metadata's, the job's, or the folder's own.
    const QString jobName = QString::fromUtf8(bytes.left(64));
    const QString chosen = exportBaseName(folder->path(), jobName);
    FUZZ_CHECK(!chosen.isEmpty());
    checkFileName(chosen);
    // A name too long for a file system is cut, never replaced.
    if (!base.isEmpty())
        FUZZ_CHECK(chosen == base || (base.toUtf8().size() > 200 && base.startsWith(chosen)));

    // Cleaning a text twice changes nothing more.
    const QString text = QString::fromUtf8(bytes);
    const QString clean = trimTrailingDots(sanitizeFileName(text));
    checkFileName(clean);
    FUZZ_CHECK(trimTrailingDots(sanitizeFileName(clean)) == clean);

    // An air date, when there is one, is a real date in the years the export accepts.
    const QJsonObject program =
            QJsonDocument::fromJson(bytes).object().value(QLatin1String("program")).toObject();
    const QString date = airDateString(program);
    if (!date.isEmpty()) {
        static const QRegularExpression form(
                QStringLiteral("^(19\\d\\d|20\\d\\d|2100)-\\d\\d-\\d\\d$"));
        FUZZ_CHECK(form.match(date).hasMatch());
        FUZZ_CHECK(QDate::fromString(date, Qt::ISODate).isValid());
    }
    return 0;
}
