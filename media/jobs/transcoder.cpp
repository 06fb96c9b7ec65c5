/*
 * Exports a recording folder to an .mp4 by running ffmpeg on its playlists, one QProcess per job.
 * startJob settles the paths, then playlists are checked, and written again if needed, before
 * launchFfmpeg; onProcessFinished checks the output and renames it into place. ffmpeg writes to a
 * ".part" file, so the final name appears only after that check. Once a job is active, its end
 * goes through finishJob, which clears the per-job members before the base class may start the
 * next job in the same call.
 */
#include "transcoder.h"

#include "exportcommand.h"
#include "lifetime.h"
#include "platform.h"
#include "playlistgenerator.h"
#include "workmark.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

// Counted in characters of decoded text; the end is kept because ffmpeg's closing messages tell
// why it stopped.
constexpr int kStderrTail = 8192;

// The number of lines of a text file for which the test holds; 0 when it cannot be read.
template <typename Test>
int countLines(const QString &path, Test test)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QTextStream in(&file);
    int n = 0;
    QString line;
    while (in.readLineInto(&line)) {
        if (test(line))
            ++n;
    }
    return n;
}

} // namespace

Transcoder::Transcoder(PlaylistGenerator *generator, QObject *parent)
    : JobRunner(parent)
    , m_generator(generator)
{ }

// Ends a running export without reporting it. The process is disconnected first so that its end
// cannot call back into an object being destroyed, and the part file is removed only after the
// waits, when ffmpeg should no longer be writing to it. Each wait lasts up to 3 s, so this can
// block for about 6 s.
Transcoder::~Transcoder()
{
    dropQueue();
    QObject::disconnect(m_playlistConnection);
    const QString partPath = m_partPath;
    if (m_process) {
        m_cancelled = true;
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
    }
    if (!partPath.isEmpty())
        QFile::remove(partPath);
    m_partMark.release();
}

// Empty when the program is not there, which transcode() takes as "no exporter".
QString Transcoder::ffmpegPath()
{
    const QString path = Platform::programPath(QStringLiteral("ffmpeg/ffmpeg"));
    return QFileInfo::exists(path) ? path : QString();
}

// A folder that already runs or waits is ignored silently. The other refusals go out through
// error() and not jobEnded, because nothing has been accepted yet. accepted comes before
// startOrEnqueue, which may emit started or jobEnded before it returns.
void Transcoder::transcode(const QString &recordingDir, const QString &name, int durationSeconds)
{
    if (runsOrWaits(recordingDir))
        return;
    if (ffmpegPath().isEmpty()) {
        emit error(tr("This build has no exporter available."));
        return;
    }
    if (recordingDir.isEmpty() || !QFileInfo(recordingDir).isDir()) {
        emit error(tr("This recording can't be exported (no source folder)."));
        return;
    }
    const Job job{recordingDir, name, durationSeconds};
    emit accepted(recordingDir, name);
    startOrEnqueue(recordingDir, QVariant::fromValue(job));
}

// For refusals before enterActive: there is no active job to end, so finishJob would be wrong
// here. The false result lets startNext try the next waiting job.
bool Transcoder::refuse(const QString &recordingDir, const QString &reason)
{
    emit jobEnded(recordingDir, Failed, reason);
    return false;
}

