#pragma once

#include "recordinginfo.h"

#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>

// Which of a device's recordings the local library holds already: by the folder name the device
// gives the recording, or, for a copy under another name, by its broadcast.
// Thread contract: not shared; used on its owner's thread only.
class LocalCopyIndex
{
public:
    // Takes the library's recordings as they are now; true when an answer of the index may have
    // changed.
    bool rebuild(const QList<RecordingInfo> &recordings);

    // The device recording's folder is in the library under its own name.
    bool isOnComputer(const RecordingInfo &recording) const;
    // A local recording under another folder name seems to be a copy: the same broadcast event
    // on the same channel at the same start. Event ids alone are reused across channels and
    // over time, so they never count on their own.
    bool seemsOnComputer(const RecordingInfo &recording) const;

private:
    QSet<QString> m_basenames;
    QMultiHash<qint64, RecordingInfo> m_events; // by event id; only what the match compares
};
