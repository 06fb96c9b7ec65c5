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
    return QCoreApplication::translate("BoxSource", "The recording list from %1 is too large to read.")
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
                               const QByteArray &requesterId, const QString &deviceName)
{
    BoxListResult result;
    if (!reply.error.isEmpty()) {
        qInfo().noquote() << "BoxSource: DVR_LIST to" << host << "failed:" << reply.error;
        result.error = tnpFailureSentence(reply.error, deviceName.isEmpty() ? host : deviceName);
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

BoxListResult boxList(const QString &host, const QByteArray &requesterId, int timeoutMs,
                      const QString &deviceName)
{
    TnpCall call = tnpDvrListCall(requesterId);
    call.timeoutMs = timeoutMs;
    return boxListFromReply(host, tnpSend(host, call), requesterId, deviceName);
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
    QHash<QString, QList<uint>> idsByBasename; // of `current`
    bool renumbered = false; // `current` numbers a shown recording differently
    const auto checkAgainst = [&](const QHash<uint, QString> &list) {
        current = list;
        idsByBasename.clear();
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            if (!it.value().isEmpty())
                idsByBasename[it.value()].append(it.key());
        }
        renumbered = false;
        for (auto it = request.shown.cbegin(); it != request.shown.cend() && !renumbered; ++it) {
            const QList<uint> now = idsByBasename.value(it.value());
            renumbered = !it.value().isEmpty() && now.size() == 1 && now.first() != it.key();
        }
    };
    if (check)
        checkAgainst(current);
    result.checked = check;

    // Where a chosen id goes under the list it is checked against. A delete follows the
    // basename the user saw: exactly one id listing it now, else nothing. A restore's recording
    // is in the Deleted list, which no listing shows: listed again means it is back already;
    // its old id is sent only while no listed recording holds that id and the ids were not
    // renumbered.
    enum class Target { Send, AlreadyDone, Changed };
    const auto resolve = [&](uint chosen, uint *target) {
        const QString expected = request.basenames.value(chosen);
        const QList<uint> ids = expected.isEmpty() ? QList<uint>() : idsByBasename.value(expected);
        if (request.del) {
            if (ids.size() != 1)
                return Target::Changed;
            *target = ids.first();
            return Target::Send;
        }
        if (ids.size() == 1)
            return Target::AlreadyDone;
        if (ids.size() > 1 || current.contains(chosen) || renumbered)
            return Target::Changed;
        *target = chosen;
        return Target::Send;
    };
    QList<uint> sent;
    const auto done = [&](uint chosen) {
        result.doneIds.append(chosen);
        result.doneBasenames.append(request.basenames.value(chosen));
    };

    for (int i = 0; i < request.playIds.size(); ++i) {
        const uint chosen = request.playIds.at(i);
        uint playId = chosen;
        if (check) {
            const Target target = resolve(chosen, &playId);
            if (target == Target::Changed) {
                result.changed = true;
                break;
            }
            // Two chosen rows that now name one recording: it goes out once.
            if (target == Target::AlreadyDone || sent.contains(playId)) {
                done(chosen);
                continue;
            }
        }
        TnpCall call = request.del ? tnpDvrDeleteCall(request.requesterId, playId, instance)
                                   : tnpDvrRestoreCall(request.requesterId, playId, instance);
        call.timeoutMs = request.timeoutMs;
        const TnpReply reply = tnpSend(request.host, call);
        if (!reply.error.isEmpty()) {
            qInfo().noquote() << "BoxSource: DVR_DELETE to" << request.host
                              << "failed:" << reply.error;
            result.error = tnpFailureSentence(
                    reply.error, request.deviceName.isEmpty() ? request.host : request.deviceName);
            result.mayPass = true;
            break;
        }
        const quint32 code = reply.header.p0;
        if (code == kTnpBadInstance && !relisted) {
            const BoxListResult list = boxList(request.host, request.requesterId, request.timeoutMs,
                                               request.deviceName);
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
            result.checked = true;
            checkAgainst(basenamesByPlayId(list.recordings));
            --i; // the same recording once more, under the fresh instance
            continue;
        }
        if (code != kTnpSuccess) {
            qWarning().noquote() << "BoxSource: DVR_DELETE error" << tnpErrorName(code) << "play_id"
                                 << playId;
            result.error = tnpErrorMessage(code);
            // Gone from the device (or from its Deleted list) since it was listed.
            result.notFound = code == kTnpNotFound;
            result.gone = result.notFound;
            result.mayPass = codeMayPass(code);
            break;
        }
        sent.append(playId);
        done(chosen);
    }
    result.instance = instance;
    return result;
}
