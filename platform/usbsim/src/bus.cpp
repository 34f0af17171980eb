// The simulated bus: which devices are plugged, under which attachment, and
// who wants to hear about changes. Listeners run on the changing thread after
// the lock is released, because they call back into the bus (the IOKit
// stand-in enumerates it from its notification code).
#include "usbsim/bus.h"

#include "usbsim/clock.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace usbsim {
namespace {

// Process-wide state behind every Bus object, all of it guarded by one mutex. Attachment ids and
// listener tokens start at 1 and only grow, so 0 never names anything and a device plugged again
// after an unplug gets a new id.
struct BusState {
    mutable std::mutex mutex;
    std::vector<Attachment> attachments;   // in plug order
    std::uint64_t nextAttachmentId = 1;
    std::map<std::uint64_t, Bus::Listener> listeners;
    std::uint64_t nextListenerToken = 1;
};

// Built on first use, so the state exists whatever order static initialisers run in.
BusState& busState()
{
    static BusState s;
    return s;
}

// Listeners are copied under the lock so notify can call them with it released. A listener added
// or removed during a notification does not change the copy being walked.
std::vector<Bus::Listener> listenersCopy()
{
    auto& s = busState();
    std::lock_guard lock(s.mutex);
    std::vector<Bus::Listener> copy;
    copy.reserve(s.listeners.size());
    for (const auto& [token, listener] : s.listeners)
        copy.push_back(listener);
    return copy;
}

void notify(const Attachment& attachment, bool plugged)
{
    for (const auto& listener : listenersCopy())
        listener(attachment, plugged);
}

} // namespace

// Looking at the bus is one of the points where scheduled clock events run, so due events fire
// before the caller sees the bus.
Bus& Bus::instance()
{
    static Bus bus;
    busState();
    Clock::runDue();
    return bus;
}

std::uint64_t Bus::plug(std::shared_ptr<VirtualDevice> device)
{
    // Plugging nothing returns 0, which is never a real attachment id.
    if (!device)
        return 0;
    Attachment added;
    {
        auto& s = busState();
        std::lock_guard lock(s.mutex);
        // A device is in one place at a time: plugging it again keeps the
        // attachment it has.
        for (const auto& a : s.attachments) {
            // Plugging an already plugged device returns its current id and sends no notification.
            if (a.device == device)
                return a.id;
        }
        added.id = s.nextAttachmentId++;
        added.device = std::move(device);
        s.attachments.push_back(added);
    }
    // Listeners are told only after the lock is released, since they may call back into the bus.
    notify(added, true);
    return added.id;
}

void Bus::unplug(const std::shared_ptr<VirtualDevice>& device)
{
    Attachment removed;
    {
        auto& s = busState();
        std::lock_guard lock(s.mutex);
        auto it = std::find_if(s.attachments.begin(), s.attachments.end(),
                               [&](const Attachment& a) { return a.device == device; });
        if (it == s.attachments.end())
            return;
        removed = *it;
        s.attachments.erase(it);
    }
    // A device that was not plugged returns earlier, so listeners only hear about real removals.
    notify(removed, false);
}

void Bus::unplugAll()
{
    std::vector<Attachment> removed;
    {
        auto& s = busState();
        std::lock_guard lock(s.mutex);
        // The swap empties the bus in one step. Each removed attachment is then reported as
        // unplugged, in plug order.
        removed.swap(s.attachments);
    }
    for (const auto& a : removed)
        notify(a, false);
}

std::vector<Attachment> Bus::attachments() const
{
    auto& s = busState();
    std::lock_guard lock(s.mutex);
    return s.attachments;
}

bool Bus::isAttached(std::uint64_t attachmentId) const
{
    auto& s = busState();
    std::lock_guard lock(s.mutex);
    return std::any_of(s.attachments.begin(), s.attachments.end(),
                       [&](const Attachment& a) { return a.id == attachmentId; });
}

// Matches by raw pointer, so a device model can look itself up from its own member functions.
std::optional<Attachment> Bus::attachmentOf(const VirtualDevice* device) const
{
    auto& s = busState();
    std::lock_guard lock(s.mutex);
    for (const auto& a : s.attachments) {
        if (a.device.get() == device)
            return a;
    }
    return std::nullopt;
}

std::uint64_t Bus::addListener(Listener listener)
{
    auto& s = busState();
    std::lock_guard lock(s.mutex);
    const auto token = s.nextListenerToken++;
    s.listeners.emplace(token, std::move(listener));
    return token;
}

void Bus::removeListener(std::uint64_t token)
{
    // Declared before the lock guard, so the removed listener and whatever it captured are
    // destroyed after the lock is released.
    Listener dropped;
    auto& s = busState();
    std::lock_guard lock(s.mutex);
    auto it = s.listeners.find(token);
    if (it != s.listeners.end()) {
        dropped = std::move(it->second);
        s.listeners.erase(it);
    }
}

} // namespace usbsim
