#pragma once

#include <QString>
#include <QtGlobal>

// Result codes carried in `p0` of every reply; 0 is success.
constexpr quint32 kTnpSuccess = 0;
constexpr quint32 kTnpNotShared = 11;
constexpr quint32 kTnpBadInstance = 17;

// The code's short name for log lines, else "UNKNOWN(<code>)".
QString tnpErrorName(quint32 code);
// The sentence that becomes a failed operation's error text.
QString tnpErrorMessage(quint32 code);

// The sentence a user reads when an exchange with `device` (the name the user knows it by)
// failed in transport, from the transport's own text (tnptransport.h, tnpcodec.h): what
// happened and what to do. The transport text itself belongs in the log, not in front of a
// user.
QString tnpFailureSentence(const QString &transportError, const QString &device);
