#pragma once

#include "recordinginfo.h"

#include <QList>
#include <QString>

// The library order: name ignoring case (case-folded UTF-16, not locale-aware), then season, then
// episode (-1 before 0 and 1). Records equal in all three keep their order under a stable sort.
bool libraryLessThan(const RecordingInfo &a, const RecordingInfo &b);

// Reads every direct, non-hidden sub-folder of rootPath that is a readable recording, in the
// library order (folder names case-sensitive ascending where the order leaves a tie). Synchronous;
// changes nothing on disk.
QList<RecordingInfo> scanLocalFolder(const QString &rootPath);
