/*
 * Simulates a USB audio device with a DFU update path that alternates between an application
 * appearance and a DFU-mode appearance, each with its own product id and configuration. Each
 * control request is logged and then dispatched under mutex_ through handle to the standard,
 * runtime or DFU-mode handlers. Those handlers drive the DFU state machine, collect the download
 * into image_ and record protocol violations. Work that touches the bus or the clock is queued in
 * an Action and run by perform once the lock is released. Departures, returns and manifestation
 * completion run later via Clock::schedule, and generation_ lets any appearance change cancel
 * those pending callbacks.
 */
#include "usbsim/meridan_r7g2.h"

#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/descriptors.h"
#include "usbsim/firmware_image.h"

#include <algorithm>
#include <functional>
#include <string>

namespace usbsim {

// Work that must happen after the device lock is released: bus changes call
// the bus's listeners, which call back into the device.
struct MeridanR7G2::Action {
    // perform runs these in insertion order, and every caller invokes it only after its lock scope
    // ends.
    std::vector<std::function<void()>> afterUnlock;
};

namespace {

// Bit 7 of bmRequestType set means device-to-host.
bool isIn(const Setup& s) { return (s.bmRequestType & 0x80) != 0; }

std::string stateName(std::uint8_t state)
{
    // Indexed by DFU state number, so the order must match the dfu state constants from appIDLE up
    // to dfuERROR. Any larger value is shown as its number.
    static const char* const names[] = {"appIDLE", "appDETACH", "dfuIDLE", "dfuDNLOAD-SYNC",
                                        "dfuDNBUSY", "dfuDNLOAD-IDLE", "dfuMANIFEST-SYNC",
                                        "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET", "dfuUPLOAD-IDLE",
                                        "dfuERROR"};
    return state <= dfu::dfuERROR ? names[state] : "state " + std::to_string(state);
}

} // namespace

std::shared_ptr<MeridanR7G2> MeridanR7G2::create(MeridanSettings settings, MeridanFaults faults)
{
    return std::shared_ptr<MeridanR7G2>(new MeridanR7G2(std::move(settings), std::move(faults)));
}

// state_ is initialised from mode_, so it relies on mode_ being declared before state_. Installed
// and attached revisions both start at the configured revision.
MeridanR7G2::MeridanR7G2(MeridanSettings settings, MeridanFaults faults)
    : settings_(std::move(settings)),
      faults_(std::move(faults)),
      mode_(settings_.initialMode),
      installedRevision_(settings_.revision),
      attachedRevision_(settings_.revision),
      serial_(settings_.serialNumber),
      state_(mode_ == Mode::Application ? dfu::appIDLE : dfu::dfuIDLE)
{
}

// --- identity and descriptors ----------------------------------------------

std::uint16_t MeridanR7G2::currentProductIdLocked() const
{
    // The caller must hold mutex_.
    return mode_ == Mode::Application ? settings_.productId : settings_.dfuProductId();
}

std::uint16_t MeridanR7G2::vendorId() const
{
    // settings_ is never written after construction in this file, so no lock is taken.
    return settings_.vendorId;
}

std::uint16_t MeridanR7G2::productId() const
{
    std::lock_guard lock(mutex_);
    return currentProductIdLocked();
}

std::uint16_t MeridanR7G2::releaseNumber() const
{
    std::lock_guard lock(mutex_);
    // Reports the revision of the current appearance, which catches up with a new install only
    // when the device reappears.
    return attachedRevision_;
}

std::vector<std::uint8_t> MeridanR7G2::configurationDescriptor() const
{
    std::lock_guard lock(mutex_);
    return configurationLocked();
}

std::vector<std::uint8_t> MeridanR7G2::configurationLocked() const
{
    // DFU functional descriptor: bLength 9, type 0x21, attributes, then detach timeout and
    // transfer size as little-endian 16-bit values, then bcdDFUVersion. A transfer size of 1024
    // gives the bytes 0x00, 0x04.
    std::vector<std::uint8_t> functional{9, 0x21, settings_.attributes,
                                         static_cast<std::uint8_t>(settings_.detachTimeOut & 0xFF),
                                         static_cast<std::uint8_t>(settings_.detachTimeOut >> 8),
                                         static_cast<std::uint8_t>(settings_.transferSize & 0xFF),
                                         static_cast<std::uint8_t>(settings_.transferSize >> 8),
                                         0x10, 0x01};   // bcdDFUVersion 1.1
    // Resizing pads with zeros or truncates to the configured length, and bLength is rewritten to
    // match. A length of 7 drops bcdDFUVersion, and a length of 0 emits no functional descriptor
    // at all.
    functional.resize(settings_.functionalDescriptorLength, 0);
    if (!functional.empty())
        functional[0] = settings_.functionalDescriptorLength;

    std::vector<std::uint8_t> cfg;
    if (mode_ == Mode::Application) {
        // Counts the two audio-side interfaces, plus the DFU runtime interface when present.
        cfg = beginConfiguration(dfuInterface_ ? 3 : 2);
        // The audio side of the device, which the updater walks past.
        appendInterface(cfg, 0, 0, 0, 0x01, 0x01, 0x00);
        appendInterface(cfg, 1, 0, 2, 0xFF, 0x00, 0x00);
        appendEndpoint(cfg, 0x81, 0x02, 512);
        appendEndpoint(cfg, 0x01, 0x02, 512);
        if (dfuInterface_) {
            // Class 0xFE subclass 1 with protocol 1 marks the runtime interface; DFU mode below
            // uses protocol 2.
            appendInterface(cfg, settings_.runtimeInterfaceNumber, 0, 0, 0xFE, 0x01, 0x01);
            cfg.insert(cfg.end(), functional.begin(), functional.end());
        }
    } else if (dfuInterface_) {
        // Emits at least one alternate setting even when configured as 0. All alternates share
        // interface 0, and a single functional descriptor follows them.
        const unsigned alternates = std::max(1u, settings_.dfuAlternateSettings);
        cfg = beginConfiguration(1);
        for (unsigned alt = 0; alt < alternates; ++alt)
            appendInterface(cfg, 0, static_cast<std::uint8_t>(alt), 0, 0xFE, 0x01, 0x02);
        cfg.insert(cfg.end(), functional.begin(), functional.end());
    } else {
        // DFU mode without its interface shows only a vendor-specific interface, so handle stalls
        // every class request.
        cfg = beginConfiguration(1);
        appendInterface(cfg, 0, 0, 0, 0xFF, 0x00, 0x00);
    }
    finishConfiguration(cfg);
    return cfg;
}

// --- the default pipe ---------------------------------------------------------

std::int32_t MeridanR7G2::controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                         std::uint32_t timeoutMs)
{
    LoggedRequest entry;
    entry.setup = setup;
    entry.timeoutMs = timeoutMs;
    // OUT data is copied before handling, so the log keeps exactly what the host sent.
    if (!isIn(setup) && data && setup.wLength > 0)
        entry.dataOut.assign(data, data + setup.wLength);

    // Collects bus and clock work produced while handling. It must run after the lock scope below
    // has ended.
    Action action;
    std::int32_t result = ioreturn::success;
    {
        std::lock_guard lock(mutex_);
        entry.productId = currentProductIdLocked();
        entry.at = Clock::now();
        // An absent device still logs the request, answering noDevice. Request faults are not
        // matched here, so their occurrence counts skip it.
        if (!present_) {
            result = ioreturn::noDevice;
        } else {
            const auto fault = requestFaults_.match(setup);
            std::uint32_t len = 0;
            result = serveRequest(fault, setup, data, len, [&](std::uint8_t* buffer, std::uint32_t& n) {
                return handle(setup, buffer, n, action);
            });
            entry.faulted = fault.has_value();
            // lenDone is written only on success; on failure the caller's value is left as it was.
            if (result == ioreturn::success) {
                lenDone = len;
                entry.lenDone = len;
            }
        }
        entry.result = result;
        log_.push_back(std::move(entry));
    }
    // Runs deferred unplugs and scheduling with mutex_ released, since bus listeners call back
    // into the device.
    perform(action);
    return result;
}

