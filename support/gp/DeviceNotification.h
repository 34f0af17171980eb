#pragma once
// Volume mount and unmount events, passed to registered listeners.
#include <mutex>
#include <string>
#include <vector>

namespace QX::GP {

class DeviceNotificationListener {
public:
    enum eState {
        eMounted = 0,
        eUnmounted = 1,
    };

    virtual ~DeviceNotificationListener() = default;
    // path is the volume's path in UTF-8; it is valid only during the call.
    virtual void onVolumeEvent(eState state, const std::string& path) = 0;
};

class DeviceNotification {
public:
    // Calls every registered listener, in registration order, with the event.
    // Listeners may register or remove listeners, or dispatch again, from
    // within their call on the same thread: the list is read afresh after
    // every call. An exception from a listener ends the dispatch and passes on.
    static void onVolumeChanged(DeviceNotificationListener::eState state, const std::string& path);

    // The registered listeners, not owned. Change it only while holding
    // listenerMutex(); a listener must stay valid until it is removed.
    static std::vector<DeviceNotificationListener*> m_collListeners;
    static std::recursive_mutex& listenerMutex();
};

} // namespace QX::GP
