#pragma once

#include <QString>

struct RecordingInfo;
class LocalTimes;

// Fills *info (a freshly made record) from the recording folder folderPath: its tn_metadata.db
// (tables info and state), "master.m3u8" and "poster.png". False when the folder is not a
// readable recording; *info may then be partly filled. Never writes to the folder.
// Safe on any thread: every call opens and removes a connection of its own.
bool readLocalRecording(const QString &folderPath, RecordingInfo *info);

// What reading one folder found.
enum class FolderRead {
    Recording,    // *info is filled
    NotRecording, // no tn_metadata.db, or no description row in it: not a recording, no message
    Unreadable,   // a metadata file that could not be read (broken, refused, not a description)
};

// readLocalRecording with the outcome told apart and the local times made by times (one object
// for a whole scan). With warning given, the warning line of an unreadable folder is stored
// there for the caller to log instead of being logged.
FolderRead readLocalRecordingFolder(const QString &folderPath, RecordingInfo *info,
                                    const LocalTimes &times, QString *warning = nullptr);
