#pragma once

// HLS playlists over a recording folder's media files: byte-range media playlists that point into
// the unchanged device segments, the init segments stored in the metadata database, and the master
// playlist that joins the streams. Pure functions; every one that can fail reports through *error
// (set to a non-empty text on failure) so the generation worker can stop at the first failure.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <limits>

class QFile;
class QSqlDatabase;

// The file of the video stream: "video1" with or without an extension of letters and digits
// (never a playlist). Empty when the folder has none.
QString findVideoFile(const QString &folder);

// Track number -> file name of every "audio<N>" media file in the folder.
QMap<int, QString> findAudioFiles(const QString &folder);

// Seconds of one device segment, from the first #EXTINF of the video row's own playlist; 1.0 when
// nothing usable is there (also for a value outside 0.01-3600 s).
double nominalSegmentDuration(QSqlDatabase &db);

// Byte offsets at which the stream's segments start in its media file. track -1 = any track.
QList<qint64> readSegmentRanges(QSqlDatabase &db, const QString &type, int track, QString *error);

// Writes the stream's init segment (if it has one) into the folder and returns its file name, or an
// empty name when the stream needs none.
QString extractInitSegment(QSqlDatabase &db, const QString &folder, const QString &type, int track,
                           bool hasExtension, QString *error);

// What a generation reads from its media files to time their segments, against a limit: every
// byte read is counted in used, and a read that would take used past limit is not made (exceeded
// is set and the playlist fails). One object serves every stream of a generation.
struct MediaReadBudget
{
    qint64 limit = std::numeric_limits<qint64>::max();
    qint64 used = 0;
    bool exceeded = false;
};

// The read budget of a generation over media files of mediaBytes bytes in all: a few times the
// media, whatever its segment index says.
qint64 mediaReadLimit(qint64 mediaBytes);

// The media playlist of one stream. ranges are the segment start offsets; each entry covers
// lround(targetSeconds / nominal) segments and is timed from the stream's own clock when readable:
// the transport-stream clocks, or for fragmented MP4 the fragments' decode times (timescale from
// the init segment initName beside the media file, else from the media file's own moov).
// A nominal outside 0.01-3600 s is taken as unknown (1 s). The clock of an entry is read from its
// own bytes only (from its first offset up to the next entry's); the media file's reads count
// against *budget when one is given.
QString buildMediaPlaylist(const QString &path, const QString &name, const QList<qint64> &ranges,
                           const QString &initName, double nominal, double targetSeconds,
                           QString *error, MediaReadBudget *budget = nullptr);

QString buildMasterPlaylist(bool videoHasInit, const QList<int> &audioTracks);

// Transport-stream clock walk (90 kHz values, -1 when none). Over a block of bytes: the first PCR,
// else the first PTS; or, for the end of a file, the last PCR, else the last PTS of a packet
// without PCR.
qint64 tsFirstClock(const QByteArray &bytes);
qint64 tsLastClock(const QByteArray &bytes);

// Whether a block starting at a segment's first byte is an MPEG transport stream: a sync byte
// at every 188-byte packet start over its first packets (up to four). A fragmented MP4 segment
// starts with a box size, never with a sync byte.
bool tsSyncAt(const QByteArray &bytes);

// The timing of a fragmented MP4 track. From an initialisation segment (ftyp + moov): the
// timescale of the first track's mdhd and the default sample duration of its trex (0 when
// absent); timescale 0 when the bytes hold no usable moov.
struct Mp4TrackTiming
{
    quint32 timescale = 0;
    quint32 defaultSampleDuration = 0;
};
Mp4TrackTiming mp4TrackTiming(const QByteArray &init);

// From one moof box (its header included): the first track fragment's decode time (tfdt) and the
// summed duration of its samples (trun, else tfhd's default, else the given trex default), in
// timescale units; -1 where the box does not tell.
struct Mp4FragmentTiming
{
    qint64 decodeTime = -1;
    qint64 duration = -1;
};
Mp4FragmentTiming mp4FragmentTiming(const QByteArray &moof, quint32 defaultSampleDuration);

// The same over an open file: the clock at a segment start (reading at most window bytes) and the
// clock at the end of the file (scanning its last tail bytes).
qint64 tsStartTimestamp(QFile &file, qint64 offset, qint64 window = 200000);
qint64 tsEndTimestamp(QFile &file, qint64 tail = 4194304);

// Writes a file through QSaveFile so a reader never sees half of it; text mode turns LF into the
// platform's line end. Returns false with *error set on failure.
bool writeTextFileAtomically(const QString &path, const QString &text, QString *error);
