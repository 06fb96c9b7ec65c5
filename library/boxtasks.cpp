#include "boxtasks.h"

#include "recordinglist.h"
#include "tnperrors.h"
#include "tnpoperations.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtDebug>

namespace {

const QRegularExpression &deviceIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{12}$"));
    return pattern;
}

QString unreadableListMessage(const QString &host)
{
    return QCoreApplication::translate("BoxSource", "The recording list from %1 couldn't be read.")
            .arg(host);
}

QString tooLargeListMessage(const QString &host)
{
    return QCoreApplication::translate("BoxSource",
                                       "The recording list from %1 is too large to read.")
            .arg(host);
}

constexpr quint32 kTnpBusy = 2;
constexpr quint32 kTnpNotReady = 4;
constexpr quint32 kTnpNotFound = 5;

// A refusal that is likely to pass when asked again a little later.
bool codeMayPass(quint32 code)
{
    return code == kTnpBusy || code == kTnpNotReady;
}

} // namespace

bool isPlainBasename(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() == 0)
            return false;
    }
    return true;
}

QString replyDeviceId(const QByteArray &field, const QByteArray &requesterId)
{
    QByteArray bytes = field;
    bytes.replace('\0', QByteArray());
    const QString id = QString::fromLatin1(bytes);
    if (!deviceIdPattern().match(id).hasMatch())
        return QString();
    if (bytes == requesterId.left(12))
        return QString();
    return id;
}

QHash<uint, QString> basenamesByPlayId(const QList<RecordingInfo> &recordings)
{
    QHash<uint, QString> map;
    map.reserve(recordings.size());
    for (const RecordingInfo &r : recordings) {
        if (r.playId != 0 && !map.contains(r.playId))
            map.insert(r.playId, r.driveBasename);
    }
    return map;
}

BoxPingResult boxPingDevice(const QString &host, const QByteArray &requesterId, int timeoutMs)
{
    TnpCall call = tnpPingCall(requesterId);
    call.timeoutMs = timeoutMs;
    const TnpReply reply = tnpSend(host, call);
    BoxPingResult result;
    result.answered = reply.error.isEmpty();
    if (result.answered)
        result.deviceId = replyDeviceId(reply.header.deviceId, requesterId);
    return result;
}

bool boxPing(const QString &host, const QByteArray &requesterId, int timeoutMs)
{
    return boxPingDevice(host, requesterId, timeoutMs).answered;
}

BoxListResult boxListFromReply(const QString &host, const TnpReply &reply,
                               const QByteArray &requesterId)
{
    BoxListResult result;
    if (!reply.error.isEmpty()) {
        result.error = reply.error;
        return result;
    }
    result.code = reply.header.p0;
    if (result.code != kTnpSuccess) {
        qWarning().noquote() << "BoxSource: DVR_LIST error" << tnpErrorName(result.code);
        result.error = tnpErrorMessage(result.code);
        return result;
    }
    // A reply that carried payload bytes must hold a list; without any payload the device simply
    // has nothing to list.
    // A payload the device sent that is no JSON array or object (it did not inflate, or it is
    // not JSON) must not be taken for an empty list, nor one past the list's bounds.
    RecordingListStatus status = RecordingListStatus::Read;
    QList<RecordingInfo> recordings = parseRecordingList(reply.payload, &status);
    if (status == RecordingListStatus::TooLarge
        || (reply.header.p4 != 0 && status != RecordingListStatus::Read)) {
        result.error = status == RecordingListStatus::TooLarge ? tooLargeListMessage(host)
                                                                : unreadableListMessage(host);
        result.readFailed = true;
        return result;
    }
    result.instance = reply.header.p1;
    result.recordings = std::move(recordings);
    for (RecordingInfo &r : result.recordings) {
        if (!isPlainBasename(r.driveBasename))
            r.driveBasename.clear();
    }
    result.deviceId = replyDeviceId(reply.header.deviceId, requesterId);
    result.ok = true;
    return result;
}

BoxListResult boxList(const QString &host, const QByteArray &requesterId, int timeoutMs)
{
    TnpCall call = tnpDvrListCall(requesterId);
    call.timeoutMs = timeoutMs;
    return boxListFromReply(host, tnpSend(host, call), requesterId);
}

BoxOpResult boxRunOp(const BoxOpRequest &request)
{
    BoxOpResult result;
    QFuture<void> previous = request.previous;
    previous.waitForFinished();

    quint32 instance = request.instance;
    bool relisted = false;
    bool check = request.checkFirst;
    QHash<uint, QString> current = request.current;

    // A delete under a newer list than the one the ids were chosen from goes ahead only when that
    // list still names the id with the basename the user saw; a basename-less recording cannot be
    // told apart from another one and is not sent.
    auto stillNamed = [&](uint playId) {
        if (!request.del)
            return true;
        const auto it = current.constFind(playId);
        if (it == current.constEnd())
            return false;
        const QString expected = request.basenames.value(playId);
        return !expected.isEmpty() && it.value() == expected;
    };

    for (int i = 0; i < request.playIds.size(); ++i) {
        const uint playId = request.playIds.at(i);
        if (check && !stillNamed(playId)) {
            result.gone = true;
            break;
        }
        TnpCall call = request.del ? tnpDvrDeleteCall(request.requesterId, playId, instance)
                                   : tnpDvrRestoreCall(request.requesterId, playId, instance);
        call.timeoutMs = request.timeoutMs;
        const TnpReply reply = tnpSend(request.host, call);
        if (!reply.error.isEmpty()) {
            result.error = reply.error;
            result.mayPass = true;
            break;
        }
        const quint32 code = reply.header.p0;
        if (code == kTnpBadInstance && !relisted) {
            const BoxListResult list = boxList(request.host, request.requesterId, request.timeoutMs);
            if (!list.ok) {
                result.error = list.error;
                result.mayPass = list.code == kTnpSuccess || codeMayPass(list.code);
                break;
            }
            relisted = true;
            result.relisted = true;
            instance = list.instance;
            // A reply without a device id proves nothing either way; the basenames still decide.
            if (!list.deviceId.isEmpty() && !request.deviceId.isEmpty()
                && list.deviceId != request.deviceId) {
                result.gone = true;
                break;
            }
            check = true;
            current = basenamesByPlayId(list.recordings);
            --i; // the same id once more, under the fresh instance
            continue;
        }
        if (code != kTnpSuccess) {
            qWarning().noquote() << "BoxSource: DVR_DELETE error" << tnpErrorName(code)
                                 << "play_id" << playId;
            result.error = tnpErrorMessage(code);
            // Gone from the device (or from its Deleted list) since it was listed.
            result.notFound = code == kTnpNotFound;
            result.gone = result.notFound;
            result.mayPass = codeMayPass(code);
            break;
        }
        result.doneIds.append(playId);
    }
    result.instance = instance;
    return result;
}