std::int32_t MeridanR7G2::handle(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                 Action& action)
{
    // Type bits of 0 mean a standard request; class and vendor requests go on to the DFU handlers.
    if ((setup.bmRequestType & 0x60) == 0x00)
        return handleStandard(setup, data, lenDone);
    // The DFU interface number comes from settings in application mode and is always 0 in DFU
    // mode.
    const std::uint16_t dfuInterfaceNumber =
        mode_ == Mode::Application ? settings_.runtimeInterfaceNumber : 0;
    // Stalls without touching DFU state when the interface is missing, wIndex names another
    // interface, or the request type is not one of the two DFU class-interface codes.
    if (!dfuInterface_ || setup.wIndex != dfuInterfaceNumber
        || (setup.bmRequestType != dfu::hostToDevice && setup.bmRequestType != dfu::deviceToHost))
        return ioreturn::pipeStalled;
    if (mode_ == Mode::Application)
        return handleApplication(setup, data, lenDone, action);
    return handleDfu(setup, data, lenDone, action);
}

std::int32_t MeridanR7G2::handleStandard(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone)
{
    // Descriptors are rebuilt on every request from the current mode, attachedRevision_ and
    // serial_, so a return with a changed serial or product id shows at once.
    if (setup.bmRequestType == 0x80 && setup.bRequest == usb::getDescriptor)
        return answerGetDescriptor(
            setup, data, lenDone,
            {makeDeviceDescriptor(settings_.vendorId, currentProductIdLocked(), attachedRevision_, 1, 2, 3),
             configurationLocked(), settings_.manufacturer, settings_.product, serial_});
    // Answers with two zero status bytes.
    if (setup.bmRequestType == 0x80 && setup.bRequest == usb::getStatus)
        return answer(setup, data, lenDone, {0, 0});
    // Accepted with no effect.
    if (setup.bmRequestType == 0x00 && setup.bRequest == 0x09)   // SET_CONFIGURATION
        return ioreturn::success;
    return ioreturn::pipeStalled;
}

