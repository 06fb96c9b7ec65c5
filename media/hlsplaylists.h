#pragma once

// HLS playlists over a recording folder's media files: byte-range media playlists that point into
// the unchanged device segments, the init segments stored in the metadata database, and the master
// playlist that joins the streams. Pure functions; every one that can fail reports through *error
// (set to a non-empty text on failure) so the generation worker can stop at the first failure.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class QFile;
class QSqlDatabase;

// The file of the video stream: "video1" with or without an extension of letters and digits
// (never a playlist). Empty when the folder has none.
QString findVideoFile(const QString &folder);

// Track number -> file name of every "audio<N>" media file in the folder.
QMap<int, QString> findAudioFiles(const QString &folder);

// Seconds of one device segment, from the first #EXTINF of the video row's own playlist; 1.0 when
// nothing usable is there.
double nominalSegmentDuration(QSqlDatabase &db);

// Byte offsets at which the stream's segments start in its media file. track -1 = any track.
QList<qint64> readSegmentRanges(QSqlDatabase &db, const QString &type, int track, QString *error);

// Writes the stream's init segment (if it has one) into the folder and returns its file name, or an
// empty name when the stream needs none.
QString extractInitSegment(QSqlDatabase &db, const QString &folder, const QString &type, int track,
                           bool hasExtension, QString *error);

// The media playlist of one stream. ranges are the segment start offsets; each entry covers
// lround(targetSeconds / nominal) segments and is timed from the stream's own clock when readable.
QString buildMediaPlaylist(const QString &path, const QString &name, const QList<qint64> &ranges,
                           const QString &initName, double nominal, double targetSeconds,
                           QString *error);

QString buildMasterPlaylist(bool videoHasInit, const QList<int> &audioTracks);

// Transport-stream clock walk (90 kHz values, -1 when none). Over a block of bytes: the first PCR,
// else the first PTS; or, for the end of a file, the last PCR, else the last PTS of a packet
// without PCR.
qint64 tsFirstClock(const QByteArray &bytes);
qint64 tsLastClock(const QByteArray &bytes);

// The same over an open file: the clock at a segment start (reading at most window bytes) and the
// clock at the end of the file (scanning its last tail bytes).
qint64 tsStartTimestamp(QFile &file, qint64 offset, qint64 window = 200000);
qint64 tsEndTimestamp(QFile &file, qint64 tail = 4194304);

// Writes a file through QSaveFile so a reader never sees half of it; text mode turns LF into the
// platform's line end. Returns false with *error set on failure.
bool writeTextFileAtomically(const QString &path, const QString &text, QString *error);
