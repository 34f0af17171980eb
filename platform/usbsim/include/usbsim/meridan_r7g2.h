#pragma once
// A virtual Meridan R7 G2: a USB device that follows DFU 1.1 with the maker's
// two vendor resets (0xF2 into DFU mode, 0xF3 back out, both with
// bmRequestType 0x21 on the DFU interface).
//
// Application mode: product 0x1540, a DFU run-time interface (class 0xFE,
// subclass 1, protocol 1) followed by the DFU functional descriptor. DFU_DETACH
// (acted on when the will-detach bit is set) or 0xF2 makes it leave the bus and
// come back after its delay under the DFU-mode product ID (low four bits
// replaced by 2), same serial number, with a DFU-mode interface (protocol 2).
//
// DFU mode: DFU_DNLOAD blocks are checked (numbers counting up from 0, sizes
// within wTransferSize, only the last block short) and reassembled;
// DFU_GETSTATUS drives the DFU 1.1 state machine, busy answers and
// manifestation included. A manifestation-tolerant device manifests while
// attached and returns to dfuIDLE; one that is not tolerant leaves the bus at
// the end of manifestation and comes back in application mode. DFU_DETACH or
// 0xF3 in DFU mode sends it back to application mode.
//
// The device comes back with the revision of the received image only when the
// image arrived whole and valid (see firmware_image.h) and was manifested.
//
// Every departure and return runs on usbsim::Clock, so tests on the virtual
// clock see them at exact times.
#include "usbsim/request_fault.h"
#include "usbsim/request_log.h"
#include "usbsim/virtual_device.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace usbsim {

namespace dfu {
// Requests (bRequest); class requests go to the DFU interface with 0x21 / 0xA1.
constexpr std::uint8_t detach = 0x00;
constexpr std::uint8_t dnload = 0x01;
constexpr std::uint8_t upload = 0x02;
constexpr std::uint8_t getStatus = 0x03;
constexpr std::uint8_t clrStatus = 0x04;
constexpr std::uint8_t getState = 0x05;
constexpr std::uint8_t abort = 0x06;
constexpr std::uint8_t resetIntoDfu = 0xF2;
constexpr std::uint8_t resetFromDfu = 0xF3;
constexpr std::uint8_t hostToDevice = 0x21;
constexpr std::uint8_t deviceToHost = 0xA1;

// bmAttributes of the functional descriptor.
constexpr std::uint8_t canDownload = 0x01;
constexpr std::uint8_t canUpload = 0x02;
constexpr std::uint8_t manifestationTolerant = 0x04;
constexpr std::uint8_t willDetach = 0x08;

// States.
constexpr std::uint8_t appIDLE = 0;
constexpr std::uint8_t appDETACH = 1;
constexpr std::uint8_t dfuIDLE = 2;
constexpr std::uint8_t dfuDNLOAD_SYNC = 3;
constexpr std::uint8_t dfuDNBUSY = 4;
constexpr std::uint8_t dfuDNLOAD_IDLE = 5;
constexpr std::uint8_t dfuMANIFEST_SYNC = 6;
constexpr std::uint8_t dfuMANIFEST = 7;
constexpr std::uint8_t dfuMANIFEST_WAIT_RESET = 8;
constexpr std::uint8_t dfuUPLOAD_IDLE = 9;
constexpr std::uint8_t dfuERROR = 10;

// Status codes.
constexpr std::uint8_t OK = 0x00;
constexpr std::uint8_t errFILE = 0x02;
constexpr std::uint8_t errADDRESS = 0x08;
constexpr std::uint8_t errNOTDONE = 0x09;
constexpr std::uint8_t errUNKNOWN = 0x0E;
constexpr std::uint8_t errSTALLEDPKT = 0x0F;
} // namespace dfu

struct MeridanSettings {
    enum class Mode { Application, Dfu };

    std::uint16_t vendorId = 0xF1A7;
    std::uint16_t productId = 0x1540;          // application mode; DFU mode: (productId & 0xFFF0) | 2
    std::uint16_t revision = 0x0031;           // bcdDevice: the installed firmware revision
    std::string manufacturer = "Quorvex";
    std::string product = "Meridan R7 G2";
    std::string serialNumber = "R7G2-000001";
    Mode initialMode = Mode::Application;

    // DFU functional descriptor.
    std::uint8_t attributes = dfu::canDownload | dfu::manifestationTolerant | dfu::willDetach;
    std::uint16_t detachTimeOut = 1000;
    std::uint16_t transferSize = 512;
    std::uint8_t functionalDescriptorLength = 9;   // 9, 7 (no bcdDFUVersion), or a broken 6
    std::uint8_t runtimeInterfaceNumber = 2;       // the DFU run-time interface in application mode
    unsigned dfuAlternateSettings = 1;             // DFU-mode interface descriptors before the functional one

    // DFU_GETSTATUS answers.
    std::uint32_t pollTimeoutMs = 10;              // bwPollTimeout (24 bits)
    unsigned busyAnswersPerBlock = 0;              // dfuDNBUSY answers before a block is taken

    // Timing of departures and returns.
    std::chrono::milliseconds leaveDelay{10};               // from the request to leaving the bus
    std::chrono::milliseconds detachReturnDelay{1500};      // back in DFU mode after leaving
    std::chrono::milliseconds resetReturnDelay{1500};       // back in application mode after 0xF3 / detach
    std::chrono::milliseconds manifestationTime{1500};      // from the first GETSTATUS in dfuMANIFEST-SYNC
    std::chrono::milliseconds manifestationReturnDelay{2000};   // not tolerant: back after leaving

