#pragma once

#include <QString>

#include <QByteArray>

struct RecordingInfo;
class LocalTimes;
class MetadataConnection;

// Fills *info (a freshly made record) from the recording folder folderPath: its tn_metadata.db
// (tables info and state), "master.m3u8" and "poster.png". False when the folder is not a
// readable recording; *info may then be partly filled. Never writes to the folder.
// Safe on any thread: every call opens and removes a connection of its own.
bool readLocalRecording(const QString &folderPath, RecordingInfo *info);

// What reading one folder found.
enum class FolderRead {
    Recording, // *info is filled
    NotRecording, // no tn_metadata.db, or no description row in it: not a recording, no message
    Unreadable, // a metadata file that could not be read (broken, refused, not a description)
};

// readLocalRecording with the outcome told apart and the local times made by times (one object
// for a whole scan). With warning given, the warning line of an unreadable folder is stored
// there for the caller to log instead of being logged.
FolderRead readLocalRecordingFolder(const QString &folderPath, RecordingInfo *info,
                                    const LocalTimes &times, QString *warning = nullptr);

// The Json of row 1 of the info table on an open connection, as every reader of a recording's
// description takes it: the NULs that some writers leave at its end removed; a null array when
// there is no row. False with *error when the query fails.
bool readInfoJson(const MetadataConnection &connection, QByteArray *json, QString *error);

// The Json of row 1 of the state table the same way; empty when there is none, when state is
// not an ordinary table or when it cannot be read.
QByteArray readStateJson(const MetadataConnection &connection);