bool Transcoder::startJob(const QVariant &value)
{
    const Job job = value.value<Job>();
    // Checked again because the folder may have vanished while the job waited in the queue.
    if (!QFileInfo(job.recordingDir).isDir())
        return refuse(job.recordingDir, tr("The recording's folder is gone."));

    // Read when the job starts, so a folder chosen while it was waiting still counts.
    const Preferences prefs = m_preferences ? m_preferences() : Preferences{};
    const QString defaultDir = prefs.defaultExportDir;
    QString exportDir = defaultDir;
    bool fellBack = false;
    if (!prefs.exportDir.isEmpty()) {
        const QString stored = prefs.exportDir;
        exportDir = stored;
        // A chosen folder that is missing, on an unplugged drive for example, is not created; the
        // default is used instead and started reports the fallback. If the chosen folder is the
        // default itself, fellBack stays false and mkpath below creates it.
        if (!QFileInfo(stored).isDir()) {
            exportDir = defaultDir;
            fellBack = defaultDir != stored;
        }
    }
    if (!QDir().mkpath(exportDir))
        return refuse(
                job.recordingDir,
                tr("Could not create the export folder %1.").arg(QDir::toNativeSeparators(exportDir)));

    const QString base = exportBaseName(job.recordingDir, job.name);
    const QString finalPath = exportDir + QLatin1Char('/') + base + QStringLiteral(".mp4");
    if (QFileInfo::exists(finalPath))
        return refuse(job.recordingDir, tr("“%1.mp4” is already in the export folder.").arg(base));
    // The part file sits beside the final one ("Show.mp4.part" for "Show.mp4"), so putting the
    // export in place is a rename within one folder.
    const QString partPath = finalPath + QStringLiteral(".part");
    // The part file is marked as this process's: another instance exporting the same recording
    // keeps its own, and the next start clears it should this process be killed.
    if (m_partMark.claim(partPath) == WorkMark::HeldElsewhere)
        return refuse(job.recordingDir,
                      tr("Another running Ombrel is exporting “%1.mp4”.").arg(base));
    // Set only once the claim has succeeded: finishJob and the destructor delete whatever
    // m_partPath names, which must not be a file another instance is writing.
    m_finalPath = finalPath;
    m_partPath = partPath;
    QFile::remove(m_partPath);

    m_activeName = job.name;
    m_duration = job.durationSeconds;
    m_masterPath = job.recordingDir + QStringLiteral("/master.m3u8");
    m_cancelled = false;
    m_regenerated = false;
    m_expectedSeconds = 0;
    m_lineBuffer.clear();
    // Must precede every step that can call finishJob, since endActive reports the key set here.
    enterActive(job.recordingDir);
    emit started(job.recordingDir, job.name, QDir::toNativeSeparators(exportDir), fellBack);

    if (QFileInfo::exists(m_masterPath))
        prepareAndLaunch();
    else
        regeneratePlaylists();
    // True even if preparation has already failed. finishJob has then ended the job and moved on
    // to the queue itself; false would make the calling startNext take one more job on top. No
    // member may be touched at this point, as it could belong to the next job.
    return true;
}

void Transcoder::regeneratePlaylists()
{
    if (!m_generator) {
        finishJob(Failed,
                  tr("Could not prepare %1 for export: %2")
                          .arg(QFileInfo(activePath()).fileName(),
                               QStringLiteral("no playlist generator")));
        return;
    }
    // Set before generating, so playlists that still fail the check end the job instead of being
    // written over and over. It is also set when master.m3u8 was missing, so freshly made
    // playlists get no second try.
    m_regenerated = true;
    m_playlistConnection = connect(m_generator, &PlaylistGenerator::finished, this,
                                   &Transcoder::onPlaylistReady);
    m_generator->generate(activePath());
}

// ffmpeg skips what it cannot read and still succeeds: the playlists must match the media files
// as they are now. Playlists written before the files changed are written again, once.
void Transcoder::prepareAndLaunch()
{
    const ExportPlaylists playlists = checkExportPlaylists(activePath());
    // The playlists' length is kept as the measure that checkOutput later holds the exported
    // tracks against.
    if (playlists.problem.isEmpty()) {
        m_expectedSeconds = playlists.seconds;
        launchFfmpeg();
        return;
    }
    if (m_regenerated) {
        finishJob(Failed,
                  tr("Could not prepare %1 for export: %2")
                          .arg(QFileInfo(activePath()).fileName(), playlists.problem));
        return;
    }
    qWarning().noquote() << "Transcoder: playlists of" << activePath() << "do not match the media ("
                         << playlists.problem << "); writing them again";
    regeneratePlaylists();
}

void Transcoder::onPlaylistReady(bool ok, const QString &path, const QString &error)
{
    // The generator may report other folders too; the connection stays until this job's own folder
    // comes up.
    if (path != activePath())
        return;
    // Cut before going on: finishJob below may start the next job, which stores its own connection
    // in the same member, and a later disconnect would cut that one.
    QObject::disconnect(m_playlistConnection);
    if (!active())
        return;
    if (ok)
        prepareAndLaunch();
    else
        finishJob(Failed,
                  tr("Could not prepare %1 for export: %2").arg(QFileInfo(path).fileName(), error));
}

