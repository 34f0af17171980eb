// The macOS platform part of USBDevice: IOKit's USB device interface.
#include "hwio/USBDevice_mac.h"

#include "support/gp/utf_to_utf.h"

#include <IOKit/IOCFPlugIn.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace QX::HWIO {

namespace {

constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kDeviceToHostStandardDevice = 0x80;
constexpr std::uint16_t kDeviceDescriptorType = 0x01;
constexpr std::uint16_t kStringDescriptorType = 0x03;
constexpr std::uint16_t kLanguageEnglishUS = 0x0409;
constexpr std::size_t kDeviceDescriptorBufferSize = 256;
constexpr std::size_t kStringDescriptorBufferSize = 512;
constexpr std::size_t kDeviceDescriptorLength = 18;

// The request record is laid out like the platform's, field for field.
static_assert(offsetof(USBDevice::Request, bmRequestType) == offsetof(IOUSBDevRequest, bmRequestType));
static_assert(offsetof(USBDevice::Request, bRequest) == offsetof(IOUSBDevRequest, bRequest));
static_assert(offsetof(USBDevice::Request, wValue) == offsetof(IOUSBDevRequest, wValue));
static_assert(offsetof(USBDevice::Request, wIndex) == offsetof(IOUSBDevRequest, wIndex));
static_assert(offsetof(USBDevice::Request, wLength) == offsetof(IOUSBDevRequest, wLength));
static_assert(offsetof(USBDevice::Request, pData) == offsetof(IOUSBDevRequest, pData));
static_assert(offsetof(USBDevice::Request, wLenDone) == offsetof(IOUSBDevRequest, wLenDone));
static_assert(sizeof(USBDevice::Request) == sizeof(IOUSBDevRequest));

// Both platform request records begin with the setup fields, the data
// pointer and the bytes-done count.
template <typename PlatformRequest>
void copySetup(const USBDevice::Request& from, PlatformRequest& to)
{
    to.bmRequestType = from.bmRequestType;
    to.bRequest = from.bRequest;
    to.wValue = from.wValue;
    to.wIndex = from.wIndex;
    to.wLength = from.wLength;
    to.pData = from.pData;
    to.wLenDone = 0;
}

} // namespace

USBDevice::Status USBDevice::controlTransfer(Request& request, unsigned timeoutMs)
{
    // Held for the whole request, so a disconnect from another thread waits
    // until a running request has finished or timed out.
    std::lock_guard lock(osImpl->mutex);
    IOUSBDeviceStruct942** interface = osImpl->deviceInterface;
    if (interface == nullptr)
        return statusNotConnected;   // the test is on the interface, not on connected

    IOReturn result;
    UInt32 done;
    if (timeoutMs != 0) {
        IOUSBDevRequestTO platformRequest = {};
        copySetup(request, platformRequest);
        platformRequest.noDataTimeout = timeoutMs;
        platformRequest.completionTimeout = timeoutMs;
        result = (*interface)->DeviceRequestTO(interface, &platformRequest);
        done = platformRequest.wLenDone;
    } else {
        IOUSBDevRequest platformRequest = {};
        copySetup(request, platformRequest);
        result = (*interface)->DeviceRequest(interface, &platformRequest);
        done = platformRequest.wLenDone;
    }

    if (result == 0)
        request.wLenDone = done;
    return static_cast<Status>(result);
}

USBDevice::OSImpl::~OSImpl()
{
    disconnect();
}

bool USBDevice::OSImpl::connect(io_service_t newService)
{
    IOUSBDeviceStruct942** newInterface = getUSBDeviceInterfaceFor(newService);
    if (newInterface == nullptr)
        return false;

    // A scan that reports two matching devices connects twice: the references
    // of the earlier device are given back here, once, before the new ones
    // take their place. Retaining first keeps a service that is connected
    // again valid throughout.
    IOObjectRetain(newService);
    disconnect();
    service = newService;
    deviceInterface = newInterface;
    return true;
}

void USBDevice::OSImpl::disconnect()
{
    if (service != 0) {
        IOObjectRelease(service);
        service = 0;
    }
    if (deviceInterface != nullptr) {
        (*deviceInterface)->Release(deviceInterface);
        deviceInterface = nullptr;
    }
    buffer.reset();
}

bool USBDevice::OSImpl::getDeviceInfo(USBDeviceInfo& outInfo) const
{
    return getDeviceInfo(deviceInterface, outInfo, true);
}

bool USBDevice::OSImpl::getDriverVersion(std::string& /*version*/) const
{
    return false;
}