std::int32_t MeridanR7G2::handleApplication(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                            Action& action)
{
    const bool out = setup.bmRequestType == dfu::hostToDevice;
    switch (setup.bRequest) {
    case dfu::detach:
        if (!out)
            break;
        if (settings_.attributes & dfu::willDetach) {
            startDeparture(Departure::Detach, action, Clock::now());
        } else {
            // Without will-detach the device waits for a bus reset, which this bus never makes.
            state_ = dfu::appDETACH;
        }
        return ioreturn::success;
    // Unlike DFU_DETACH, this request always departs, whatever the will-detach attribute says.
    case dfu::resetIntoDfu:
        if (!out)
            break;
        startDeparture(Departure::Detach, action, Clock::now());
        return ioreturn::success;
    case dfu::getStatus: {
        if (out)
            break;
        // The poll timeout is cut to 24 bits and sent little-endian, so 0x012345 goes out as 0x45,
        // 0x23, 0x01. The six bytes are: status, the three poll bytes, state, and a final zero.
        const std::uint32_t poll = settings_.pollTimeoutMs & 0xFFFFFF;
        return answer(setup, data, lenDone,
                      {status_, static_cast<std::uint8_t>(poll), static_cast<std::uint8_t>(poll >> 8),
                       static_cast<std::uint8_t>(poll >> 16), state_, 0});
    }
    case dfu::getState:
        if (out)
            break;
        return answer(setup, data, lenDone, {state_});
    default:
        break;
    }
    // In application mode, a wrong direction or an unknown request stalls without entering
    // dfuERROR.
    return ioreturn::pipeStalled;
}

