#pragma once

class DiscoveryService;
class QQmlContext;

namespace tarsel {

class KeySender;
class RemoteDeviceModel;
class Settings;

// Feeds every finished sweep into the device list and hands the objects to the window scene as
// the root-context properties settings, keySender, discoveryService and remoteDeviceModel.
void wireScene(QQmlContext *context, Settings &settings, KeySender &keySender,
               DiscoveryService &discoveryService, RemoteDeviceModel &remoteDeviceModel);

} // namespace tarsel
