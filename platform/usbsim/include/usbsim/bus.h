#pragma once
// The process-wide, thread-safe simulated USB bus. Tests plug and unplug
// VirtualDevices; the IOKit stand-in enumerates attachments and is told of
// every change so that armed matching notifications can fire.
#include "usbsim/virtual_device.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace usbsim {

struct Attachment {
    std::uint64_t id = 0;                    // unique per plug, never reused
    std::shared_ptr<VirtualDevice> device;
};

class Bus {
public:
    // Runs due clock events first (see Clock::runDue), so time-driven
    // departures and returns are seen by whoever looks at the bus.
    static Bus& instance();

    // Plugs the device as a new attachment; returns its id.
    std::uint64_t plug(std::shared_ptr<VirtualDevice> device);
    // Unplugs the device's current attachment, if any.
    void unplug(const std::shared_ptr<VirtualDevice>& device);
    void unplugAll();

    std::vector<Attachment> attachments() const;   // in plug order
    bool isAttached(std::uint64_t attachmentId) const;
    // The device's current attachment, if it is plugged.
    std::optional<Attachment> attachmentOf(const VirtualDevice* device) const;

    // Listeners hear every plug and unplug after the bus state changed, on the
    // thread that made the change, without the bus lock held. A change in
    // flight on another thread may still reach a listener just removed.
    using Listener = std::function<void(const Attachment&, bool plugged)>;
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t token);
};

} // namespace usbsim
