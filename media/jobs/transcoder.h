#pragma once

#include "jobrunner.h"
#include "workmark.h"

#include <QMetaObject>
#include <QMetaType>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>

class PlaylistGenerator;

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

    // The preferences an export reads, as they stand when a job starts.
    struct Preferences
    {
        QString exportDir; // local path of the chosen export folder, "" when none is chosen
        QString defaultExportDir; // local path of the folder used otherwise
        QString videoCodec; // "hevc" or "h264"
        QString audioCodec; // "aac" or "copy"
    };

    explicit Transcoder(PlaylistGenerator *generator, QObject *parent = nullptr);
    ~Transcoder() override;

    QString activePath() const { return activeKey(); }
    bool available() const { return !ffmpegPath().isEmpty(); }

    // "ffmpeg/ffmpeg" (with ".exe" on Windows) beside the executable when it exists, else "".
    static QString ffmpegPath();

    Q_INVOKABLE void transcode(const QString &recordingDir, const QString &name, int durationSeconds);
    Q_INVOKABLE void cancel() override;

    // Asked for the preferences when a job starts (the folder) and when its argument list is built
    // (the codecs). Without it a job has no export folder.
    void setPreferences(std::function<Preferences()> preferences)
    {
        m_preferences = std::move(preferences);
    }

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
    void prepareAndLaunch();
    void regeneratePlaylists();
    void launchFfmpeg();
    QString checkOutput() const;
    void finishJob(int outcome, const QString &detail);
    void clearJobState();

    std::function<Preferences()> m_preferences;
    PlaylistGenerator *m_generator = nullptr;
    QString m_activeName;
    int m_duration = 0;
    int m_audioTracks = 0;
    bool m_mapFlag = false;
    QString m_masterPath;
    QString m_partPath;
    WorkMark m_partMark;
    QString m_finalPath;
    double m_expectedSeconds = 0; // the longest media playlist of the running job
    bool m_regenerated = false; // the running job's playlists were written for it
    bool m_cancelled = false;
    QString m_lineBuffer;
    QPointer<QProcess> m_process;
    QMetaObject::Connection m_playlistConnection;
};

Q_DECLARE_METATYPE(Transcoder::Job)
