/*
 * Switches HTTP pipelining off for requests made through the managers that the factory creates.
 */
#include "nopipeliningnam.h"

#include <QNetworkRequest>

QNetworkReply *NoPipeliningNam::createRequest(Operation op, const QNetworkRequest &request,
                                              QIODevice *outgoingData)
{
    // The request is const, so the attribute is set on a copy that keeps its headers.
    QNetworkRequest copy(request);
    copy.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, false);
    return QNetworkAccessManager::createRequest(op, copy, outgoingData);
}

QNetworkAccessManager *NoPipeliningNamFactory::create(QObject *parent)
{
    return new NoPipeliningNam(parent);
}
