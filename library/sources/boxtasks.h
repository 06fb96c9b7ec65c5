#pragma once

#include "recordinginfo.h"
#include "tnptransport.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The blocking exchanges a box source runs on the global thread pool: the ping, the listing and
// the delete/restore batch. Each owns copies of its arguments, touches no shared state and
// returns its result by value, so any number may run at once on pool threads.

// Intervals and time-outs of a box. The defaults are the production values; tests shorten them.
struct BoxTiming
{
    int pingIntervalMs = 2000;
    int pingTimeoutMs = 500;
    int requestTimeoutMs = 5000;
};

// The outcome of one DVR_LIST.
struct BoxListResult
{
    bool ok = false;
    QString error; // a sentence for the user: transport failure, result code or unreadable list
    quint32 code = 0; // result code; 0 when the transport failed
    quint32 instance = 0;
    QString deviceId; // the answering device's id, when it is a plain id other than ours
    QList<RecordingInfo> recordings;
    bool readFailed = false; // the device answered, but its list could not be read or was too large
};

// One delete or restore batch as the pool task receives it.
struct BoxOpRequest
{
    QString host;
    QString deviceName; // the box as the user knows it, for failure sentences
    QByteArray requesterId;
    QList<uint> playIds;
    bool del = true;
    quint32 instance = 0;
    QFuture<void> previous;
    // The box's own device id and, for a delete, each play id's drive basename as the user chose
    // it. Under any instance other than `instance` a play id is sent only when the list of that
    // instance comes from this device and still names the id with the same basename.
    QString deviceId;
    QHash<uint, QString> basenames;
    // Set when the list of `instance` is no longer the one the ids were chosen from: `current`
    // holds that list's play ids and basenames, and the ids are checked against it before
    // being sent.
    bool checkFirst = false;
    QHash<uint, QString> current;
    // For a restore: play id -> basename of the list on screen when the restore was asked for.
    // A fresh list that numbers one of its recordings differently shows that the device
    // renumbered, and an id of its Deleted list can then no longer be trusted.
    QHash<uint, QString> shown;
    int timeoutMs = 5000;
};

// The outcome of one delete or restore batch.
struct BoxOpResult
{
    QList<uint> doneIds; // accepted by the device, in the order sent
    QString error; // what stopped the batch; empty when every id was accepted
    quint32 instance = 0; // the generation in use when the batch ended
    bool gone = false; // stopped because an id no longer names the chosen recording
    bool notFound = false; // the device no longer has an id (NOT_FOUND)
    bool relisted = false; // a re-list brought a newer generation than the list the ids came from
    bool mayPass = false; // stopped for a reason that may pass (no answer, device busy or loading)
    // Stopped because the device's list changed so that a chosen recording cannot be told for
    // sure (its basename is listed under no id or under several, or the ids were renumbered).
    bool changed = false;
    // The ids were checked against a list other than the one they were chosen from: each done
    // id's basename, so that the rows are found by what they are, not by their old number.
    bool checked = false;
    QStringList doneBasenames;
};

// A drive basename becomes a folder name on this computer, so only a single plain path
// component counts: not empty, not "." or "..", no separator, NUL or ":".
bool isPlainBasename(const QString &name);

// The device id carried in a reply's device-ID field: the text without NULs when it is 12
// lowercase hexadecimal digits and differs from our own requester id; empty otherwise.
QString replyDeviceId(const QByteArray &field, const QByteArray &requesterId);

// Play id -> drive basename of every listed recording with a play id (the first row of an id).
QHash<uint, QString> basenamesByPlayId(const QList<RecordingInfo> &recordings);

// The outcome of one ping.
struct BoxPingResult
{
    bool answered = false;
    QString deviceId; // the answering device's id, when it is a plain id other than ours
};

// The signed ping to `host` and who answered it.
BoxPingResult boxPingDevice(const QString &host, const QByteArray &requesterId, int timeoutMs);

// True when the signed ping to `host` was answered.
bool boxPing(const QString &host, const QByteArray &requesterId, int timeoutMs);

// One DVR_LIST. A payload that was sent but does not inflate or parse is a failed listing.
// `deviceName` names the box in a failure's sentence (the host when empty); the transport's
// own text goes to the log.
BoxListResult boxList(const QString &host, const QByteArray &requesterId, int timeoutMs,
                      const QString &deviceName = QString());

// Turns a DVR_LIST reply into a result (the part of boxList after the transport).
BoxListResult boxListFromReply(const QString &host, const TnpReply &reply,
                               const QByteArray &requesterId, const QString &deviceName = QString());

// Sends DVR_DELETE for every id in order, stopping at the first failure; a BAD_INSTANCE is
// answered once per batch by a re-list and one repetition. Checked against a newer list, a
// delete follows the chosen recording's basename: it goes to the one id that lists it now, or
// the batch stops with `changed`; never to an id whose basename differs.
BoxOpResult boxRunOp(const BoxOpRequest &request);