// Needs the track count and map flag that launchFfmpeg works out first. Codecs are read from the
// preferences at launch; without a preferences function the defaults of FfmpegJob stand.
QStringList Transcoder::buildFfmpegArgs() const
{
    FfmpegJob job;
    job.masterPath = m_masterPath;
    job.partPath = m_partPath;
    job.audioTracks = m_audioTracks;
    job.mapFlag = m_mapFlag;
    if (m_preferences) {
        const Preferences prefs = m_preferences();
        job.videoCodec = prefs.videoCodec;
        job.audioCodec = prefs.audioCodec;
    }
    job.idealThreads = QThread::idealThreadCount();
    return ::buildFfmpegArgs(job);
}

void Transcoder::launchFfmpeg()
{
    // One such line stands for one audio rendition, so two of them give 2. A master playlist that
    // cannot be read also counts 0 and ends the job below.
    m_audioTracks = countLines(m_masterPath, [](const QString &line) {
        return line.contains(QLatin1String("#EXT-X-MEDIA:TYPE=AUDIO"));
    });
    if (m_audioTracks == 0) {
        finishJob(Failed, tr("This recording has no audio tracks to export."));
        return;
    }
    m_mapFlag = countLines(activePath() + QStringLiteral("/video.m3u8"),
                           [](const QString &line) {
                               return line.startsWith(QLatin1String("#EXT-X-MAP"));
                           })
            > 0;

    auto *process = new QProcess(this);
    m_process = process;
    connect(process, &QProcess::readyReadStandardOutput, this, &Transcoder::onProgressOutput);
    connect(process, &QProcess::finished, this, &Transcoder::onProcessFinished);
    // QProcess emits no finished() when the program cannot be started, so the job has to end here.
    // Other errors are left alone: a crash is followed by finished(), and handling both would end
    // the job twice.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finishJob(Failed, tr("Could not start the exporter."));
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // ffmpeg must not outlive the program, even one that is killed.
    Platform::endWithProgram(*process);
    process->start(ffmpegPath(), buildFfmpegArgs(), QIODevice::ReadWrite);
}

void Transcoder::onProgressOutput()
{
    if (!active() || !m_process)
        return;
    setProgressValue(readProgressLines(m_lineBuffer, m_process->readAllStandardOutput(), m_duration,
                                       progress()));
}

void Transcoder::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!active() || !m_process)
        return;
    // Tested before the exit status because a terminated ffmpeg may exit with any code. A cancel
    // that arrives just as ffmpeg succeeds therefore still counts as cancelled, and the part file
    // is removed.
    if (m_cancelled) {
        finishJob(Cancelled, QString());
        return;
    }
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        const QString finalName = QFileInfo(m_finalPath).fileName();
        // startJob made the same test, but a file of that name may have appeared during the
        // export. QFile::rename does not overwrite, so this mainly gives the user the precise
        // reason.
        if (QFileInfo::exists(m_finalPath)) {
            finishJob(Failed, tr("“%1” already exists in the export folder.").arg(finalName));
            return;
        }
        const QString incomplete = checkOutput();
        if (!incomplete.isEmpty()) {
            finishJob(Failed, incomplete);
            return;
        }
        if (!QFile::rename(m_partPath, m_finalPath)) {
            finishJob(Failed, tr("Could not move the export into place."));
            return;
        }
        const QString outPath = QDir::toNativeSeparators(m_finalPath);
        // Emitted before finishJob, which clears m_activeName; the job still counts as active in
        // slots connected to it.
        emit finishedOk(m_activeName, outPath);
        finishJob(Done, outPath);
        return;
    }
    QString text = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
    if (text.size() > kStderrTail)
        text = text.right(kStderrTail);
    // ffmpeg ends a failure it reports itself with status 1. Killed, crashed or ended otherwise,
    // its last line is often just what it was doing then: only a line that names a cause is
    // worth showing, else how it ended.
    const bool abnormal = exitStatus == QProcess::CrashExit || exitCode != 1;
    const QString reason = abnormal ? ffmpegCauseLine(text) : ffmpegReasonLine(text);
    qWarning().noquote() << "Transcoder: ffmpeg exit" << exitCode << exitStatus
                         << ffmpegReasonLine(text);
    if (abnormal && reason.isEmpty()) {
#ifdef Q_OS_UNIX
        // On Unix the exit code of a crashed process is the signal number, so a process killed by
        // signal 9 reads "(signal 9)".
        const QString how = exitStatus == QProcess::CrashExit
                ? tr("The exporter stopped unexpectedly (signal %1).").arg(exitCode)
                : tr("The exporter stopped unexpectedly (exit status %1).").arg(exitCode);
#else
        const QString how = exitStatus == QProcess::CrashExit
                ? tr("The exporter stopped unexpectedly.")
                : tr("The exporter stopped unexpectedly (exit status %1).").arg(exitCode);
#endif
        finishJob(Failed,
                  tr("Export of “%1” failed. %2 Try the export again.").arg(m_activeName, how));
    } else if (reason.isEmpty())
        finishJob(Failed, tr("Export of “%1” failed.").arg(m_activeName));
    else
        finishJob(Failed, tr("Export of “%1” failed: %2").arg(m_activeName, reason));
}

