#include "boxrecordingactions.h"

#include "filepicker.h"
#include "remotedownload.h"
#include "settings.h"
#include "sourcemanager.h"

#include <QDir>
#include <QMetaObject>

bool downloadHoldsAny(const QVariantList &basenames, const QString &running,
                      const QStringList &waiting)
{
    for (const QVariant &v : basenames) {
        const QString basename = v.toString();
        if (basename.isEmpty())
            continue;
        if (basename == running || waiting.contains(basename))
            return true;
    }
    return false;
}

bool deleteStopsStream(const QString &host, const QVariantList &playIds, const PlayingStream &stream)
{
    if (!stream.active || stream.host != host)
        return false;
    for (const QVariant &v : playIds) {
        // The scene hands play ids over as numbers, the series page's lists as the model's own.
        bool ok = false;
        const qulonglong id = v.toULongLong(&ok);
        if (ok && id == stream.playId)
            return true;
    }
    return false;
}

FolderAnswer folderAnswer(const QUrl &prepared, const QUrl &chosen)
{
    FolderAnswer answer;
    answer.download = !chosen.isEmpty();
    // The same folder however the picker spells it: removing the folder just chosen would leave
    // the download without its recordings folder.
    answer.discardPrepared = !answer.download
            || QDir::cleanPath(chosen.toLocalFile()) != QDir::cleanPath(prepared.toLocalFile());
    return answer;
}

BoxRecordingActions::BoxRecordingActions(SourceManager *sources, RemoteDownload *downloads,
                                         Settings *settings, FilePicker *picker, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_downloads(downloads)
    , m_settings(settings)
    , m_picker(picker)
{ }

void BoxRecordingActions::setPlayingStream(std::function<PlayingStream()> stream)
{
    m_stream = std::move(stream);
}

void BoxRecordingActions::setStopPlayback(std::function<void()> stop)
{
    m_stop = std::move(stop);
}

void BoxRecordingActions::setFilePicker(FilePicker *picker)
{
    m_picker = picker;
}

QString BoxRecordingActions::deleteRecordings(const QString &host, const QVariantList &playIds,
                                              const QVariantList &basenames)
{
    const QString running = m_downloads->active() ? m_downloads->activeBasename() : QString();
    if (downloadHoldsAny(basenames, running, m_downloads->queue()))
        return tr("That recording is downloading or queued. Cancel the download first.");
    if (m_stream && m_stop && deleteStopsStream(host, playIds, m_stream()))
        m_stop();
    m_sources->deleteRecordings(m_sources->idForHost(host), playIds);
    return QString();
}

void BoxRecordingActions::download(const QString &host, const QString &basename, qlonglong numBytes,
                                   const QString &name)
{
    if (!m_settings->libraryRoot().toString().isEmpty()) {
        m_downloads->download(host, basename, numBytes, name);
        return;
    }
    QMetaObject::invokeMethod(
            this,
            [this, host, basename, numBytes, name] {
                pickFolderAndDownload(host, basename, numBytes, name);
            },
            Qt::QueuedConnection);
}

void BoxRecordingActions::pickFolderAndDownload(const QString &host, const QString &basename,
                                                qlonglong numBytes, const QString &name)
{
    // A folder chosen meanwhile, for a request made just before, serves this one too.
    if (!m_settings->libraryRoot().toString().isEmpty()) {
        m_downloads->download(host, basename, numBytes, name);
        return;
    }
    if (!m_picker)
        return;
    // The default folder is made so that the picker can open on it, and taken away again unless
    // it is the one chosen (and only while it is still empty).
    const QUrl prepared = m_settings->prepareDefaultLibraryDir();
    const QUrl chosen = m_picker->chooseFolder(tr("Choose where to keep downloaded recordings"),
                                               prepared);
    emit folderPickerClosed();
    const FolderAnswer answer = folderAnswer(prepared, chosen);
    if (answer.discardPrepared)
        m_settings->discardIfEmpty(prepared);
    if (!answer.download)
        return;
    m_settings->setLibraryRoot(chosen);
    m_downloads->download(host, basename, numBytes, name);
}
