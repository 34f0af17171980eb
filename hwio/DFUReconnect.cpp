// Finding a device again after it was asked into DFU mode: it leaves the bus
// and comes back with the same serial number under its DFU-mode product ID.
#include "hwio/DFUDevice.h"

#include "hwio/USBDeviceDB.h"
#include "hwio/USBDeviceFactory.h"
#include "hwio/USBDeviceFilter.h"
#include "hwio/USBDeviceInfo.h"

#include <qxplatform/clock.h>

#include <chrono>
#include <functional>
#include <string>

namespace QX::HWIO {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds settleAfterDisconnect{2500};
constexpr milliseconds attemptWait{1000};
constexpr int attempts = 15;

// The DFU-mode product ID: the low four bits replaced by 2, not incremented.
std::uint16_t dfuModeProductID(std::uint16_t productID)
{
    return static_cast<std::uint16_t>((productID & 0xFFF0) | 2);
}

} // namespace

// The found-callback of the scans below. The first device accepted in an
// attempt wins; an empty serial number (an identity never read) accepts the
// first device the filter reports.
static void reconnect(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter, DFUDevice* device,
                      const std::string& serialNumber)
{
    if (device->connected)
        return;
    if (serialNumber.empty()) {
        device->connect(handle);
        return;
    }
    USBDeviceInfo found;
    if (!filter.getDeviceInfoForOSHandle(handle, found, true))
        return;
    if (found.serialNumber == serialNumber)
        device->connect(handle);
}

bool DFUDevice::reconnectInDFUMode()
{
    if (connected && mode == DFU)
        return true;

    // Taken before the disconnect; info survives it anyway, but the search
    // must not depend on what a reconnection writes into it.
    const USBDeviceInfo identity = info;

    const USBDeviceFilter* source =
        USBDeviceDB::getDeviceFilter(identity.vendorID, identity.productID, eUSBDeviceType::DFU);
    if (source == nullptr)
        source = &USBDeviceDB::QXUSBDevices;

    if (connected) {
        disconnect();
        qxplatform::sleepFor(settleAfterDisconnect);
    }

    USBDeviceFilter working = *source;
    working.productID = dfuModeProductID(identity.productID);

    USBDeviceFactory factory;
    factory.setCallbacks(std::bind(reconnect, std::placeholders::_1, std::placeholders::_2, this,
                                   identity.serialNumber),
                         {});

    for (int attempt = 0; attempt < attempts; ++attempt) {
        qxplatform::sleepFor(attemptWait);
        if (!working.ioClassName.empty())
            factory.initWithDeviceFilter(working, false);
        factory.deInit();
        if (connected)
            return true;
    }
    return false;
}

} // namespace QX::HWIO
