/*
 * Turns the numeric result code of a device reply into text: both public functions run the same
 * linear search over one constant table and differ only in the column they read and the fallback
 * they build, so a code without an entry still gets a text.
 */
#include "tnperrors.h"

namespace {

struct ResultCode
{
    quint32 code;
    const char *name;
    const char *message;
};

// The codes have gaps (6 is followed by 9), so a code is looked up by value and is no index into
// the table.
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
