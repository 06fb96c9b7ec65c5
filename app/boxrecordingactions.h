#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class FilePicker;
class RemoteDownload;
class Settings;
class SourceManager;

// The stream the streaming session plays now: which box, which recording.
struct PlayingStream
{
    bool active = false;
    QString host;
    uint playId = 0;
};

// True when one of basenames (empty ones aside) is the running download (`running`, empty while
// none runs) or waits in `waiting`. A box drops a recording in the middle of its transfer, so
// such a delete is refused.
bool downloadHoldsAny(const QVariantList &basenames, const QString &running,
                      const QStringList &waiting);

// True when the stream playing comes from the box at host and is one of playIds: deleting them
// stops it first.
bool deleteStopsStream(const QString &host, const QVariantList &playIds, const PlayingStream &stream);

// What follows the folder picker opened on `prepared`, the default recordings folder made for
// it, when the user chose `chosen` (empty: cancelled).
struct FolderAnswer
{
    bool discardPrepared = false; // remove `prepared` again if it is still empty
    bool download = false; // `chosen` becomes the recordings folder and the download goes out
};
FolderAnswer folderAnswer(const QUrl &prepared, const QUrl &chosen);

// What a box's recordings view asks for when the user deletes or downloads recordings: whether a
// delete is refused, the stream it stops first and, before the first download, the question for
// a recordings folder. The view shows what it is told. The scene reaches it as
// `boxRecordingActions`. Thread contract: GUI thread only.
class BoxRecordingActions : public QObject
{
    Q_OBJECT

public:
    BoxRecordingActions(SourceManager *sources, RemoteDownload *downloads, Settings *settings,
                        FilePicker *picker, QObject *parent = nullptr);

    // The stream playing now and how to stop it, asked when a delete runs. Without them no
    // stream counts as playing.
    void setPlayingStream(std::function<PlayingStream()> stream);
    void setStopPlayback(std::function<void()> stop);
    void setFilePicker(FilePicker *picker);

    // Deletes these recordings of the box at host (play ids and drive basenames in the same
    // order) and answers "", or answers the sentence that says why nothing was deleted. The
    // stream of one of them stops before the delete goes out.
    Q_INVOKABLE QString deleteRecordings(const QString &host, const QVariantList &playIds,
                                         const QVariantList &basenames);

    // Downloads one recording of the box at host. Without a recordings folder the user is asked
    // for one first, from the event loop: the picker is modal and runs an event loop of its own,
    // in which the row or card that asked may be deleted, so it opens once the caller has
    // returned, with the values given here. folderPickerClosed follows its closing.
    Q_INVOKABLE void download(const QString &host, const QString &basename, qlonglong numBytes,
                              const QString &name);

signals:
    // The folder picker has closed, before the download it asked for goes out (when it does).
    void folderPickerClosed();

private:
    void pickFolderAndDownload(const QString &host, const QString &basename, qlonglong numBytes,
                               const QString &name);

    SourceManager *m_sources;
    RemoteDownload *m_downloads;
    Settings *m_settings;
    QPointer<FilePicker> m_picker;
    std::function<PlayingStream()> m_stream;
    std::function<void()> m_stop;
};
