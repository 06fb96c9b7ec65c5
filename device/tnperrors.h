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
