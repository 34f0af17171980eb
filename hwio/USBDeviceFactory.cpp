// Device discovery, portable part: arming rules and the callbacks. Everything
// IOKit hands over lives in the platform part (USBDeviceFactory_mac.cpp).
#include "hwio/USBDeviceFactory.h"
#include "hwio/USBDeviceFactory_mac.h"

#include <utility>

namespace QX::HWIO {

USBDeviceFactory::USBDeviceFactory()
    : osImpl(createOSImpl())
{
}

USBDeviceFactory::~USBDeviceFactory()
{
    destroyOSImpl();
    // onRemoved, then onAdded, go with the members.
}

USBDeviceFactory::OSImpl* USBDeviceFactory::createOSImpl()
{
    return new OSImpl(this);
}

void USBDeviceFactory::destroyOSImpl()
{
    if (osImpl) {
        osImpl->deInit();
        delete osImpl;
        osImpl = nullptr;
    }
}

void USBDeviceFactory::setCallbacks(Callback found, Callback gone)
{
    onAdded = std::move(found);
    onRemoved = std::move(gone);
}

bool USBDeviceFactory::initWithDeviceFilter(const USBDeviceFilter& filter, bool keepWatching)
{
    // A filter without a class leaves an earlier arming as it was.
    if (filter.ioClassName.empty())
        return false;

    // Also after a failed arming, whose leftovers armed does not show.
    armed = false;
    osImpl->deInit();

    armed = osImpl->initWithDeviceFilter(filter);
    // A one-shot scan has reported everything present by now. A failed arming
    // is not left half set up either: its notification port would otherwise
    // stay on this thread's run loop.
    if (!keepWatching || !armed)
        osImpl->deInit();
    return armed;
}

void USBDeviceFactory::deInit()
{
    armed = false;
    osImpl->deInit();
}

bool USBDeviceFilter::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info,
                                               bool withStrings) const
{
    return USBDeviceFactory::getDeviceInfoForOSHandleWithFilter(handle, *this, info, withStrings);
}

} // namespace QX::HWIO
