/*
 * Connects the program's long-lived objects with each other and with the QML scene, which reaches
 * them by name through the root context.
 */
#include "scene.h"

#include "discoveryservice.h"
#include "keysender.h"
#include "tarseldevicemodel.h"
#include "tarselsettings.h"

#include <QQmlContext>

namespace tarsel {

void wireScene(QQmlContext *context, Settings &settings, KeySender &keySender,
               DiscoveryService &discoveryService, RemoteDeviceModel &remoteDeviceModel)
{
    QObject::connect(&discoveryService, &DiscoveryService::finished, &remoteDeviceModel,
                     &RemoteDeviceModel::setDevices);
    // The context only keeps pointers and takes no ownership, so the four objects must outlive the
    // engine.
    context->setContextProperty(QStringLiteral("settings"), &settings);
    context->setContextProperty(QStringLiteral("keySender"), &keySender);
    context->setContextProperty(QStringLiteral("discoveryService"), &discoveryService);
    context->setContextProperty(QStringLiteral("remoteDeviceModel"), &remoteDeviceModel);
}

} // namespace tarsel
