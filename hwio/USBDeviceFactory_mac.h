#pragma once
// The macOS platform part of USBDeviceFactory: the matching notifications and
// every service their iterators handed over.
#include "hwio/USBDeviceFactory.h"
#include "hwio/USBDeviceFilter.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>

#include <map>

namespace QX::HWIO {

class USBDeviceFactory::OSImpl {
public:
    explicit OSImpl(USBDeviceFactory* owner_) : owner(owner_) {}
    ~OSImpl() { deInit(); }
    OSImpl(const OSImpl&) = delete;
    OSImpl& operator=(const OSImpl&) = delete;

    // Arms a first-match and a terminate notification for the filter's class
    // on a new notification port whose source goes onto the calling thread's
    // run loop, and drains both at once: every matching device present is
    // reported before this returns. False when the filter names no class or a
    // platform step fails; what was made stays until deInit.
    bool initWithDeviceFilter(const USBDeviceFilter& filter);
    // Removes the source from the calling thread's run loop (arm and tear down
    // on one thread), destroys the port and gives back the iterators and every
    // service still held. Running it twice is harmless.
    void deInit();

    // IOKit matching callbacks. context is the platform part, or null for the
    // terminate drain during arming, which only releases.
    static void onDeviceAdded(void* context, io_iterator_t iterator);
    static void onDeviceRemoved(void* context, io_iterator_t iterator);

    USBDeviceFactory* owner;                    // not owned
    USBDeviceFilter filter;                     // the copy being matched; type may be rewritten
    bool manualIdFilter = false;                // IDs compared in code after each match
    IONotificationPortRef notificationPort = nullptr;
    CFRunLoopSourceRef runLoopSource = nullptr;
    io_iterator_t addedIterator = 0;
    io_iterator_t removedIterator = 0;
    // Every service the first-match iterator yielded since the arming, each
    // holding the one reference that the iterator handed over, and whether it
    // passed the ID comparison.
    std::map<io_service_t, bool> seenServices;

private:
    // Whether the service passes the ID comparison (only with manualIdFilter).
    bool passesIdFilter(io_service_t service) const;
};

} // namespace QX::HWIO
