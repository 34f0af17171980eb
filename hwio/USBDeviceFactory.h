#pragma once
// Device discovery: finds the devices that a filter describes and reports
// each to a found callback.
//
// Every scan of the updater is a synchronous one-shot scan:
//
//     USBDeviceFactory factory;
//     factory.setCallbacks(found, {});
//     factory.initWithDeviceFilter(filter, false);   // reports every match before it returns
//     factory.deInit();
//
// The handle passed to a callback owns no reference: its service is valid
// during the callback and until the scan returns. Keep the device longer only
// by taking a reference of your own (DFUDevice::connect does).
//
// A factory has no lock and belongs to the thread that arms it: arming,
// callbacks and teardown run on that thread. Armed with keepWatching, it
// reports arrivals and departures whenever that thread's run loop runs, until
// deInit or destruction.
#include "hwio/USBDeviceFilter.h"
#include "hwio/USBDeviceOSHandle.h"

#include <functional>

namespace QX::HWIO {

struct USBDeviceInfo;

class USBDeviceFactory {
public:
    // Called with the found (or departed) device and the factory's own copy of
    // the filter, whose type the class rules may have rewritten. May be empty.
    using Callback = std::function<void(const USBDeviceOSHandle&, const USBDeviceFilter&)>;

    class OSImpl;

    USBDeviceFactory();
    ~USBDeviceFactory();
    USBDeviceFactory(const USBDeviceFactory&) = delete;
    USBDeviceFactory& operator=(const USBDeviceFactory&) = delete;

    // Call before arming; the arming reads them.
    void setCallbacks(Callback found, Callback gone);

    // Arms the matching for the filter and reports the matching devices present
    // now. Without keepWatching it tears the matching down again before it
    // returns. False when the filter names no class or arming failed; callers
    // of this system look at what the found callback did instead.
    bool initWithDeviceFilter(const USBDeviceFilter& filter, bool keepWatching);

    // Tears down whatever is armed; harmless when nothing is.
    void deInit();

    // The identity of a found device, by the reader that the filter's type
    // selects: USB and DFU through the USB device interface, FX2 through the
    // maker's driver, HID from the registry (strings always). BD and unknown
    // types are refused.
    static bool getDeviceInfoForOSHandleWithFilter(const USBDeviceOSHandle& handle,
                                                   const USBDeviceFilter& filter,
                                                   USBDeviceInfo& info, bool withStrings);

private:
    friend class OSImpl;

    OSImpl* createOSImpl();
    void destroyOSImpl();

    OSImpl* osImpl = nullptr;   // owned; never null between constructor and destructor
    bool armed = false;
    Callback onAdded;
    Callback onRemoved;         // declared after onAdded: destroyed before it
};

} // namespace QX::HWIO