// ffmpeg succeeds also when it could read only part of a stream: every track of the output must
// last about as long as the recording's playlists. "" when it does.
QString Transcoder::checkOutput() const
{
    // A file that cannot be opened gives the same empty list as one without tracks, so both fail
    // the export.
    QFile part(m_partPath);
    const QList<Mp4Track> tracks = part.open(QIODevice::ReadOnly) ? readMp4Tracks(part)
                                                                  : QList<Mp4Track>();
    if (tracks.isEmpty())
        return tr("Export of “%1” failed: the exported file holds no readable tracks.").arg(m_activeName);
    // Negative when no track is too short, otherwise an index into tracks. An audio track of 1200
    // s found short against 1800 s yields "its audio lasts 1200.0 s of the recording's 1800.0 s".
    const int shortTrack = shortMp4Track(tracks, m_expectedSeconds);
    if (shortTrack < 0)
        return {};
    const Mp4Track &track = tracks.at(shortTrack);
    const QString kind = track.handler == "vide" ? tr("video")
            : track.handler == "soun"            ? tr("audio")
                                                 : QString::fromLatin1(track.handler);
    qWarning().noquote() << "Transcoder: short output track" << track.handler << track.seconds
                         << "of" << m_expectedSeconds << "s";
    return tr("Export of “%1” is incomplete: its %2 lasts %3 s of the recording's %4 s.")
            .arg(m_activeName, kind, QString::number(track.seconds, 'f', 1),
                 QString::number(m_expectedSeconds, 'f', 1));
}

void Transcoder::clearJobState()
{
    m_expectedSeconds = 0;
    m_regenerated = false;
    m_activeName.clear();
    m_masterPath.clear();
    m_partPath.clear();
    m_finalPath.clear();
    m_duration = 0;
    m_audioTracks = 0;
    m_mapFlag = false;
    m_cancelled = false;
    m_lineBuffer.clear();
}

// The part file is deleted before its mark is released, so another instance cannot claim the name
// and then lose its new file. After Done it has already been renamed. The process is deleted later
// because this often runs inside one of its own signals. endActive comes last since it may start
// the next job, whose members a later clearJobState would wipe. Callers return right after this
// call.
void Transcoder::finishJob(int outcome, const QString &detail)
{
    if (outcome != Done && !m_partPath.isEmpty())
        QFile::remove(m_partPath);
    m_partMark.release();
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process.clear();
    }
    QObject::disconnect(m_playlistConnection);
    clearJobState();
    endActive(outcome, detail);
}

// With ffmpeg running, this only asks it to stop, and the end is reported from onProcessFinished.
// While playlists are being written there is no process, so the job ends at once and the
// generator's later result is no longer listened to.
void Transcoder::cancel()
{
    if (!active())
        return;
    m_cancelled = true;
    QObject::disconnect(m_playlistConnection);
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        const QPointer<QProcess> process = m_process;
        QTimer::singleShot(3000, this, [this, process] {
            // By now the next job may be running. If ffmpeg stopped after 1 s and another export
            // began, the saved pointer is null or differs from m_process, so the new process is
            // not killed.
            if (process && process == m_process && process->state() != QProcess::NotRunning)
                process->kill();
        });
        return;
    }
    finishJob(Cancelled, QString());
}