std::int32_t MeridanR7G2::handleDfu(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                    Action& action)
{
    const bool out = setup.bmRequestType == dfu::hostToDevice;
    switch (setup.bRequest) {
    case dfu::detach:
    case dfu::resetFromDfu:
        if (!out)
            break;
        // The maker's firmware leaves DFU mode on either request, whatever the state.
        startDeparture(Departure::Reset, action, Clock::now());
        return ioreturn::success;
    case dfu::dnload:
        if (!out)
            break;
        return dnload(setup, data, action);
    case dfu::getStatus:
        if (out)
            break;
        return getStatus(setup, data, lenDone, action);
    case dfu::getState:
        if (out)
            break;
        // faults_.reportedState, when set, replaces the real state in the answer only.
        return answer(setup, data, lenDone, {faults_.reportedState.value_or(state_)});
    case dfu::abort:
        if (!out)
            break;
        // Abort returns to dfuIDLE from the listed states and clears the block counter and the
        // manifestation start, but leaves image_ in place. From any other state it stalls.
        switch (state_) {
        case dfu::dfuIDLE:
        case dfu::dfuDNLOAD_SYNC:
        case dfu::dfuDNLOAD_IDLE:
        case dfu::dfuMANIFEST_SYNC:
        case dfu::dfuUPLOAD_IDLE:
            state_ = dfu::dfuIDLE;
            status_ = dfu::OK;
            nextBlock_ = 0;
            manifestStarted_ = false;
            return ioreturn::success;
        default:
            return stall(dfu::errSTALLEDPKT);
        }
    case dfu::clrStatus:
        if (!out)
            break;
        // Valid only in dfuERROR. Elsewhere the stall itself moves the device to dfuERROR, unless
        // it is manifesting.
        if (state_ != dfu::dfuERROR)
            return stall(dfu::errSTALLEDPKT);
        state_ = dfu::dfuIDLE;
        status_ = dfu::OK;
        return ioreturn::success;
    default:
        break;
    }
    // A wrong direction or an unknown request stalls and enters dfuERROR.
    return stall(dfu::errSTALLEDPKT);
}

std::int32_t MeridanR7G2::dnload(const Setup& setup, const std::uint8_t* data, Action& action)
{
    const std::uint16_t block = setup.wValue;
    // Checked before the state, so an oversized block is refused in every state.
    if (setup.wLength > settings_.transferSize) {
        violation("block " + std::to_string(block) + " of " + std::to_string(setup.wLength)
                  + " bytes exceeds wTransferSize " + std::to_string(settings_.transferSize));
        return stall(dfu::errUNKNOWN);
    }
    // A download may only start with a nonzero-length block 0. Starting discards any earlier image
    // and the completion and manifestation flags.
    if (state_ == dfu::dfuIDLE) {
        if (setup.wLength == 0) {
            violation("zero-length DFU_DNLOAD in dfuIDLE");
            return stall(dfu::errNOTDONE);
        }
        if (block != 0) {
            violation("download starts with block " + std::to_string(block));
            return stall(dfu::errADDRESS);
        }
        image_.clear();
        imageComplete_ = false;
        manifestStarted_ = false;
        manifestDone_ = false;
    } else if (state_ == dfu::dfuDNLOAD_IDLE) {
        // nextBlock_ is one past the last accepted block, and the next block must match it
        // exactly.
        if (block != nextBlock_) {
            violation("block " + std::to_string(block) + " where block " + std::to_string(nextBlock_)
                      + " was due");
            return stall(dfu::errADDRESS);
        }
        // A zero-length block ends the download. It is checked before lastBlockShort_, so a short
        // final data block may still be followed by the end marker. For example, transferSize 1024
        // and 2500 bytes give blocks 0 and 1 of 1024 bytes, block 2 of 452 bytes, then an empty
        // block 3.
        if (setup.wLength == 0) {
            imageComplete_ = true;
            state_ = dfu::dfuMANIFEST_SYNC;
            vanishIfDue(block, action);
            return ioreturn::success;
        }
        if (lastBlockShort_) {
            violation("block " + std::to_string(block) + " follows a short block");
            return stall(dfu::errADDRESS);
        }
    } else {
        // Every other state refuses the block, including dfuDNLOAD-SYNC before the host has asked
        // for status.
        violation("DFU_DNLOAD in " + stateName(state_));
        return stall(dfu::errSTALLEDPKT);
    }

    // Without a data buffer, the block is stored as zeros so the image size still grows by
    // wLength.
    if (data)
        image_.insert(image_.end(), data, data + setup.wLength);
    else
        image_.resize(image_.size() + setup.wLength, 0);
    // Wraps from 65535 to 0.
    nextBlock_ = static_cast<std::uint16_t>(block + 1);
    lastBlockShort_ = setup.wLength < settings_.transferSize;
    state_ = dfu::dfuDNLOAD_SYNC;
    // The number of following GET_STATUS answers that report dfuDNBUSY before the device reports
    // dfuDNLOAD-IDLE.
    busyLeft_ = settings_.busyAnswersPerBlock;
    vanishIfDue(block, action);
    return ioreturn::success;
}