    std::uint16_t dfuProductId() const { return static_cast<std::uint16_t>((productId & 0xFFF0) | 2); }
};

// How the device comes back after it left the bus.
struct ReturnFault {
    bool never = false;                      // it stays away
    std::optional<std::string> serialNumber; // it comes back with another serial number
    bool withoutDfuInterface = false;        // it comes back without any DFU interface
};

struct MeridanFaults {
    ReturnFault afterDetach;          // into DFU mode (DFU_DETACH or 0xF2 in application mode)
    ReturnFault afterReset;           // back to application mode (0xF3 or DFU_DETACH in DFU mode)
    ReturnFault afterManifestation;   // the own reset of a device that is not tolerant
    // Leaves for good once the DFU_DNLOAD with this wBlockNum is taken, the
    // zero-length one that ends the download included.
    std::optional<std::uint16_t> vanishAfterBlock;
    bool staysBusy = false;           // every DFU_GETSTATUS after a block answers dfuDNBUSY
    std::optional<std::uint8_t> reportedState;       // DFU_GETSTATUS / GETSTATE in DFU mode report this state
};

class MeridanR7G2 : public VirtualDevice {
public:
    using Mode = MeridanSettings::Mode;

    static std::shared_ptr<MeridanR7G2> create(MeridanSettings settings = {}, MeridanFaults faults = {});

    // VirtualDevice
    std::uint16_t vendorId() const override;
    std::uint16_t productId() const override;
    std::uint16_t releaseNumber() const override;
    std::vector<std::uint8_t> configurationDescriptor() const override;
    std::int32_t controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override;

    // Test control.
    void setFaults(MeridanFaults faults);
    void addFault(RequestFault fault);     // scripted answers of single requests
    void clearFaults();                    // request faults and device faults alike

    // Test inspection.
    const MeridanSettings& settings() const { return settings_; }
    Mode mode() const;
    bool isPresent() const;                // on the bus, as far as the device knows
    bool hasDfuInterface() const;
    std::uint8_t dfuState() const;
    std::uint8_t dfuStatus() const;
    std::uint16_t installedRevision() const;
    std::string serialNumber() const;
    std::vector<std::uint8_t> receivedImage() const;   // bytes of the last download
    bool imageComplete() const;            // the last download ended with its zero-length block
    std::vector<LoggedRequest> requests() const;
    std::size_t countRequests(std::uint8_t bRequest, std::optional<std::uint8_t> bmRequestType = std::nullopt) const;
    std::vector<std::uint16_t> downloadBlockNumbers() const;   // wValue of every DFU_DNLOAD seen
    std::vector<std::string> protocolViolations() const;       // host mistakes the device noticed
    void clearLog();

    // Leaves the bus now, as if the cable were pulled; a pending return is cancelled.
    void pullCable();
    // Plugs the device in afresh in the given mode (after pullCable, say).
    void plugIn(Mode mode);

protected:
    MeridanR7G2(MeridanSettings settings, MeridanFaults faults);

private:
    enum class Departure { Detach, Reset, Manifestation };
    struct Action;   // what to do after the lock is released

    std::int32_t handle(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone, Action& action);
    std::int32_t handleStandard(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone);
    std::int32_t handleApplication(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                   Action& action);
    std::int32_t handleDfu(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone, Action& action);
    std::int32_t dnload(const Setup& setup, const std::uint8_t* data, Action& action);
    std::int32_t getStatus(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone, Action& action);
    void vanishIfDue(std::uint16_t block, Action& action);
    std::int32_t stall(std::uint8_t status);
    void violation(std::string what);
    void finishManifestationLocked();
    void resetForAppearanceLocked();
    void startDeparture(Departure kind, Action& action, std::chrono::milliseconds from);
    void perform(Action& action);
    void leave(std::uint64_t generation, Departure kind, std::chrono::milliseconds leftAt);
    void comeBack(std::uint64_t generation, Departure kind);
    void manifestationDone(std::uint64_t generation, std::chrono::milliseconds dueAt);
    std::vector<std::uint8_t> configurationLocked() const;
    std::uint16_t currentProductIdLocked() const;

    const MeridanSettings settings_;
    mutable std::mutex mutex_;
    MeridanFaults faults_;
    FaultTable requestFaults_;

    Mode mode_;
    bool present_ = true;
    bool leaving_ = false;
    bool dfuInterface_ = true;
    std::uint64_t generation_ = 0;        // bumped by every departure: stale events do nothing
    std::uint16_t installedRevision_;
    std::uint16_t attachedRevision_;      // bcdDevice of the current appearance
    std::string serial_;

    std::uint8_t state_;
    std::uint8_t status_ = dfu::OK;
    unsigned busyLeft_ = 0;
    std::vector<std::uint8_t> image_;
    std::uint16_t nextBlock_ = 0;
    bool lastBlockShort_ = false;
    bool imageComplete_ = false;
    bool manifestStarted_ = false;
    bool manifestDone_ = false;
    std::chrono::milliseconds manifestDoneAt_{0};

    std::vector<LoggedRequest> log_;
    std::vector<std::string> violations_;
};

} // namespace usbsim
