#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What decides the product of an export: ffmpeg's argument list and the MP4 file's name, taken
// from the recording's own metadata. Pure functions (outputBaseName reads the recording's
// metadata file through a connection of its own), safe on any thread.

class QIODevice;

struct FfmpegJob
{
    QString masterPath; // the recording's master.m3u8
    QString partPath; // the output file's final path + ".part"
    int audioTracks = 1; // audio renditions in the master playlist, at least 1
    bool mapFlag = false; // the video playlist has an initialisation segment: copy, do not encode
    QString videoCodec; // "hevc" or "h264"
    QString audioCodec; // "aac" or "copy"
    int idealThreads = 1; // the machine's ideal thread count
};

// The full argument list, paths with native separators.
QStringList buildFfmpegArgs(const FfmpegJob &job);
// Feeds a piece of ffmpeg's progress output (pipe:1) into buffer and reads every line completed
// by it: an "out_time_us=" line gives the progress in thousandths of durationSeconds, clamped to
// 0..1000. Returns the progress after the last such line, or `progress` when none gave a value
// (unknown duration, other lines, negative or unparsable values). An unfinished line stays in
// buffer for the next piece.
int readProgressLines(QString &buffer, const QByteArray &piece, int durationSeconds, int progress);
// The line of ffmpeg's standard error that names why it failed: the last line carrying one of the
// system's error texts (a full disk, a refused permission, ...) when there is one, else the last
// non-empty line; trimmed, "" when there is no text.
QString ffmpegReasonLine(const QString &standardError);
// The line of ffmpeg's standard error that names a cause: the last line carrying one of the
// system's error texts, else the last line in ffmpeg's own words for a failure ("Invalid data
// found", "Error opening...", "matches no streams"); "" when no line names one (ffmpeg was
// stopped while it only reported its progress).
QString ffmpegCauseLine(const QString &standardError);
// Appends the encoding arguments (deinterlace, video and audio codec) to args.
void encodeArgs(QStringList &args, const QString &videoCodec, const QString &audioCodec);

// The file name without extension that the recording's metadata gives, "" when it gives none.
QString outputBaseName(const QString &recordingDir);
// The programme's air date (UTC), else its start time's date (local time), as yyyy-MM-dd; ""
// when neither lies in the years 1900 to 2100.
QString airDateString(const QJsonObject &program);
// Characters that Windows refuses in file names replaced, white space simplified.
QString sanitizeFileName(const QString &text);
// Trailing dots and spaces removed.
QString trimTrailingDots(const QString &text);
// The longest file name an export writes, in bytes (UTF-8): the base name + ".mp4.part".
constexpr int kMaxExportFileNameBytes = 255;
// base cut at a character boundary so that base + ".mp4.part" fits kMaxExportFileNameBytes, then
// trailing dots and spaces trimmed; with Windows' rules a reserved device name (CON, NUL, COM1,
// ...) before the first dot gets "_" appended.
QString fitExportBaseName(const QString &base, bool windowsRules);
// The export's base name: the metadata's, else the job name's, else the folder's own name, each
// fitted as above and skipped when it comes out empty or starting with "."; "Recording" when none
// is left.
QString exportBaseName(const QString &recordingDir, const QString &jobName);

// What the playlists an export reads say about the recording's media, checked against the files.
struct ExportPlaylists
{
    QString problem; // "" when every playlist is readable and every range lies in its file
    double seconds = 0; // the longest media playlist's total duration
};
// Reads the folder's master.m3u8 and every media playlist it names. Each media file named, by a
// URI line or by any attribute of a tag whose name ends in URI (a key, an init segment, a part),
// must be a plain file name in the folder and every byte range (EXT-X-BYTERANGE, the BYTERANGE of
// EXT-X-MAP) must lie inside that file as it is now.
ExportPlaylists checkExportPlaylists(const QString &recordingDir);

// One track of an MP4 file: its handler ("vide", "soun", ...) and its media duration.
struct Mp4Track
{
    QByteArray handler;
    double seconds = 0;
};
// The tracks that the file's movie box lists, in order; empty when there is no readable one.
// Reads box headers and the movie box only (at most 64 MiB of it), never the media data.
QList<Mp4Track> readMp4Tracks(QIODevice &file);
// The first track far shorter than `expectedSeconds` (more than 10% and half a second short), or
// -1 when none is.
int shortMp4Track(const QList<Mp4Track> &tracks, double expectedSeconds);
