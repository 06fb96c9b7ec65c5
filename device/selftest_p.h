#pragma once

#include "tnpcodec.h"

#include <QTextStream>

// The header codec the self-test exercises, replaceable so that a faulty codec can be shown to
// fail it.
struct SelfTestCodec
{
    QByteArray (*encode)(const TnpHeader &) = encodeHeader;
    bool (*decode)(const QByteArray &, TnpHeader &) = decodeHeader;
};

int runSelfTest(const SelfTestCodec &codec, QTextStream &out);
