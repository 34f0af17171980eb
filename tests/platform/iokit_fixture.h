#pragma once
// Shared bits of the IOKit stand-in tests: a clean bus per test, a check
// that every object a test made is gone at its end, and a scan done the way
// the device library does it.
#include "iokit_test_device.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <qxplatform/testing.h>

#include "usbsim/bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qxtest {

using namespace qxplatform::testing;

class IOKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        usbsim::Bus::instance().unplugAll();
        m_before = liveObjects();
    }
    void TearDown() override
    {
        usbsim::Bus::instance().unplugAll();
        const auto after = liveObjects();
        EXPECT_TRUE(m_before.sameLeakableAs(after)) << describeDifference(m_before, after);
        clearFaults();
    }

    std::shared_ptr<TestDevice> plug(std::uint16_t vendor, std::uint16_t product, std::vector<std::string> extra = {})
    {
        auto device = std::make_shared<TestDevice>(vendor, product, std::move(extra));
        usbsim::Bus::instance().plug(device);
        return device;
    }

    ScopedFaults m_faults;
    ObjectCounts m_before;
};

// Drains an iterator into a list, keeping the references it hands out.
inline void drainInto(void* list, io_iterator_t iterator)
{
    auto* services = static_cast<std::vector<io_service_t>*>(list);
    while (io_service_t s = IOIteratorNext(iterator))
        services->push_back(s);
}

inline void releaseAll(std::vector<io_service_t>& services)
{
    for (io_service_t s : services)
        EXPECT_EQ(IOObjectRelease(s), kIOReturnSuccess);
    services.clear();
}

inline CFMutableDictionaryRef matchingFor(const char* className, SInt32 vendor = 0, SInt32 product = 0)
{
    CFMutableDictionaryRef dict = IOServiceMatching(className);
    if (dict != nullptr && vendor != 0 && product != 0) {
        CFNumberRef v = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &vendor);
        CFNumberRef p = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &product);
        CFDictionarySetValue(dict, CFSTR("idVendor"), v);
        CFDictionarySetValue(dict, CFSTR("idProduct"), p);
        CFRelease(v);
        CFRelease(p);
    }
    return dict;
}

// Arms first-match and terminate notifications on one port, as discovery does,
// with the source on the calling thread's run loop; disarm() undoes it all.
struct Watch {
    explicit Watch(CFMutableDictionaryRef matching)
    {
        mach_port_t main = 0;
        EXPECT_EQ(IOMainPort(kIOMainPortDefault, &main), KERN_SUCCESS);
        port = IONotificationPortCreate(main);
        source = IONotificationPortGetRunLoopSource(port);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
        CFRetain(matching);
        EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification, matching, &drainInto, &added,
                                                   &addedIterator),
                  kIOReturnSuccess);
        drainInto(&added, addedIterator);
        EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOTerminatedNotification, matching, &drainInto, &removed,
                                                   &removedIterator),
                  kIOReturnSuccess);
        drainInto(&removed, removedIterator);
        EXPECT_EQ(mach_port_deallocate(mach_task_self(), main), KERN_SUCCESS);
    }
    ~Watch() { disarm(); }

    void disarm()
    {
        if (port == nullptr)
            return;
        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
        IONotificationPortDestroy(port);
        port = nullptr;
        if (addedIterator != 0)
            IOObjectRelease(addedIterator);
        if (removedIterator != 0)
            IOObjectRelease(removedIterator);
        releaseAll(added);
        releaseAll(removed);
    }

    IONotificationPortRef port = nullptr;
    CFRunLoopSourceRef source = nullptr;
    io_iterator_t addedIterator = 0;
    io_iterator_t removedIterator = 0;
    std::vector<io_service_t> added;
    std::vector<io_service_t> removed;
};

} // namespace qxtest
