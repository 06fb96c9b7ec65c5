#include "imgrmsg.h"

#include <QtEndian>

#include <cstring>

namespace imgr {

namespace {

constexpr char kMagic[] = "TNov";
constexpr int kFieldSize = 16;
constexpr int kIdOffset = 8;
constexpr int kIpOffset = 24;
constexpr int kNameOffset = 40;
constexpr int kModelOffset = 56;
constexpr int kWordsOffset = 76;

void putField(char *at, const QByteArray &text)
{
    std::memcpy(at, text.constData(), size_t(qMin<qsizetype>(text.size(), kFieldSize)));
}

} // namespace

ImgrMsg::ImgrMsg(const QByteArray &deviceIdField, const QByteArray &name, const QString &ipText)
    : type(kTypeDiscover)
    , byte7(1)
    , deviceId(deviceIdField)
    , ip(ipText.toLatin1())
    , name(name)
{ }

QByteArray encodeMsg(const ImgrMsg &msg)
{
    QByteArray out(kMsgSize, '\0');
    char *d = out.data();
    std::memcpy(d, kMagic, 4);
    d[4] = char(msg.byte4);
    d[5] = char(msg.type);
    d[6] = char(msg.flags);
    d[7] = char(msg.byte7);
    putField(d + kIdOffset, msg.deviceId);
    putField(d + kIpOffset, msg.ip);
    putField(d + kNameOffset, msg.name);
    putField(d + kModelOffset, msg.model);
    d[72] = char(msg.numTuners);
    d[73] = char(msg.subscription);
    d[74] = char(msg.reserved[0]);
    d[75] = char(msg.reserved[1]);
    for (int i = 0; i < 4; ++i)
        qToBigEndian(msg.words[size_t(i)], d + kWordsOffset + 4 * i);
    return out;
}

bool decodeMsg(const QByteArray &datagram, ImgrMsg &out)
{
    // The length test also covers each fixed offset read below.
    if (datagram.size() < kMsgSize || !datagram.startsWith(kMagic))
        return false;
    const char *d = datagram.constData();
    ImgrMsg m;
    m.byte4 = quint8(d[4]);
    m.type = quint8(d[5]);
    m.flags = quint8(d[6]);
    m.byte7 = quint8(d[7]);
    // The text fields keep their NUL padding, so compare them through fieldToString, not with the
    // short text that was encoded.
    m.deviceId = datagram.mid(kIdOffset, kFieldSize);
    m.ip = datagram.mid(kIpOffset, kFieldSize);
    m.name = datagram.mid(kNameOffset, kFieldSize);
    m.model = datagram.mid(kModelOffset, kFieldSize);
    m.numTuners = quint8(d[72]);
    m.subscription = quint8(d[73]);
    m.reserved = {quint8(d[74]), quint8(d[75])};
    for (int i = 0; i < 4; ++i)
        m.words[size_t(i)] = qFromBigEndian<quint32>(d + kWordsOffset + 4 * i);
    out = m;
    return true;
}

QString fieldToString(const QByteArray &field)
{
    const qsizetype nul = field.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? field : field.left(nul));
}

} // namespace imgr