// The zero-length block that ends the download counts too: a device lost
// just as its download ends is one the host must cope with as well.
void MeridanR7G2::vanishIfDue(std::uint16_t block, Action& action)
{
    if (!faults_.vanishAfterBlock || *faults_.vanishAfterBlock != block)
        return;
    // Gone the moment the block is taken: nothing pending may bring it back.
    ++generation_;
    // The generation_ bump just above drops pending departures, returns and manifestation
    // callbacks. Clearing present_ makes every later request answer noDevice at once.
    present_ = false;
    leaving_ = false;
    // The weak pointer lets the deferred unplug skip a device that has been destroyed first.
    std::weak_ptr<VirtualDevice> weak = weak_from_this();
    action.afterUnlock.push_back([weak] {
        if (auto self = weak.lock())
            Bus::instance().unplug(self);
    });
}

std::int32_t MeridanR7G2::getStatus(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                    Action& action)
{
    // Manifestation-tolerant devices finish on a later GET_STATUS; the others finish through a
    // scheduled callback and then leave the bus.
    const bool tolerant = (settings_.attributes & dfu::manifestationTolerant) != 0;
    switch (state_) {
    case dfu::dfuDNLOAD_SYNC:
    case dfu::dfuDNBUSY:
        // The state is updated before the answer, so the answer shows the new state. With
        // busyAnswersPerBlock 2, the GET_STATUS calls after a block answer dfuDNBUSY, dfuDNBUSY,
        // then dfuDNLOAD-IDLE. staysBusy keeps the device at dfuDNBUSY.
        if (faults_.staysBusy || busyLeft_ > 0) {
            if (busyLeft_ > 0)
                --busyLeft_;
            state_ = dfu::dfuDNBUSY;
        } else {
            state_ = dfu::dfuDNLOAD_IDLE;
        }
        break;
    case dfu::dfuMANIFEST_SYNC:
        // Only the first GET_STATUS here starts manifestation and fixes its due time.
        if (!manifestStarted_) {
            manifestStarted_ = true;
            manifestDoneAt_ = Clock::now() + settings_.manifestationTime;
            state_ = dfu::dfuMANIFEST;
            if (!tolerant) {
                // generation and dueAt are captured now. The callback is dropped if the appearance
                // changes meanwhile, and the departure it starts is timed from the due time rather
                // than from when it runs.
                const auto generation = generation_;
                const auto dueAt = manifestDoneAt_;
                std::weak_ptr<VirtualDevice> weak = weak_from_this();
                const auto delay = settings_.manifestationTime;
                // Reaches Clock::schedule only through the action, so scheduling happens after the
                // lock is released.
                action.afterUnlock.push_back([weak, generation, delay, dueAt] {
                    Clock::schedule(delay, [weak, generation, dueAt] {
                        if (auto self = weak.lock())
                            std::static_pointer_cast<MeridanR7G2>(self)->manifestationDone(generation, dueAt);
                    });
                });
            }
        }
        break;
    case dfu::dfuMANIFEST:
        // A tolerant device completes on the first GET_STATUS at or after the due time; before
        // that it keeps reporting dfuMANIFEST.
        if (tolerant && Clock::now() >= manifestDoneAt_)
            finishManifestationLocked();
        break;
    default:
        break;
    }
    // Uses the same 24-bit poll encoding as application mode. reportedState changes only what the
    // host sees.
    const std::uint32_t poll = settings_.pollTimeoutMs & 0xFFFFFF;
    const std::uint8_t reported = faults_.reportedState.value_or(state_);
    return answer(setup, data, lenDone,
                  {status_, static_cast<std::uint8_t>(poll), static_cast<std::uint8_t>(poll >> 8),
                   static_cast<std::uint8_t>(poll >> 16), reported, 0});
}

