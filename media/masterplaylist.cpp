#include "masterplaylist.h"

HlsMasterResult fetchHlsMaster(const QUrl &, int)
{
    return HlsMasterResult();
}

QString rewriteHlsMaster(const QByteArray &, const QUrl &)
{
    return QString();
}

QString hlsAttribute(const QString &, const QString &)
{
    return QString();
}

QString absolutizeMediaUri(const QString &line, const QUrl &)
{
    return line;
}
