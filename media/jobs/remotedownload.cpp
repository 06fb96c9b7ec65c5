#include "remotedownload.h"

#include "deviceidentity.h"
#include "metadataconnection.h"
#include "tnperrors.h"
#include "tnpoperations.h"
#include "tnptransport.h"
#include "workmark.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>

namespace {

const QString kStagingName = QStringLiteral(".ombrel-dl");
constexpr qint64 kChunkLength = kTnpFileChunkLength;
// What a download may take beyond twice the recording's listed size.
constexpr qint64 kMaxOverListedBytes = 64ll * 1024 * 1024;

// Failure texts reach the user; the worker has no object to translate with.
QString translated(const char *text)
{
    return QCoreApplication::translate("RemoteDownload", text);
}

// The library folder is never created here: on a drive that is not plugged in that would write
// under its mount point.
QString missingRootText(const QString &root)
{
    return translated("Your recordings folder %1 can't be found. Reconnect its drive or choose "
                      "another folder (This Computer tab).")
            .arg(QDir::toNativeSeparators(root));
}

// The basename names a folder inside the library: one plain path component, never "." or "..",
// so that a name listed by a device cannot place files anywhere else.
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
            && !name.contains(QChar(0));
}

enum class Fetch { Done, Cancelled, Failed };

// The system's text for a full disk, for writes that fail without saying why.
QString noSpaceText()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// The reason a write to file failed: the file's own error text when it has one, else the full
// disk when the folder has no room left for what was to be written.
QString writeErrorText(const QFile &file, const QString &folder, qint64 wanted)
{
    const QString text = file.errorString();
    if (file.error() != QFileDevice::NoError && !text.isEmpty()
        && text != QLatin1String("Unknown error"))
        return text;
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < wanted)
        return noSpaceText();
    return text.isEmpty() ? translated("unknown error") : text;
}

// The state one transfer shares between its files.
struct TransferRun
{
    QPromise<RemoteDownload::Result> &promise;
    const RemoteDownload::Transfer &transfer;
    QString stagingDir;
    qint64 received = 0;
    QString error;
    bool overListed = false; // the bytes received passed the listed size (logged once)

    // The most a transfer takes from a device before it is taken to never stop sending.
    qint64 sendBound() const { return 2 * transfer.numBytes + kMaxOverListedBytes; }

