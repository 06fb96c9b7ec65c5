#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// The record of one recording, shared by the folder reader, the device list reader, both kinds of
// source and every recording model. A plain value: the fields that only one kind of recording
// fills keep their defaults in the other.
struct RecordingInfo
{
    QString name; // programme (series or show) name
    QString title; // episode title
    QString description;
    QString seasonEpisode; // "S%1E%2" from the season and episode texts; empty unless both exist
    int season = -1; // -1: no season
    int episode = -1; // -1: no episode
    qint64 seriesId = 0; // 0: not a series
    qint64 eventId = 0; // broadcast event; 0: none
    qint64 programId = 0;
    QString channel; // channel text shown to the user
    int atscVersion = -1; // 1, 3, or -1 when unknown
    QDateTime recordedAt; // local time; null when unknown
    QDateTime airDate; // local midnight; null when unknown
    bool isSeries = false; // seriesId != 0
    int duration = 0; // seconds
    int position = 0; // resume position, seconds
    QString path; // local: absolute folder path
    QString deviceId; // local: the device that made the recording
    QUrl masterUrl; // local: file URL of path + "/master.m3u8", whether or not it exists
    bool hasPlaylist = false; // local: "master.m3u8" exists
    quint32 entryId = 0; // device: record id
    quint32 playId = 0; // device: id used to play, stop and delete
    QString driveBasename; // device: folder name on the device's drive
    qint64 numBytes = 0; // device: size on the device
    QString thumbName; // device: thumbnail name
    QUrl posterUrl; // local poster.png file URL, or the device's poster URL
    bool isRecording = false; // device: still being recorded
    bool isEncrypted = false;
    bool isPartial = false;
    bool watched = false; // see isWatched()
    bool isNew = false; // device: not seen in an earlier listing
};

// A removed recording with where it was and where it went; the unit of undo for deletes.
struct RemovedRecording
{
    int row = 0; // index in the source's list at the moment of removal
    RecordingInfo recording; // copy of the removed record
    QString trashPath; // where the trash put the folder; empty for a device recording
};

// The play-state text that marks a recording as seen to the end ("played", any letter case).
bool isPlayedState(const QString &playState);

// The watched rule: played, or a known duration (at least 1 s) with the position at most
// 10 seconds before its end. Both readers and every position update use it.
bool isWatched(bool played, int duration, int position);

// Whether two records are the same broadcast: the same event id (not 0) on the same channel
// number (whatever each reader adds after it) with the same start, to the minute. Unknown
// channels or starts never agree.
bool sameBroadcast(const RecordingInfo &a, const RecordingInfo &b);

// Every member is relocatable (implicitly shared Qt values and plain numbers), so lists of
// recordings move rows by memory copy when a row is inserted or removed in the middle.
Q_DECLARE_TYPEINFO(RecordingInfo, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(RecordingInfo)
Q_DECLARE_METATYPE(RemovedRecording)
