// The macOS platform part of FX2Device: the maker's kernel driver answers its
// user client's method 3 with a TavikUSBDeviceInfo record.
#include "hwio/FX2Device.h"
#include "hwio/Logging.h"
#include "hwio/USBDeviceInfo.h"

#include <IOKit/IOKitLib.h>
#include <qxplatform/clock.h>

#include <chrono>
#include <cstring>

namespace QX::HWIO {

namespace {

constexpr UInt32 kGetDeviceInfoSelector = 3;
constexpr const char* kCategory = "FX2Device";

// Info messages of this reader are built only at a report level that lets
// Info through and only when the category is allowed.
bool infoAllowed()
{
    return Logging::detail::__reportLevelAsUInt <= Logging::Info
           && Logging::allowedCategories.find(kCategory) != Logging::allowedCategories.end();
}

// A driver text is zero-terminated within its field, or fills the field.
std::string fieldText(const char* field, std::size_t size)
{
    const void* zero = std::memchr(field, 0, size);
    return std::string(field, zero ? static_cast<const char*>(zero) - field : size);
}

} // namespace

bool FX2Device::OSImpl::getTavikUSBDeviceInfo(std::uint32_t connection, TavikUSBDeviceInfo& record)
{
    // While the driver does not know the device's version yet it answers 0;
    // it usually learns it within a few hundred milliseconds.
    static constexpr int kPausesMs[] = {100, 200, 300};
    constexpr int kRetries = sizeof(kPausesMs) / sizeof(kPausesMs[0]);

    record.versionNumber = 0;
    for (int call = 0;; ++call) {
        std::size_t outSize = sizeof(record);
        const kern_return_t status = IOConnectCallMethod(connection, kGetDeviceInfoSelector, nullptr, 0, nullptr, 0,
                                                         nullptr, nullptr, &record, &outSize);
        if (status != KERN_SUCCESS) {
            if (infoAllowed())
                Logging::detail::__trace__msg(Logging::Info, "%s: IOConnectCallMethod(GetDeviceInfo) failed with 0x%x\n",
                                              kCategory, static_cast<unsigned>(status));
            return false;
        }
        if (record.versionNumber != 0)
            return true;
        if (call == kRetries) {
            if (infoAllowed())
                Logging::detail::__trace__msg(Logging::Info,
                                              "%s: IOConnectCallMethod(GetDeviceInfo) timed out %d times -> gave up\n",
                                              kCategory, kRetries);
            return true;
        }
        if (infoAllowed())
            Logging::detail::__trace__msg(Logging::Info,
                                          "%s: IOConnectCallMethod(GetDeviceInfo) timed out -> sleeping for %d ms\n",
                                          kCategory, kPausesMs[call]);
        qxplatform::sleepFor(std::chrono::milliseconds(kPausesMs[call]));
    }
}

bool FX2Device::OSImpl::getDeviceInfo(std::uint32_t connection, USBDeviceInfo& info, bool withStrings)
{
    if (connection == 0)
        return false;
    // Zeroed, so that a driver that writes less than the whole record leaves
    // zeros behind rather than stack bytes.
    TavikUSBDeviceInfo record{};
    if (!getTavikUSBDeviceInfo(connection, record))
        return false;
    info.vendorID = record.vendorID;
    info.productID = record.productID;
    info.versionNumber = record.versionNumber;
    if (withStrings) {
        info.manufacturer = fieldText(record.manufacturer, sizeof(record.manufacturer));
        info.product = fieldText(record.product, sizeof(record.product));
        info.serialNumber = fieldText(record.serialNumber, sizeof(record.serialNumber));
    }
    return true;
}

} // namespace QX::HWIO
