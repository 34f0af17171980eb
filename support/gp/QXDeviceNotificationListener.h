#pragma once
// The observer class "ComQuorvexCocoaDeviceNotificationListener", generated at
// start-up: a subclass of NSObject whose objects observe the shared
// workspace's volume mount and unmount notifications and pass each, with the
// volume's path, to DeviceNotification::onVolumeChanged. Create an object of
// theClass (alloc, init) to start observing; releasing it stops.
#include "support/gp/OBJCClassFactory.h"

namespace QX::GP::QXDeviceNotificationListener {

// The generated class; nil before start-up, when generation failed and after
// exit has disposed of it.
extern Class theClass;

class Factory : public QX::GP::OBJC::ClassFactory {
public:
    // Generates the class into theClass, adds its four methods and registers it.
    Factory();
    ~Factory();
};

extern Factory s_theClassFactory;

} // namespace QX::GP::QXDeviceNotificationListener
