#include "updater/mr7g2/MR7G2UpdaterUpgradeLogicQt.h"

#include "hwio/USBDeviceDB.h"
#include "hwio/USBDeviceFactory.h"

#include <qxplatform/clock.h>

#include <boost/chrono/duration.hpp>

#include <chrono>

namespace QX::FW {
namespace {

// The Meridan R7 G2 firmware, embedded at build time from firmware/MR7G2.bin.
// Internal to this file: the worker hands it whole to the download and
// nothing else in the updater touches it.
constexpr unsigned char MeridanPilvarR7G2[] = {
#include "MR7G2.bin.inc"
};
static_assert(sizeof(MeridanPilvarR7G2) == 357632, "firmware/MR7G2.bin is not the image this updater ships");

} // namespace
} // namespace QX::FW

namespace QX {

namespace {

// How long the GUI thread waits for the worker before it looks again or, at
// shutdown, asks it to stop.
constexpr auto workerWait = boost::chrono::milliseconds(500);
// The device needs a moment after it was sent back to application mode and
// before it is scanned for; the pause is the worker's only interruption point.
constexpr auto pauseAfterDownload = std::chrono::milliseconds(5000);

} // namespace

MR7G2UpdaterUpgradeLogicQt::~MR7G2UpdaterUpgradeLogicQt()
{
    // The worker drives `device`: it must be gone before the device is.
    if (worker.joinable())
        worker.join();
}

bool MR7G2UpdaterUpgradeLogicQt::connectInNormalMode()
{
    HWIO::USBDeviceFactory factory;
    factory.setCallbacks(
        [this](const HWIO::USBDeviceOSHandle& handle, const HWIO::USBDeviceFilter& filter) {
            onDeviceFound(handle, filter);
        },
        HWIO::USBDeviceFactory::Callback());

    // The table knows the device by its application-mode product ID; two
    // above it the same device shows up when it already sits in DFU mode.
    HWIO::USBDeviceFilter filter = HWIO::USBDeviceDB::MeridanPilvarR7G2DFU;
    factory.initWithDeviceFilter(filter, false);
    if (!device.connected) {
        filter.productID = static_cast<std::uint16_t>(filter.productID + 2);
        factory.initWithDeviceFilter(filter, false);
    }
    factory.deInit();
    return device.connected;
}

void MR7G2UpdaterUpgradeLogicQt::onDeviceFound(const HWIO::USBDeviceOSHandle& handle,
                                               const HWIO::USBDeviceFilter& /*filter*/)
{
    device.connect(handle);
}

bool MR7G2UpdaterUpgradeLogicQt::resetIntoUpdateMode()
{
    if (!device.connected)
        return false;
    if (device.mode == HWIO::DFUDevice::eMode::DFU)
        return true;
    if (!device.sendDFUDetach())
        return false;
    if (!device.reconnectInDFUMode())
        return false;
    return device.wTransferSize != 0;
}

bool MR7G2UpdaterUpgradeLogicQt::connectInUpdateMode()
{
    if (device.connected && device.mode == HWIO::DFUDevice::eMode::DFU)
        return true;
    // Works without a connection: the reconnection looks for the identity
    // read at the last connect.
    return device.reconnectInDFUMode() && device.wTransferSize != 0;
}

bool MR7G2UpdaterUpgradeLogicQt::performUpdate(std::atomic<std::int32_t>& updateResult)
{
    if (!device.connected || device.mode != HWIO::DFUDevice::eMode::DFU) {
        updateResult.store(UpdateNoDFUDevice, std::memory_order_release);
        return false;
    }
    updateResult.store(UpdateRunning, std::memory_order_release);
    // The controller never asks for an update while a worker runs, so an
    // earlier worker has stored its result and ended; joining it leaves the
    // handle free without detaching a thread.
    if (worker.joinable())
        worker.join();
    worker = boost::thread([this, &updateResult] { flashFirmwares(updateResult); });
    return true;
}

void MR7G2UpdaterUpgradeLogicQt::flashFirmwares(std::atomic<std::int32_t>& updateResult)
{
    std::int32_t code = UpdateNoDFUDevice;
    if (device.connected && device.mode == HWIO::DFUDevice::eMode::DFU) {
        code = UpdateImageWritten;
        HWIO::DFU::GetStatus status{};
        if (!device.writeImage(FW::MeridanPilvarR7G2, sizeof(FW::MeridanPilvarR7G2), status)) {
            device.sendDFUAbort();
            code = UpdateDownloadFailed;
        }
        device.returnToAPPMode();
        device.disconnect();
        // An interruption request ends the worker here, before it stores
        // anything (boost::thread ends a thread quietly on thread_interrupted).
        qxplatform::interruptibleSleepFor(pauseAfterDownload);
    }
    // Last action: the release store hands the device back to the GUI thread.
    updateResult.store(code, std::memory_order_release);
}

DeviceInfo MR7G2UpdaterUpgradeLogicQt::getDeviceInfo()
{
    DeviceInfo info;
    info.newestVersion = formatFirmwareRevision(newestFirmwareRevision);
    if (device.connected) {
        info.vendorID = device.info.vendorID;
        info.productID = device.info.productID;
        info.firmwareRevision = device.info.versionNumber;
        info.manufacturer = device.info.manufacturer;
        info.product = device.info.product;
        info.serialNumber = device.info.serialNumber;
        info.installedVersion = formatFirmwareRevision(info.firmwareRevision);
        info.updateAvailable = info.firmwareRevision < newestFirmwareRevision;
    }
    info.deviceImagePath = deviceImagePath;
    info.troubleshootingUrl.clear();   // this device has no troubleshooting page
    return info;
}

std::string MR7G2UpdaterUpgradeLogicQt::formatFirmwareRevision(unsigned revision)
{
    return std::to_string((revision >> 8) & 0xFFu) + "." + std::to_string((revision >> 4) & 0xFu) + "."
        + std::to_string(revision & 0xFu);
}

bool MR7G2UpdaterUpgradeLogicQt::isUpdateRunning()
{
    if (!worker.joinable())
        return false;
    // A joined thread leaves the handle empty, so the next call returns at once.
    return !worker.try_join_for(workerWait);
}

void MR7G2UpdaterUpgradeLogicQt::applicationCloseRequest()
{
    // No worker was ever started, or it was joined already: nothing to wait for.
    if (!worker.joinable())
        return;
    if (worker.try_join_for(workerWait))
        return;
    // The pause after the download is the worker's only interruption point, so
    // a download in progress runs to its end first. This wait has no bound of
    // its own: the device library bounds every wait of the download.
    worker.interrupt();
    worker.join();
}

} // namespace QX
