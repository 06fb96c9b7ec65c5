#pragma once

#include "jobrunner.h"
#include "workmark.h"

#include <QMetaObject>
#include <QMetaType>
#include <QPointer>
#include <QProcess>
#include <QString>

class PlaylistGenerator;
class Settings;

// Exports local recordings to MP4 files in the export folder through ffmpeg, one at a time, each
// request waiting its turn. ffmpeg reads the recording's HLS master playlist (generated first
// when missing) and writes "<name>.mp4.part", which takes its final name only after ffmpeg
// succeeded. A job's key is the recording's folder path, exactly as requested.
// Thread contract: GUI thread only; ffmpeg is driven by its QProcess signals.
class Transcoder : public JobRunner
{
    Q_OBJECT
    Q_PROPERTY(QString activePath READ activePath NOTIFY activeChanged)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    // One requested export, held by value while it waits and runs.
    struct Job
    {
        QString recordingDir;
        QString name;
        int durationSeconds = 0; // 0 or less: unknown
    };

    Transcoder(Settings *settings, PlaylistGenerator *generator, QObject *parent = nullptr);
    ~Transcoder() override;

    QString activePath() const { return activeKey(); }
    bool available() const { return !ffmpegPath().isEmpty(); }

    // "ffmpeg/ffmpeg" (with ".exe" on Windows) beside the executable when it exists, else "".
    static QString ffmpegPath();

    Q_INVOKABLE void transcode(const QString &recordingDir, const QString &name,
                               int durationSeconds);
    Q_INVOKABLE void cancel() override;

    // The argument list for the running job.
    QStringList buildFfmpegArgs() const;

signals:
    void accepted(const QString &recordingDir, const QString &name);
    void started(const QString &recordingDir, const QString &name, const QString &destDir,
                 bool fellBack);
    void finishedOk(const QString &name, const QString &outPath);

private slots:
    void onPlaylistReady(bool ok, const QString &path, const QString &error);
    void onProgressOutput();
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    bool startJob(const QVariant &job) override;
    bool refuse(const QString &recordingDir, const QString &reason);
    void launchFfmpeg();
    void finishJob(int outcome, const QString &detail);
    void clearJobState();

    Settings *m_settings = nullptr;
    PlaylistGenerator *m_generator = nullptr;
    QString m_activeName;
    int m_duration = 0;
    int m_audioTracks = 0;
    bool m_mapFlag = false;
    QString m_masterPath;
    QString m_partPath;
    WorkMark m_partMark;
    QString m_finalPath;
    bool m_cancelled = false;
    QString m_lineBuffer;
    QPointer<QProcess> m_process;
    QMetaObject::Connection m_playlistConnection;
};

Q_DECLARE_METATYPE(Transcoder::Job)