    Fetch fetchFile(const QString &fileName)
    {
        const QString localPath = stagingDir + QLatin1Char('/') + fileName;
        QFile file(localPath);
        // Unbuffered: every chunk goes to the system at once, so a full disk shows at the write
        // that meets it, with the system's own error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            error = translated("Cannot write %1: %2").arg(localPath, file.errorString());
            return Fetch::Failed;
        }
        if (promise.isCanceled())
            return Fetch::Cancelled;
        const QString remotePath = transfer.basename + QLatin1Char('/') + fileName;
        const TnpAbortCheck cancelled = [this] { return promise.isCanceled(); };
        qint64 offset = 0;
        for (;;) {
            const TnpCall call = tnpFileDownloadCall(transfer.idField, remotePath, quint64(offset),
                                                     quint32(kChunkLength));
            const TnpReply reply = tnpRequest(transfer.host, transfer.port, call.header, call.payload,
                                              transfer.timeoutMs, call.maxReplyPayload, cancelled);
            if (!reply.error.isEmpty()) {
                if (promise.isCanceled())
                    return Fetch::Cancelled;
                qInfo().noquote() << "RemoteDownload: FILE_DOWNLOAD of" << remotePath << "from"
                                  << transfer.host << "failed:" << reply.error;
                error = tnpFailureSentence(reply.error, transfer.deviceName);
                return Fetch::Failed;
            }
            if (reply.header.p0 != 0) {
                qWarning().noquote() << "RemoteDownload: FILE_DOWNLOAD error"
                                     << tnpErrorName(reply.header.p0) << remotePath;
                error = translated("Cannot download %1: %2")
                                .arg(fileName, tnpErrorMessage(reply.header.p0));
                return Fetch::Failed;
            }
            if (reply.payload.isEmpty()) {
                // A compressed chunk that announced bytes (p3 counts them with their NUL) yet gave
                // none: a stream that did not inflate.
                if ((reply.header.flagBytes[3] & kTnpFlagCompressed) && reply.header.p3 > 1) {
                    error = translated("The device sent corrupt data for %1.").arg(fileName);
                    return Fetch::Failed;
                }
                return endFile(file, localPath, fileName, offset, reply.header.p1);
            }
            // A device that keeps sending would fill the disk. The listed size is only a guide
            // (a device may count the media alone, round it, or list it while it still grows),
            // so the bound is generous.
            if (transfer.numBytes > 0 && received + reply.payload.size() > sendBound()) {
                error = translated("The device sent far more than the recording's listed size "
                                   "(%1 bytes); the download was stopped.")
                                .arg(transfer.numBytes);
                return Fetch::Failed;
            }
            if (transfer.numBytes > 0 && !overListed
                && received + reply.payload.size() > transfer.numBytes) {
                overListed = true;
                qInfo().noquote() << "RemoteDownload:" << transfer.basename
                                  << "is larger than its listed size of" << transfer.numBytes
                                  << "bytes; going on";
            }
            if (file.write(reply.payload) != reply.payload.size()) {
                error = translated("Write failed for %1: %2")
                                .arg(localPath,
                                     writeErrorText(file, stagingDir, reply.payload.size()));
                return Fetch::Failed;
            }
            offset += reply.payload.size();
            received += reply.payload.size();
            if (transfer.numBytes > 0)
                promise.setProgressValue(int(qMin<qint64>(received * 1000 / transfer.numBytes, 1000)));
            if (promise.isCanceled())
                return Fetch::Cancelled;
        }
    }

    // The device said the file is complete: it is once the size matches and every byte is on disk.
    Fetch endFile(QFile &file, const QString &localPath, const QString &fileName, qint64 offset,
                  quint32 reported)
    {
        if (quint32(offset) != reported) {
            error = translated("Incomplete download of %1: got %2 bytes, server reported %3")
                            .arg(fileName)
                            .arg(offset)
                            .arg(reported);
            return Fetch::Failed;
        }
        if (!file.flush()) {
            error = translated("Write failed for %1: %2")
                            .arg(localPath, writeErrorText(file, stagingDir, 1));
            return Fetch::Failed;
        }
        file.close();
        if (file.error() != QFileDevice::NoError) {
            error = translated("Write failed for %1: %2")
                            .arg(localPath, writeErrorText(file, stagingDir, 1));
            return Fetch::Failed;
        }
        const qint64 onDisk = QFileInfo(localPath).size();
        if (onDisk != offset) {
            error = translated("Write failed for %1: %2")
                            .arg(localPath,
                                 translated("%1 of %2 bytes reached the disk").arg(onDisk).arg(offset));
            return Fetch::Failed;
        }
        return Fetch::Done;
    }
};

// Removes the staging parent when nothing is left in it.
void removeStagingParentIfEmpty(const QString &libraryRoot)
{
    QDir(libraryRoot).rmdir(kStagingName);
}

} // namespace

bool RemoteDownload::readTracks(const QString &dbPath, QList<int> &audio, QList<int> &titles,
                                QString &error)
{
    MetadataConnection connection(QStringLiteral("remotedl-"), dbPath);
    if (!connection.isOpen()) {
        error = translated("Open downloaded metadata: %1").arg(connection.errorText());
        return false;
    }
    QSqlQuery query(connection.database());
    // One file per track, however often the device's metadata lists it. Type is compared as
    // written whatever collation the file declares for it ("AUDIO" is no audio track), and a
    // track number is an integer that fits an int: any other value names no file, where
    // converting it would wrap (2^32 + 1 read as 1) or invent one ('abc' read as 0).
    if (!query.exec(QStringLiteral(
                "SELECT DISTINCT Type COLLATE BINARY, Track FROM flow "
                "WHERE Type COLLATE BINARY IN ('audio', 'title') AND typeof(Track) = 'integer' "
                "AND Track BETWEEN -2147483648 AND 2147483647 ORDER BY 1, 2"))) {
        error = translated("Read audio tracks: %1").arg(query.lastError().text());
        return false;
    }
    while (query.next()) {
        const int track = query.value(1).toInt();
        if (query.value(0).toString() == QLatin1String("audio"))
            audio.append(track);
        else
            titles.append(track);
    }
    return true;
}