std::int32_t MeridanR7G2::stall(std::uint8_t status)
{
    // A device busy manifesting or waiting for its reset does not change state.
    if (state_ != dfu::dfuMANIFEST && state_ != dfu::dfuMANIFEST_WAIT_RESET) {
        state_ = dfu::dfuERROR;
        status_ = status;
    }
    return ioreturn::pipeStalled;
}

void MeridanR7G2::violation(std::string what)
{
    violations_.push_back(std::move(what));
}

void MeridanR7G2::finishManifestationLocked()
{
    manifestDone_ = true;
    // An incomplete download is never validated and counts as a failed image.
    const auto revision = imageComplete_ ? validFirmwareRevision(image_) : std::nullopt;
    if (revision) {
        // Only the installed revision changes here; attachedRevision_ follows at the next
        // appearance.
        installedRevision_ = *revision;
        state_ = dfu::dfuIDLE;
        status_ = dfu::OK;
    } else {
        // The image failed its checks: nothing was installed.
        state_ = dfu::dfuERROR;
        status_ = dfu::errFILE;
    }
}

// --- departures and returns -----------------------------------------------------

// `from` is when the cause happened. On the real clock events run late (when
// someone looks), so every later step keeps to its own time from there.
void MeridanR7G2::startDeparture(Departure kind, Action& action, std::chrono::milliseconds from)
{
    // Only one departure may be pending at a time. Later requests are ignored until leave runs, or
    // until a vanish or a new appearance clears leaving_.
    if (leaving_)
        return;
    leaving_ = true;
    // Incrementing generation_ also cancels earlier callbacks, such as a pending manifestation
    // finish.
    const auto generation = ++generation_;
    std::weak_ptr<VirtualDevice> weak = weak_from_this();
    // Example: a cause at 1000 ms with a 50 ms leaveDelay leaves at 1050 ms. If the closure runs
    // at 1030 ms it waits 20 ms; if it runs at 1080 ms it leaves at once.
    const auto leaveAt = from + settings_.leaveDelay;
    action.afterUnlock.push_back([weak, generation, kind, leaveAt] {
        // Clock::now() is read when the closure runs, after the lock is released.
        Clock::schedule(std::max(std::chrono::milliseconds(0), leaveAt - Clock::now()),
                        [weak, generation, kind, leaveAt] {
                            if (auto self = weak.lock())
                                std::static_pointer_cast<MeridanR7G2>(self)->leave(generation, kind, leaveAt);
                        });
    });
}

