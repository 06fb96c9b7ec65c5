/*
 * Turns queued folders into playlists written beside their media. generate() queues a folder,
 * startNextGeneration() hands the head of the queue to a worker, and onWatcherFinished() reports
 * the result and starts the next. On the worker, generatePlaylists() finds the media files and
 * opens the folder's database; writePlaylists() then writes the video playlist, the audio
 * playlists and last the master. m_current doubles as the busy flag.
 */
#include "playlistgenerator.h"

#include "hlsplaylists.h"
#include "metadataconnection.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <QtConcurrent>

#include <exception>

namespace {

// The generation proper, with the database already open; returns the failure text or empty.
QString writePlaylists(QSqlDatabase &db, const QString &folder, const QString &videoFile,
                       const QMap<int, QString> &audioFiles, MediaReadBudget *budget)
{
    QString error;
    const double nominal = nominalSegmentDuration(db);

    // Writes the playlist of one stream and returns its init file name. An empty name also stands
    // for a stream without init data, so callers must test the captured error after each call.
    auto writeStream = [&](const QString &type, int rangeTrack, int track, const QString &file,
                           const QString &playlist) -> QString {
        const QList<qint64> ranges = readSegmentRanges(db, type, rangeTrack, &error);
        if (!error.isEmpty())
            return {};
        const QString init = extractInitSegment(db, folder, type, track,
                                                file.contains(QLatin1Char('.')), &error);
        if (!error.isEmpty())
            return {};
        const QString text = buildMediaPlaylist(folder + QLatin1Char('/') + file, file, ranges,
                                                init, nominal, 6.0, &error, budget);
        if (!error.isEmpty())
            return {};
        writeTextFileAtomically(folder + QLatin1Char('/') + playlist, text, &error);
        return init;
    };

    // The offsets come from the first video row of any track (-1), the init data from track 1.
    const QString videoInit = writeStream(QStringLiteral("video"), -1, 1, videoFile,
                                          QStringLiteral("video.m3u8"));
    if (!error.isEmpty())
        return error;

    // The ascending order matters: buildMasterPlaylist() marks the first of these tracks as the
    // default.
    QList<int> tracks;
    {
        QSqlQuery q(db);
        // Only a whole number within an int names an audio file: any other value would be
        // converted into a track some other row holds, or none.
        if (!q.exec(QStringLiteral(
                    "SELECT DISTINCT Track FROM flow WHERE Type COLLATE BINARY = 'audio' "
                    "AND typeof(Track) = 'integer' AND Track BETWEEN -2147483648 AND 2147483647 "
                    "ORDER BY Track")))
            return QStringLiteral("list audio tracks: %1").arg(q.lastError().text());
        while (q.next())
            tracks.append(q.value(0).toInt());
    }

    // The database says which tracks are needed and the disk must supply them. With rows for
    // tracks 1, 2 and 3 but only files audio1 and audio2, two playlists are written, then track 3
    // ends the run before the master.
    for (int track : tracks) {
        const QString file = audioFiles.value(track);
        if (file.isEmpty())
            return QStringLiteral("audio track %1: no audio%1 file on disk").arg(track);
        writeStream(QStringLiteral("audio"), track, track, file,
                    QStringLiteral("audio%1.m3u8").arg(track));
        if (!error.isEmpty())
            return error;
    }

    // Comes last, so an existing master is replaced only after the playlists it names have been
    // written.
    writeTextFileAtomically(folder + QLatin1String("/master.m3u8"),
                            buildMasterPlaylist(!videoInit.isEmpty(), tracks), &error);
    return error;
}

} // namespace

PlaylistGenerator::PlaylistGenerator(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this,
            &PlaylistGenerator::onWatcherFinished);
}

PlaylistGenerator::~PlaylistGenerator()
{
    // Waiting folders are dropped; the running one is waited for, so destruction blocks until its
    // generation ends.
    m_queue.clear();
    m_watcher.waitForFinished();
}

void PlaylistGenerator::generate(const QString &recordingDir)
{
    if (recordingDir == m_current || m_queue.contains(recordingDir))
        return;
    m_queue.append(recordingDir);
    startNextGeneration();
}

void PlaylistGenerator::startNextGeneration()
{
    if (busy() || m_queue.isEmpty())
        return;
    // Set before started() goes out, so a slot that calls generate() finds the object busy and
    // merely queues.
    m_current = m_queue.takeFirst();
    emit started(m_current);
    m_watcher.setFuture(QtConcurrent::run(&PlaylistGenerator::generatePlaylists, m_current));
    emit busyChanged();
}

void PlaylistGenerator::onWatcherFinished()
{
    const Result r = m_watcher.result();
    // Cleared before the signals, so a slot may ask for the same folder again without it counting
    // as a duplicate. If that starts a generation, the startNextGeneration() below finds the
    // object busy and returns.
    m_current.clear();
    emit finished(r.ok, r.path, r.error);
    emit busyChanged();
    startNextGeneration();
}

PlaylistGenerator::Result PlaylistGenerator::generatePlaylists(const QString &folder)
{
    Result r;
    r.path = folder;

    const QString videoFile = findVideoFile(folder);
    if (videoFile.isEmpty()) {
        r.error = QStringLiteral("no video1 file in ") + folder;
        return r;
    }
    const QMap<int, QString> audioFiles = findAudioFiles(folder);
    if (audioFiles.isEmpty()) {
        r.error = QStringLiteral("no audio<N> files in ") + folder;
        return r;
    }

    // The whole generation reads its media a few times over at most, however many entries the
    // segment indexes hold.
    r.mediaBytes = QFileInfo(folder + QLatin1Char('/') + videoFile).size();
    for (const QString &file : audioFiles)
        r.mediaBytes += QFileInfo(folder + QLatin1Char('/') + file).size();
    MediaReadBudget budget;
    budget.limit = mediaReadLimit(r.mediaBytes);

    const QString dbPath = folder + QLatin1String("/tn_metadata.db");
    {
        // db is declared after connection and so destroyed before it; this handle does not outlive
        // the connection object.
        MetadataConnection connection(QStringLiteral("playlistgen-"), dbPath);
        QSqlDatabase db = connection.database();
        if (!connection.isOpen()) {
            r.error = QStringLiteral("open %1: %2").arg(dbPath, connection.errorText());
        } else {
            // An exception leaving this function would be rethrown by m_watcher.result() on the
            // GUI thread; here it becomes an ordinary failure text.
            try {
                r.error = writePlaylists(db, folder, videoFile, audioFiles, &budget);
            } catch (const std::exception &) {
                r.error = QStringLiteral("unknown exception");
            } catch (...) {
                r.error = QStringLiteral("unknown exception");
            }
        }
    }
    r.bytesRead = budget.used;
    r.ok = r.error.isEmpty();
    return r;
}