RemoteDownload::RemoteDownload(DeviceIdentity *identity, RecordingActive isRecordingActive,
                               QObject *parent)
    : JobRunner(parent)
    , m_identity(identity)
    , m_isRecordingActive(std::move(isRecordingActive))
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &RemoteDownload::onFinished);
    connect(&m_watcher, &QFutureWatcher<Result>::progressValueChanged, this,
            &RemoteDownload::setProgressValue);
}

RemoteDownload::~RemoteDownload()
{
    dropQueue();
    if (active()) {
        m_watcher.disconnect(this);
        m_future.cancel();
        m_future.waitForFinished();
    }
}

QString RemoteDownload::libraryRootPath() const
{
    return m_libraryRoot ? m_libraryRoot() : QString();
}

QString RemoteDownload::validateDownload(const QString &host, const QString &basename,
                                         const QString &name, qint64 numBytes) const
{
    if (basename.isEmpty())
        return tr("This recording can't be downloaded (no source path).");
    if (!isPlainFolderName(basename))
        return tr("This recording can't be downloaded: the device gave it an unusable folder name.");
    if (m_isRecordingActive && m_isRecordingActive(host, basename))
        return tr("Unable to download an active recording.");
    const QString root = libraryRootPath();
    if (root.isEmpty())
        return tr("Choose a recordings folder first (This Computer tab).");
    if (!QFileInfo(root).isDir())
        return missingRootText(root);
    if (QFileInfo::exists(root + QLatin1Char('/') + basename))
        return tr("“%1” is already in your local library.").arg(name);
    if (numBytes > 0) {
        const QStorageInfo storage(root);
        if (storage.isValid() && storage.bytesAvailable() >= 0
            && storage.bytesAvailable() < numBytes) {
            const QLocale locale;
            return tr("“%1” needs %2, but the drive of your recordings folder has only %3 free. "
                      "Free up space there or choose another folder (This Computer tab).")
                    .arg(name, locale.formattedDataSize(numBytes),
                         locale.formattedDataSize(storage.bytesAvailable()));
        }
    }
    return {};
}

void RemoteDownload::download(const QString &host, const QString &basename, qlonglong numBytes,
                              const QString &name)
{
    if (runsOrWaits(basename))
        return;
    const QString reason = validateDownload(host, basename, name, numBytes);
    if (!reason.isEmpty()) {
        emit error(reason);
        return;
    }
    const Job job{host, basename, name, numBytes};
    m_requested.insert(basename, job);
    emit accepted(host, basename, name);
    startOrEnqueue(basename, QVariant::fromValue(job));
}

bool RemoteDownload::retry(const QString &basename)
{
    const auto it = m_requested.constFind(basename);
    if (it == m_requested.cend())
        return false;
    const Job job = it.value();
    download(job.host, job.basename, job.numBytes, job.name);
    return true;
}

bool RemoteDownload::startJob(const QVariant &value)
{
    const Job job = value.value<Job>();
    const QString reason = validateDownload(job.host, job.basename, job.name, job.numBytes);
    if (!reason.isEmpty()) {
        emit jobEnded(job.basename, Failed, reason);
        return false;
    }
    m_activeHost = job.host;
    enterActive(job.basename);
    emit jobStarted(job.basename);

    Transfer transfer;
    transfer.host = job.host;
    const QString deviceName = m_deviceNames ? m_deviceNames(job.host) : QString();
    transfer.deviceName = deviceName.isEmpty() ? job.host : deviceName;
    transfer.idField = m_identity ? m_identity->requesterId() : QByteArray(16, '\0');
    transfer.basename = job.basename;
    transfer.numBytes = job.numBytes;
    transfer.libraryRoot = libraryRootPath();
    transfer.port = m_port;
    transfer.timeoutMs = m_timeoutMs;
    m_future = QtConcurrent::run(&RemoteDownload::downloadWorker, transfer);
    m_watcher.setFuture(m_future);
    return true;
}

void RemoteDownload::cancel()
{
    // A worker that has returned has put its folder in place (or failed) for good; cancelling
    // its future now would only report that as a cancellation.
    if (active() && !m_future.isFinished())
        m_future.cancel();
}