void MeridanR7G2::leave(std::uint64_t generation, Departure kind, std::chrono::milliseconds leftAt)
{
    std::chrono::milliseconds returnDelay{0};
    bool returns = false;
    {
        std::lock_guard lock(mutex_);
        // A stale generation, or a device already gone, means another event has overtaken this
        // departure.
        if (generation != generation_ || !present_)
            return;
        present_ = false;
        leaving_ = false;
        // Detach, reset and manifestation each have their own return fault and return delay.
        const ReturnFault& rf = kind == Departure::Detach  ? faults_.afterDetach
                                : kind == Departure::Reset ? faults_.afterReset
                                                           : faults_.afterManifestation;
        returns = !rf.never;
        returnDelay = kind == Departure::Detach  ? settings_.detachReturnDelay
                      : kind == Departure::Reset ? settings_.resetReturnDelay
                                                 : settings_.manifestationReturnDelay;
    }
    auto self = shared_from_this();
    // Unplugged after the lock is released, because bus listeners call back into the device.
    Bus::instance().unplug(self);
    if (!returns)
        return;
    // On the real clock this event may run late; the return keeps its own time.
    const auto delay = std::max(std::chrono::milliseconds(0), leftAt + returnDelay - Clock::now());
    std::weak_ptr<VirtualDevice> weak = self;
    // The same generation is passed on, so any later appearance change cancels the return.
    Clock::schedule(delay, [weak, generation, kind] {
        if (auto device = weak.lock())
            std::static_pointer_cast<MeridanR7G2>(device)->comeBack(generation, kind);
    });
}

void MeridanR7G2::comeBack(std::uint64_t generation, Departure kind)
{
    {
        std::lock_guard lock(mutex_);
        // Returning requires that the device is still absent and that no appearance change has
        // happened since the departure.
        if (generation != generation_ || present_)
            return;
        const ReturnFault& rf = kind == Departure::Detach  ? faults_.afterDetach
                                : kind == Departure::Reset ? faults_.afterReset
                                                           : faults_.afterManifestation;
        // A return fault may change the serial, and the change persists; it may also drop the DFU
        // interface for this appearance.
        if (rf.serialNumber)
            serial_ = *rf.serialNumber;
        dfuInterface_ = !rf.withoutDfuInterface;
        // A detach comes back in DFU mode; a reset or a manifestation comes back as the
        // application.
        mode_ = kind == Departure::Detach ? Mode::Dfu : Mode::Application;
        // image_ and imageComplete_ survive the return, so the received image stays inspectable.
        resetForAppearanceLocked();
        present_ = true;
    }
    // Plugged in after unlock, for the same reason as unplugging.
    Bus::instance().plug(shared_from_this());
}

void MeridanR7G2::manifestationDone(std::uint64_t generation, std::chrono::milliseconds dueAt)
{
    Action action;
    {
        std::lock_guard lock(mutex_);
        // The device must still be manifesting in the same appearance. A departure started
        // meanwhile, or any appearance change, cancels this callback.
        if (generation != generation_ || !present_ || state_ != dfu::dfuMANIFEST)
            return;
        finishManifestationLocked();
        // Not tolerant: it waits for its reset, which it makes itself.
        state_ = dfu::dfuMANIFEST_WAIT_RESET;
        // This replaces the state and status set by finishManifestationLocked, so a rejected image
        // shows only as an unchanged installed revision after the device returns.
        status_ = dfu::OK;
        // The departure is timed from the due time, not from when this callback ran.
        startDeparture(Departure::Manifestation, action, dueAt);
    }
    perform(action);
}

void MeridanR7G2::resetForAppearanceLocked()
{
    // Clears all per-appearance protocol state. generation_, present_, serial_ and the received
    // image are left to the caller.
    attachedRevision_ = installedRevision_;
    state_ = mode_ == Mode::Application ? dfu::appIDLE : dfu::dfuIDLE;
    status_ = dfu::OK;
    busyLeft_ = 0;
    nextBlock_ = 0;
    lastBlockShort_ = false;
    manifestStarted_ = false;
    manifestDone_ = false;
    leaving_ = false;
}

