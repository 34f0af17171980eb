// The download of an image and the wait through manifestation.
//
// Two waits have no end of their own in the protocol: a device that answers
// dfuDNBUSY for ever while it takes a block, and a manifestation-tolerant
// device that stays in dfuMANIFEST. Either would hold the update worker, and
// a shutdown that waits for it, without end. Both are bounded by time on the
// platform clock (busyLimit, manifestLimit); reaching a bound fails the
// download with errUNKNOWN and a trace that reads as a timed-out request.
#include "hwio/DFUDevice.h"

#include "hwio/DFUPlatform.h"
#include "hwio/DFURequest.h"
#include "hwio/Logging.h"
#include "hwio/USBDeviceDB.h"
#include "hwio/USBDeviceFactory.h"

#include <qxplatform/clock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace QX::HWIO {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds maxPollWait{1000};
constexpr milliseconds busyLimit{60'000};
constexpr milliseconds manifestLimit{120'000};
constexpr milliseconds tolerantManifestPoll{1000};
constexpr milliseconds resetManifestPoll{10'000};
constexpr std::uint16_t maxTransferSize = 8191;

// The platform's I/O time-out code; its text ("I/O Timeout") says in the
// trace why a bounded wait gave up.
constexpr USBDevice::Status statusTimedOut = 0xE00002D6;

void traceUnsupportedTransferSize(unsigned transferSize)
{
    if (Logging::detail::__reportLevelAsUInt <= Logging::Warning)
        Logging::detail::__trace__msg(Logging::Warning, "%s: Unsupported wTransferSize (%d)\n",
                                      "DFUDevice", static_cast<int>(transferSize));
}

std::uint16_t applicationProductID(const USBDeviceInfo& info)
{
    return static_cast<std::uint16_t>(info.productID & 0xFFF0);
}

} // namespace

bool DFUDevice::writeDFUData(const DFUClient::Payload& payload, DFU::GetStatus& status)
{
    // The block never sends more than it holds.
    if (payload.wLength > DFUClient::Payload::capacity)
        return false;

    USBDevice::Status result = statusSuccess;
    if (!DFU::detail::send(*this, DFU::DFU_DNLOAD, payload.wBlockNum,
                           const_cast<std::uint8_t*>(payload.data), payload.wLength, result)) {
        DFU::detail::traceFailed(DFU::DFU_DNLOAD, result);
        return false;
    }

    // Each busy answer counts as at least a millisecond of the bound: no
    // control transfer takes less than a bus frame, and a clock that does not
    // move while the device answers with no poll time-out (the virtual one)
    // must still see the bound reached.
    std::optional<milliseconds> busySince;
    std::uint32_t busyAnswers = 0;
    for (;;) {
        if (!getDFUStatus(status))
            return false;
        if (status.bStatus != DFU::OK)
            return false;
        if (status.bState != DFU::dfuDNBUSY)
            break;
        const milliseconds now = qxplatform::now();
        if (!busySince)
            busySince = now;
        const milliseconds busyFor = std::max(now - *busySince, milliseconds(busyAnswers++));
        if (busyFor >= busyLimit) {
            status.bStatus = DFU::errUNKNOWN;
            DFU::detail::traceFailed(DFU::DFU_DNLOAD, statusTimedOut);
            return false;
        }
        const milliseconds wait = std::min(milliseconds(status.pollTimeout()), maxPollWait);
        if (wait.count() > 0)
            qxplatform::sleepFor(wait);
    }

    switch (status.bState) {
    case DFU::dfuIDLE:
    case DFU::dfuDNLOAD_IDLE:
    case DFU::dfuMANIFEST_SYNC:
    case DFU::dfuMANIFEST:
    case DFU::dfuMANIFEST_WAIT_RESET:
        return true;
    default:
        return false;
    }
}

bool DFUDevice::writeImage(const unsigned char* image, unsigned int size, DFU::GetStatus& result)
{
    result = DFU::GetStatus{};
    if (image == nullptr || size == 0) {
        result.bStatus = DFU::errTARGET;
        return false;
    }
    if (mode != DFU) {
        result.bStatus = DFU::errWRITE;
        return false;
    }
    if (wTransferSize == 0 || wTransferSize > maxTransferSize) {
        result.bStatus = DFU::errUNKNOWN;
        traceUnsupportedTransferSize(wTransferSize);
        return false;
    }

    // One block buffer serves every block in turn.
    DFUClient::Payload payload;
    std::uint16_t blockNumber = 0;
    const unsigned transferSize = wTransferSize;
    const unsigned wholeBlocks = size / transferSize;
    const unsigned remainder = size % transferSize;

    for (unsigned i = 0; i < wholeBlocks; ++i) {
        payload.wBlockNum = blockNumber++;
        payload.wLength = static_cast<std::uint16_t>(transferSize);
        std::memcpy(payload.data, image + static_cast<std::size_t>(i) * transferSize, transferSize);
        if (!writeDFUData(payload, result))
            return false;
    }
    if (remainder != 0) {
        payload.wBlockNum = blockNumber++;
        payload.wLength = static_cast<std::uint16_t>(remainder);
        std::memcpy(payload.data, image + static_cast<std::size_t>(wholeBlocks) * transferSize, remainder);
        if (!writeDFUData(payload, result))
            return false;
    }

    // The zero-length block ends the download. A device that is not
    // manifestation tolerant may reset at once, so nothing is asked after it.
    const bool tolerant = (bmAttributes & DFU::attrManifestationTolerant) != 0;
    payload.wBlockNum = blockNumber;
    payload.wLength = 0;
    if (tolerant) {
        if (!writeDFUData(payload, result))
            return false;
    } else {
        USBDevice::Status status = statusSuccess;
        if (!DFU::detail::send(*this, DFU::DFU_DNLOAD, blockNumber, nullptr, 0, status)) {
            DFU::detail::traceFailed(DFU::DFU_DNLOAD, status);
            result.bStatus = DFU::errUNKNOWN;
            return false;
        }
    }

    // No answer leaves dfuERROR, which fails below.
    std::uint8_t state = DFU::dfuERROR;
    {
        std::uint8_t answer = 0;
        USBDevice::Status status = statusSuccess;
        if (DFU::detail::send(*this, DFU::DFU_GETSTATE, 0, &answer, 1, status))
            state = answer;
        else
            DFU::detail::traceFailed(DFU::DFU_GETSTATE, status);
    }

    // A device that resets comes back under its application-mode product ID;
    // only the same serial number is taken for it.
    USBDeviceFactory factory;
    factory.setCallbacks(
        [this, &state](const USBDeviceOSHandle& handle, const USBDeviceFilter&) {
            USBDeviceInfo found;
            if (!DFU::detail::readDeviceIdentity(handle.service, found))
                return;
            if (found.productID != applicationProductID(info) || found.serialNumber != info.serialNumber)
                return;
            disconnect();
            connect(handle);
            state = DFU::dfuMANIFEST_WAIT_RESET;
        },
        {});

    std::uint32_t elapsed = 0;                    // seconds, against wDetachTimeOut
    std::optional<milliseconds> manifestSince;    // tolerant devices: first entry into dfuMANIFEST
    for (;;) {
        switch (state) {
        case DFU::appIDLE:
        case DFU::dfuMANIFEST_WAIT_RESET:
            result.bState = state;
            result.bStatus = DFU::OK;
            return true;

        case DFU::dfuIDLE:
            return getDFUStatus(result) && result.bStatus == DFU::OK;

        case DFU::dfuMANIFEST_SYNC:
            // A failed request here is traced and not held against the device:
            // it may be busy manifesting. Its last answer still decides.
            getDFUStatus(result);
            if (result.bStatus != DFU::OK)
                return false;
            state = DFU::dfuMANIFEST;
            break;

        case DFU::dfuMANIFEST:
            if (tolerant) {
                if (!manifestSince)
                    manifestSince = qxplatform::now();
                qxplatform::sleepFor(tolerantManifestPoll);
                if (!getDFUStatus(result)) {
                    result.bStatus = DFU::errUNKNOWN;
                    return false;
                }
                if (result.bStatus != DFU::OK)
                    return false;
                state = result.bState;
                if ((state == DFU::dfuMANIFEST || state == DFU::dfuMANIFEST_SYNC) &&
                    qxplatform::now() - *manifestSince >= manifestLimit) {
                    result.bStatus = DFU::errUNKNOWN;
                    DFU::detail::traceFailed(DFU::DFU_GETSTATUS, statusTimedOut);
                    return false;
                }
            } else {
                // wDetachTimeOut is counted in seconds here, ten per wait.
                qxplatform::sleepFor(resetManifestPoll);
                if (elapsed > wDetachTimeOut) {
                    result.bStatus = DFU::errUNKNOWN;
                    return false;
                }
                if (const USBDeviceFilter* filter =
                        USBDeviceDB::getDeviceFilter(applicationProductID(info), eUSBDeviceType::DFU)) {
                    factory.initWithDeviceFilter(*filter, false);
                    factory.deInit();
                }
                elapsed += 10;
            }
            break;

        default:
            result.bStatus = DFU::errUNKNOWN;
            return false;
        }
    }
}

} // namespace QX::HWIO
