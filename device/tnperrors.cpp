#include "tnperrors.h"

#include <QCoreApplication>

namespace {

struct ResultCode
{
    quint32 code;
    const char *name;
    const char *message;
};

constexpr ResultCode kCodes[] = {
        {0, "SUCCESS", "TNP request completed successfully"},
        {1, "FAIL", "Generic failure indication"},
        {2, "BUSY", "Remote device is serving the maximum number of clients"},
        {3, "BAD_API", "TNP_API_XXX value in message not recognized/supported"},
        {4, "NOT_READY", "Remote device is loading the play database"},
        {5, "NOT_FOUND", "Requested entry not found"},
        {6, "NO_DATA", "Recording has no data"},
        {9, "DATABASE_ERROR", "Database query failed"},
        {11, "NOT_SHARED", "Requested drive is not shared"},
        {12, "NETWORK_FAIL", "Network failure"},
        {13, "BAD_PROTOCOL", "Unsupported protocol version"},
        {14, "PACKET_ERROR", "TNP message contains errors"},
        {15, "BAD_RESPONSE", "Response message doesn't match request"},
        {17, "BAD_INSTANCE", "Request is based on stale data"},
        {18, "NO_TUNER_AVAILABLE", "No free tuner is available to share"},
        {22, "FILE_TOO_LARGE", "File is too large to transfer"},
        {23, "FILE_CANCELLED", "File transfer is cancelled"},
        {24, "RECORD_ACTIVE", "Recording is still active"},
};

// The result points into the static table and stays valid; null means the code is not listed.
const ResultCode *find(quint32 code)
{
    for (const ResultCode &c : kCodes) {
        if (c.code == code)
            return &c;
    }
    return nullptr;
}

} // namespace

QString tnpErrorName(quint32 code)
{
    if (const ResultCode *c = find(code))
        return QString::fromLatin1(c->name);
    // Code 7, for example, has no entry and comes out as UNKNOWN(7).
    return QStringLiteral("UNKNOWN(%1)").arg(code);
}

QString tnpErrorMessage(quint32 code)
{
    if (const ResultCode *c = find(code))
        return QString::fromLatin1(c->message);
    return QStringLiteral("Unexpected error from the device (code %1)").arg(code);
}

QString tnpFailureSentence(const QString &transportError, const QString &device)
{
    const auto says = [&transportError](const char *text) {
        return transportError.startsWith(QLatin1String(text));
    };
    const auto tr = [](const char *text) { return QCoreApplication::translate("Tnp", text); };
    if (says("connect to") && transportError.endsWith(QLatin1String("Connection refused")))
        return tr("%1 turned the connection down. Check that it is switched on and has finished "
                  "starting, then try again.")
                .arg(device);
    if (says("response payload stalled"))
        return tr("%1 stopped sending in the middle of its reply. Check the network connection, "
                  "then try again.")
                .arg(device);
    if (says("response payload too slow"))
        return tr("%1 answers too slowly over this network to finish. Try again, or give it a "
                  "faster connection.")
                .arg(device);
    if (says("truncated response payload"))
        return tr("The connection to %1 was cut off in the middle of a reply. Try again in a "
                  "moment.")
                .arg(device);
    if (says("bad ") || says("response payload too large")
        || says("inflated response payload too large"))
        return tr("%1 sent a reply that couldn't be read. Try again; if it keeps happening, "
                  "restart %1.")
                .arg(device);
    if (says("request aborted"))
        return tr("The request to %1 was cancelled.").arg(device);
    return tr("%1 didn't answer. Check that it is switched on and on this network, then try "
              "again.")
            .arg(device);
}
