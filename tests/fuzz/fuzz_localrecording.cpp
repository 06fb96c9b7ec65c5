// A recording folder's tn_metadata.db: recordings are copied between machines and downloaded
// from devices, so the file may be anything. Input: the file's bytes.
#include "fuzzcheck.h"
#include "fuzzfolder.h"

#include "localrecordingreader.h"
#include "recordinginfo.h"

#include <QUrl>

namespace {
FuzzFolder *folder = nullptr;
}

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
    FUZZ_CHECK(folder->reset(db, bytes));

    RecordingInfo info;
    fuzzheap::reset();
    const bool ok = readLocalRecording(folder->path(), &info);
    const qint64 heap = fuzzheap::growth();

    // Reading never writes: the file is unchanged and nothing appeared beside it.
    FUZZ_CHECK(folder->entries() == QStringList{db});
    FUZZ_CHECK(folder->read(db) == bytes);

    // A few MiB of metadata at most, whatever the file's views compute.
    if (fuzzheap::available())
        FUZZ_CHECK(heap <= (64 << 20));
    for (const QString *text : {&info.name, &info.title, &info.description, &info.deviceId})
        FUZZ_CHECK(text->size() <= (16 << 20));

    if (ok) {
        FUZZ_CHECK(info.path == folder->path());
        FUZZ_CHECK(info.masterUrl == QUrl::fromLocalFile(folder->file(QStringLiteral("master.m3u8"))));
        FUZZ_CHECK(!info.hasPlaylist && info.posterUrl.isEmpty());
        FUZZ_CHECK(info.isSeries == (info.seriesId != 0));
    }
    return 0;
}