void RemoteDownload::onFinished()
{
    const bool cancelled = m_future.isCanceled() || m_future.resultCount() == 0;
    const Result result = cancelled ? Result{} : m_future.result();
    const QString host = m_activeHost;
    m_activeHost.clear();
    if (cancelled) {
        endActive(Cancelled, QString());
    } else if (result.ok) {
        endActive(Done, result.path, [&](const QString &basename) {
            emit downloaded(result.path);
            emit downloadedFrom(host, basename);
        });
    } else {
        endActive(Failed, result.error.isEmpty() ? tr("Download failed.") : result.error);
    }
}

void RemoteDownload::downloadWorker(QPromise<Result> &promise, const Transfer &transfer)
{
    promise.setProgressRange(0, 1000);
    const QString root = transfer.libraryRoot;
    const QString stagingDir = root + QLatin1Char('/') + kStagingName + QLatin1Char('/')
            + transfer.basename;
    const QString finalDir = root + QLatin1Char('/') + transfer.basename;

    if (!QFileInfo(root).isDir()) {
        promise.addResult(Result{false, missingRootText(root), {}});
        return;
    }
    // Level by level inside the library, never the library itself.
    QDir rootDir(root);
    const bool parentMade = rootDir.exists(kStagingName) || rootDir.mkdir(kStagingName);
    // The staging folder is marked as this process's, so that another instance on the same
    // profile leaves it alone and the next start clears it should this process be killed.
    WorkMark mark;
    if (parentMade && mark.claim(stagingDir) == WorkMark::HeldElsewhere) {
        promise.addResult(Result{
                false, translated("Another running Ombrel is downloading this recording."), {}});
        return;
    }
    if (QFileInfo::exists(stagingDir))
        QDir(stagingDir).removeRecursively();
    const bool staged = parentMade
            && QDir(root + QLatin1Char('/') + kStagingName).mkdir(transfer.basename);
    if (!staged) {
        mark.release();
        removeStagingParentIfEmpty(root);
        promise.addResult(
                Result{false, translated("Could not create a staging folder in %1.").arg(root), {}});
        return;
    }

    TransferRun run{promise, transfer, stagingDir, 0, {}};
    // Every end after the staging folder exists goes through here.
    const auto finish = [&](Fetch outcome) {
        QDir(stagingDir).removeRecursively();
        mark.release();
        removeStagingParentIfEmpty(root);
        if (outcome == Fetch::Cancelled)
            promise.addResult(Result{});
        else
            promise.addResult(Result{false, run.error, {}});
    };

    Fetch f = run.fetchFile(QStringLiteral("tn_metadata.db"));
    if (f != Fetch::Done)
        return finish(f);

    QList<int> audio;
    QList<int> titles;
    if (!readTracks(stagingDir + QStringLiteral("/tn_metadata.db"), audio, titles, run.error))
        return finish(Fetch::Failed);
    if (audio.isEmpty()) {
        run.error = translated("Recording metadata lists no audio tracks.");
        return finish(Fetch::Failed);
    }

    QStringList files{QStringLiteral("video1")};
    for (int track : std::as_const(audio))
        files.append(QStringLiteral("audio%1").arg(track));
    for (int track : std::as_const(titles))
        files.append(QStringLiteral("title%1").arg(track));
    for (const QString &name : std::as_const(files)) {
        f = run.fetchFile(name);
        if (f != Fetch::Done)
            return finish(f);
    }

    const QString posterPath = stagingDir + QStringLiteral("/poster.png");
    f = run.fetchFile(QStringLiteral("poster.png"));
    if (f == Fetch::Cancelled)
        return finish(f);
    if (f == Fetch::Failed || QFileInfo(posterPath).size() == 0) {
        QFile::remove(posterPath);
        run.error.clear();
    }

    if (promise.isCanceled())
        return finish(Fetch::Cancelled);
    if (QFileInfo::exists(finalDir)) {
        run.error = translated("A folder named %1 already exists in the library.").arg(transfer.basename);
        return finish(Fetch::Failed);
    }
    if (!QDir().rename(stagingDir, finalDir)) {
        run.error = translated("Could not move the download into the library.");
        return finish(Fetch::Failed);
    }
    mark.release();
    removeStagingParentIfEmpty(root);
    promise.setProgressValue(1000);
    promise.addResult(Result{true, {}, finalDir});
}