bool USBDevice::OSImpl::getDriverVersion(unsigned& /*version*/) const
{
    return false;
}

IOUSBDeviceStruct942** USBDevice::OSImpl::getUSBDeviceInterfaceFor(io_service_t service)
{
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    const kern_return_t created = IOCreatePlugInInterfaceForService(
        service, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID, &plugIn, &score);
    if (created != 0 || plugIn == nullptr)
        return nullptr;

    IOUSBDeviceStruct942** interface = nullptr;
    const HRESULT queried = (*plugIn)->QueryInterface(
        plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID942), reinterpret_cast<LPVOID*>(&interface));
    (*plugIn)->Release(plugIn);

    if (queried != 0 || interface == nullptr) {
        std::printf("Couldn't create a USB device interface (%08x)\n", static_cast<unsigned>(queried));
        return nullptr;
    }
    return interface;
}

bool USBDevice::OSImpl::getDeviceInfo(IOUSBDeviceStruct942** interface, USBDeviceInfo& info, bool withStrings)
{
    if (interface == nullptr)
        return false;

    (*interface)->GetDeviceVendor(interface, &info.vendorID);
    (*interface)->GetDeviceProduct(interface, &info.productID);
    (*interface)->GetDeviceReleaseNumber(interface, &info.versionNumber);
    if (!withStrings)
        return true;

    std::uint8_t descriptor[kDeviceDescriptorBufferSize] = {};
    IOUSBDevRequest request = {};
    request.bmRequestType = kDeviceToHostStandardDevice;
    request.bRequest = kGetDescriptor;
    request.wValue = kDeviceDescriptorType << 8;
    request.wIndex = 0;
    request.wLength = sizeof descriptor;
    request.pData = descriptor;
    request.wLenDone = 0;
    const auto status = static_cast<USBDevice::Status>((*interface)->DeviceRequest(interface, &request));
    if (status != 0) {
        std::printf("getDeviceDescriptor() failed with status 0x%x (%s)\n", status,
                    USBDevice::statusAsString(status));
        return false;
    }

    // The string indexes sit in bytes 14 to 16; a reply shorter than a whole
    // device descriptor counts as one, whatever its bLength claims, so that
    // nothing past the bytes the device sent is read.
    const std::size_t received = std::min<std::size_t>(request.wLenDone, sizeof descriptor);
    if (descriptor[0] < kDeviceDescriptorLength || received < kDeviceDescriptorLength)
        return false;

    const std::uint8_t indexes[3] = {descriptor[14], descriptor[15], descriptor[16]};
    std::string* targets[3] = {&info.manufacturer, &info.product, &info.serialNumber};
    std::u16string text;
    for (int i = 0; i < 3; ++i) {
        if (indexes[i] != 0 && getDescriptorString(interface, indexes[i], text))
            *targets[i] = QX::GP::details::utf_to_utf<char, char16_t, true>::apply(text);
        else
            targets[i]->clear();
    }
    return true;
}

bool USBDevice::OSImpl::getDescriptorString(IOUSBDeviceStruct942** interface, std::uint8_t index,
                                            std::u16string& text)
{
    if (interface == nullptr)
        return false;

    std::uint8_t descriptor[kStringDescriptorBufferSize] = {};
    IOUSBDevRequest request = {};
    request.bmRequestType = kDeviceToHostStandardDevice;
    request.bRequest = kGetDescriptor;
    request.wValue = static_cast<std::uint16_t>(kStringDescriptorType << 8 | index);
    request.wIndex = kLanguageEnglishUS;
    request.wLength = sizeof descriptor;
    request.pData = descriptor;
    request.wLenDone = 0;
    if ((*interface)->DeviceRequest(interface, &request) != 0)
        return false;

    // bLength is the device's claim; the bytes it actually sent bound the
    // text as well, so a short reply never yields what the buffer held
    // beyond it. A reply without the two header bytes is malformed.
    const std::size_t received = std::min<std::size_t>(request.wLenDone, sizeof descriptor);
    const std::uint8_t bLength = descriptor[0];
    if (received < 2 || descriptor[1] != kStringDescriptorType || bLength < 2)
        return false;

    text.clear();
    const std::size_t length = std::min<std::size_t>(bLength, received);
    const std::size_t units = (length - 2) / 2;   // an odd length drops its last byte
    for (std::size_t i = 0; i < units; ++i)
        text.push_back(static_cast<char16_t>(descriptor[2 + 2 * i] | descriptor[3 + 2 * i] << 8));
    return true;
}

} // namespace QX::HWIO
