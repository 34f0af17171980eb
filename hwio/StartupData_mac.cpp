// The device library's start-up data, first part: a string cropper, the
// statics of the inter-process channel and the HID information cache.
//
// Build order before main: these objects carry the priority
// QX::StartupOrder::DeviceLibraryGroupA (see support/gp/StartupOrder.h), which
// places them after the device table and the trace settings and before the
// colour data of StartupData.cpp and the support library's objects. Within
// this unit they are built in the order of their definitions below, each
// one's destructor registered right after it is built, so exit destroys them
// from the bottom up. Keep every object here at that one priority and add new
// ones in the place where they are to be built.
#include "hwio/StartupData.h"

#include "hwio/HIDDeviceCache.h"
#include "support/gp/StartupOrder.h"
#include "support/uia/StringCropper.h"

#include <boost/thread/tss.hpp>

#define QX_GROUP_A __attribute__((init_priority(QX::StartupOrder::DeviceLibraryGroupA)))

namespace QX::HWIO {
namespace {
const char kCropEllipsis[] = ".";
}

// Crops with mode 1 and the one-character text ".".
static QX::UIA::StringCropper s_stringCropper QX_GROUP_A{
    QX::GP::StringCropper::eCropModeEnd, QX::GP::CharSequence<char>{kCropEllipsis, 1}};

std::string IPCConnection::s_strDefaultConnectionPort QX_GROUP_A{"QXHWMainHandler"};

namespace {
// Set only on the inter-process channel's receive thread.
boost::thread_specific_ptr<int> s_bInIPCReceiveThread QX_GROUP_A;
} // namespace

std::map<CFMessagePortRef, IPCPort::OSImpl*> IPCPort::OSImpl::s_mapPort2Impl QX_GROUP_A;
// A mutex is ready from load time; only its destruction is registered, here.
std::mutex IPCPort::OSImpl::s_mutMap QX_GROUP_A;

std::map<std::uint32_t, USBDeviceInfo> s_mapHIDDeviceInfos QX_GROUP_A;
std::mutex s_csHIDDeviceInfos QX_GROUP_A;

} // namespace QX::HWIO