void MeridanR7G2::perform(Action& action)
{
    // Runs the queued work in order and then empties the list, so a second call does nothing.
    for (auto& fn : action.afterUnlock)
        fn();
    action.afterUnlock.clear();
}

void MeridanR7G2::pullCable()
{
    {
        std::lock_guard lock(mutex_);
        // Cancels pending departures, returns and manifestation. The unplug happens even if the
        // device is already absent.
        ++generation_;
        present_ = false;
        leaving_ = false;
    }
    Bus::instance().unplug(shared_from_this());
}

void MeridanR7G2::plugIn(Mode mode)
{
    {
        std::lock_guard lock(mutex_);
        // dfuInterface_ is restored, but serial_ is not, so a serial changed by a return fault
        // persists.
        ++generation_;
        mode_ = mode;
        dfuInterface_ = true;
        resetForAppearanceLocked();
        present_ = true;
    }
    auto self = shared_from_this();
    Bus::instance().unplug(self);   // a fresh appearance, even if it never left
    Bus::instance().plug(self);
}

// --- test control and inspection --------------------------------------------------

void MeridanR7G2::setFaults(MeridanFaults faults)
{
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

void MeridanR7G2::addFault(RequestFault fault)
{
    // requestFaults_ locks itself, so mutex_ is not taken.
    requestFaults_.add(std::move(fault));
}

void MeridanR7G2::clearFaults()
{
    // The request-fault table is cleared outside mutex_ because it has its own lock; faults_ goes
    // back to defaults.
    requestFaults_.clear();
    std::lock_guard lock(mutex_);
    faults_ = MeridanFaults{};
}

MeridanR7G2::Mode MeridanR7G2::mode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

bool MeridanR7G2::isPresent() const
{
    std::lock_guard lock(mutex_);
    return present_;
}

bool MeridanR7G2::hasDfuInterface() const
{
    std::lock_guard lock(mutex_);
    return dfuInterface_;
}

std::uint8_t MeridanR7G2::dfuState() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

std::uint8_t MeridanR7G2::dfuStatus() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::uint16_t MeridanR7G2::installedRevision() const
{
    std::lock_guard lock(mutex_);
    return installedRevision_;
}

std::string MeridanR7G2::serialNumber() const
{
    std::lock_guard lock(mutex_);
    return serial_;
}

std::vector<std::uint8_t> MeridanR7G2::receivedImage() const
{
    std::lock_guard lock(mutex_);
    return image_;
}

bool MeridanR7G2::imageComplete() const
{
    std::lock_guard lock(mutex_);
    return imageComplete_;
}

std::vector<LoggedRequest> MeridanR7G2::requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t MeridanR7G2::countRequests(std::uint8_t bRequest, std::optional<std::uint8_t> bmRequestType) const
{
    std::lock_guard lock(mutex_);
    // Counts every logged request, including those answered while absent or faulted. Without
    // bmRequestType, any request type matches.
    return static_cast<std::size_t>(std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest& r) {
        return r.setup.bRequest == bRequest && (!bmRequestType || r.setup.bmRequestType == *bmRequestType);
    }));
}

std::vector<std::uint16_t> MeridanR7G2::downloadBlockNumbers() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> blocks;
    for (const auto& r : log_) {
        // Lists the wValue of every logged DFU_DNLOAD in order, including rejected ones and those
        // sent while absent.
        if (r.setup.bmRequestType == dfu::hostToDevice && r.setup.bRequest == dfu::dnload)
            blocks.push_back(r.setup.wValue);
    }
    return blocks;
}

std::vector<std::string> MeridanR7G2::protocolViolations() const
{
    std::lock_guard lock(mutex_);
    return violations_;
}

void MeridanR7G2::clearLog()
{
    std::lock_guard lock(mutex_);
    // Only the records are cleared; device state and the received image stay.
    log_.clear();
    violations_.clear();
}

} // namespace usbsim
