#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <array>

// The 92-byte "TNov" datagram of discovery on UDP port 31064: the DISCOVER question and each
// device's answer, and the element of every list of discovered devices.
namespace imgr {

constexpr int kMsgSize = 92;
constexpr quint16 kPort = 31064;

constexpr quint8 kTypeAnswer = 2;
constexpr quint8 kTypeDiscover = 3;

constexpr quint8 kFlagShareLibrary = 0x01;
constexpr quint8 kFlagShareTuner = 0x02;

struct ImgrMsg
{
    ImgrMsg() = default;
    // A DISCOVER: bytes 4 to 7 are 0, 3, 0, 1; `ip` holds the address text in Latin-1.
    ImgrMsg(const QByteArray &deviceIdField, const QByteArray &name, const QString &ipText);

    quint8 byte4 = 0;
    quint8 type = 0;
    quint8 flags = 0;
    quint8 byte7 = 0;
    QByteArray deviceId;
    QByteArray ip;
    QByteArray name;
    QByteArray model;
    quint8 numTuners = 0;
    quint8 subscription = 0;
    std::array<quint8, 2> reserved{0, 0};
    std::array<quint32, 4> words{0, 0, 0, 0};
};

QByteArray encodeMsg(const ImgrMsg &msg);
// False (out untouched) when the datagram is shorter than 92 bytes or its magic differs; bytes
// after the 92nd are ignored.
bool decodeMsg(const QByteArray &datagram, ImgrMsg &out);
// The bytes of a fixed-width field before its first NUL, read as Latin-1.
QString fieldToString(const QByteArray &field);

} // namespace imgr

Q_DECLARE_METATYPE(imgr::ImgrMsg)
