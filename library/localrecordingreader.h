#pragma once

#include <QString>

struct RecordingInfo;

// Fills *info (a freshly made record) from the recording folder folderPath: its tn_metadata.db
// (tables info and state), "master.m3u8" and "poster.png". False when the folder is not a
// readable recording; *info may then be partly filled. Never writes to the folder.
// Safe on any thread: every call opens and removes a connection of its own.
bool readLocalRecording(const QString &folderPath, RecordingInfo *info);
