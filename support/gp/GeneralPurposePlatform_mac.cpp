// The platform unit of the general-purpose library: the volume observer class
// and the system facts.
//
// Build order before main: the objects of this unit carry the priority
// QX::StartupOrder::GeneralPurposePlatform (see support/gp/StartupOrder.h):
// after the user-interface resources and before the general-purpose objects,
// so the observer class is disposed of only after all of those are gone.
// Within the unit they are built in definition order.
#include "support/gp/QXDeviceNotificationListener.h"

#include "support/gp/DeviceNotification.h"
#include "support/gp/OBJCMessage.h"
#include "support/gp/StartupOrder.h"
#include "support/gp/StringCF.h"
#include "support/gp/SystemInfo.h"

#include <AppKit/AppKit.h>
#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <type_traits>

namespace QX::GP::QXDeviceNotificationListener {

using QX::GP::OBJC::classNamed;
using QX::GP::OBJC::send;
using QX::GP::OBJC::sendSuper;

Class theClass = nil;

namespace {

id sharedWorkspace()
{
    return send(classNamed("NSWorkspace"), "sharedWorkspace");
}

id init(id self, SEL)
{
    sendSuper(self, class_getSuperclass(object_getClass(self)), "init");
    id workspace = sharedWorkspace();
    id center = send(workspace, "notificationCenter");
    send<void>(center, "addObserver:selector:name:object:", self, sel_registerName("onDeviceDidMount:"),
               NSWorkspaceDidMountNotification, workspace);
    send<void>(center, "addObserver:selector:name:object:", self, sel_registerName("onDeviceDidUnmount:"),
               NSWorkspaceDidUnmountNotification, workspace);
    return self;
}

void dealloc(id self, SEL)
{
    send<void>(send(sharedWorkspace(), "notificationCenter"), "removeObserver:", self);
    sendSuper<void>(self, class_getSuperclass(object_getClass(self)), "dealloc");
}

struct CFReleaser {
    void operator()(CFStringRef s) const { CFRelease(s); }
};
using OwnedCFString = std::unique_ptr<std::remove_pointer_t<CFStringRef>, CFReleaser>;

// The volume's path from the notification as a CoreFoundation string (the
// text conversion works on that form), or null without one.
OwnedCFString devicePath(id notification)
{
    id key = send(send(classNamed("NSString"), "alloc"), "initWithCString:encoding:", "NSDevicePath",
                  NSStringEncoding(NSASCIIStringEncoding));
    id path = send(send(notification, "userInfo"), "objectForKey:", key);
    send<void>(key, "release");
    return OwnedCFString(static_cast<CFStringRef>(CFBridgingRetain(path)));
}

void onDeviceDidMount(id, SEL, id notification)
{
    const QX::GP::StringCF path(devicePath(notification).get());
    QX::GP::DeviceNotification::onVolumeChanged(QX::GP::DeviceNotificationListener::eMounted, path);
}

void onDeviceDidUnmount(id, SEL, id notification)
{
    const QX::GP::StringCF path(devicePath(notification).get());
    QX::GP::DeviceNotification::onVolumeChanged(QX::GP::DeviceNotificationListener::eUnmounted, path);
}

} // namespace

Factory::Factory()
    : ClassFactory(&theClass)
{
    if (!generateUniqueClass("ComQuorvexCocoaDeviceNotificationListener", "NSObject"))
        return;
    class_addMethod(theClass, sel_registerName("init"), reinterpret_cast<IMP>(init), "@@:");
    class_addMethod(theClass, sel_registerName("dealloc"), reinterpret_cast<IMP>(dealloc), "v@:");
    class_addMethod(theClass, sel_registerName("onDeviceDidMount:"), reinterpret_cast<IMP>(onDeviceDidMount), "v@:@");
    class_addMethod(theClass, sel_registerName("onDeviceDidUnmount:"), reinterpret_cast<IMP>(onDeviceDidUnmount),
                    "v@:@");
    objc_registerClassPair(theClass);
}

// The same disposal as the factory part's own.
Factory::~Factory() = default;

Factory s_theClassFactory __attribute__((init_priority(QX::StartupOrder::GeneralPurposePlatform)));

} // namespace QX::GP::QXDeviceNotificationListener

namespace QX::GP {

std::string SystemInfo::s_strComputerName __attribute__((init_priority(QX::StartupOrder::GeneralPurposePlatform)));
std::string SystemInfo::s_strProcessorName __attribute__((init_priority(QX::StartupOrder::GeneralPurposePlatform)));

} // namespace QX::GP
