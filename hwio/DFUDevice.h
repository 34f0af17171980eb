#pragma once
// The host side of USB DFU 1.1 for one device: finding the DFU interface at
// connect, the class requests and the two vendor resets, the download of an
// image with its manifestation, and the switch into DFU mode with the search
// for the device that comes back.
//
// The fields are read directly by the upgrade logic (connected, mode,
// wTransferSize, info). After disconnect they keep describing the last
// connected device until the next successful connect: reconnectInDFUMode
// looks for that identity again.
//
// Threads: the object has no lock of its own; every request takes the device
// lock (USBDevice) for its own transfer only, so a sequence of requests is
// not atomic. One thread drives the device at a time.
#include "hwio/DFUProtocol.h"
#include "hwio/USBDevice.h"
#include "hwio/USBDeviceOSHandle.h"

#include <cstdint>

namespace QX::HWIO {

class DFUDevice : public USBDevice {
public:
    // What the DFU interface found at the last connect says about the device.
    enum eMode : std::uint8_t {
        None = 0,   // no DFU interface
        APP = 1,    // application mode: a DFU run-time interface
        DFU = 2,    // DFU mode
    };

    DFUDevice();
    ~DFUDevice() override;

    // Connects to a found device and, under the same hold of the device lock,
    // reads its identity and its DFU interface. True when connected and a DFU
    // interface was found. A device without one is left connected with mode
    // None. Does not disconnect first: callers that may meet a connected
    // device test connected or disconnect before.
    bool connect(const USBDeviceOSHandle& handle);

    // Runs queryDFUInfo; its result is dropped.
    void postConnect() override;

    // Reads the DFU interface and functional descriptor of configuration 0.
    // False only when there is no device interface or no configuration
    // descriptor; a configuration without a DFU interface gives true with
    // mode, bmAttributes, wDetachTimeOut and wTransferSize 0.
    bool queryDFUInfo();

    // One DFU_GETSTATUS into status. True only for status 0 with all six
    // bytes; bStatus is left for the caller to judge. Failures are traced.
    bool getDFUStatus(DFU::GetStatus& status);

    // DFU_DETACH when the device will detach by itself (bmAttributes bit 3),
    // else the vendor request that resets it into DFU mode.
    bool sendDFUDetach();
    bool sendDFUAbort();

    // Nothing to send when connected in application mode already; otherwise
    // DFU_DETACH (will-detach devices) or the vendor reset out of DFU mode.
    bool returnToAPPMode();

    // One block: DFU_DNLOAD, then DFU_GETSTATUS while the device is busy.
    // True when the device ends up in dfuIDLE, dfuDNLOAD-IDLE or one of the
    // manifestation states with status OK. Gives up with errUNKNOWN after
    // 60 seconds of busy answers.
    bool writeDFUData(const DFUClient::Payload& payload, DFU::GetStatus& status);

    // Downloads a whole image in wTransferSize blocks and follows the device
    // through manifestation: a tolerant device is polled once a second (for
    // at most 120 seconds in dfuMANIFEST), one that resets is looked for
    // every 10 seconds under its application-mode product ID and the same
    // serial number and reconnected. result holds the device's last answer or
    // the reason of a failure (errTARGET: no image, errWRITE: not in DFU mode,
    // errUNKNOWN: anything else that is not the device's own status code).
    bool writeImage(const unsigned char* image, unsigned int size, DFU::GetStatus& result);

    // After a detach or vendor reset: disconnects when connected, waits
    // 2.5 seconds, then up to 15 times waits one second and scans for the same
    // serial number under the DFU-mode product ID. True when connected at the
    // end of an attempt (at once when connected in DFU mode already). Callers
    // test wTransferSize for a usable DFU interface.
    bool reconnectInDFUMode();

    std::uint8_t mode = None;            // eMode
    std::uint8_t bmAttributes = 0;       // of the DFU functional descriptor
    std::uint16_t wDetachTimeOut = 0;    // as the device gives it
    std::uint16_t wTransferSize = 0;     // block size of a download
    std::uint16_t interfaceNumber = 0;   // wIndex of every DFU request
};

} // namespace QX::HWIO
