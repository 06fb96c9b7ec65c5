#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

// The QML engine's network access: every request goes out with HTTP pipelining switched off,
// whatever its caller asked for, so a device never sees a second request on a connection before
// it has answered the first.
class NoPipeliningNam : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

// Installed on the view's engine before any QML loads. Stateless, so the engine may call it from
// any of its threads (image loading asks from its own).
class NoPipeliningNamFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
