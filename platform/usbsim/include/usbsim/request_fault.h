#pragma once
// Scripted misbehaviour of a virtual device on the default pipe. A fault
// matches requests by bRequest (and, optionally, bmRequestType, since the
// same code means different requests in different types: 0x06 is both
// GET_DESCRIPTOR and DFU_ABORT) and fires on every match or on the Nth match
// counted from the moment the fault was added.
#include "usbsim/virtual_device.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace usbsim {

struct RequestFault {
    enum class Kind {
        Status,        // the request fails with `status`; the device ignores it unless `applied`
        ShortAnswer,   // the request takes effect; only `shortLength` bytes of its answer arrive
        Answer,        // the request takes effect; `answer` is sent in place of the device's own reply
    };

    std::uint8_t bRequest = 0;
    std::optional<std::uint8_t> bmRequestType;   // unset: any type
    unsigned occurrence = 0;                     // 0: every match; N: only the Nth match
    Kind kind = Kind::Status;
    std::int32_t status = ioreturn::pipeStalled;
    bool applied = false;                        // Status: whether the device still acts on it
    std::uint32_t shortLength = 0;
    std::vector<std::uint8_t> answer;

    static RequestFault failWith(std::uint8_t bRequest, std::int32_t status, unsigned occurrence = 0,
                                 std::optional<std::uint8_t> bmRequestType = std::nullopt);
    static RequestFault shortAnswer(std::uint8_t bRequest, std::uint32_t length, unsigned occurrence = 0,
                                    std::optional<std::uint8_t> bmRequestType = std::nullopt);
    static RequestFault answerWith(std::uint8_t bRequest, std::vector<std::uint8_t> bytes,
                                   unsigned occurrence = 0,
                                   std::optional<std::uint8_t> bmRequestType = std::nullopt);
};

// The armed faults of one device, with their match counts. Thread-safe.
class FaultTable {
public:
    void add(RequestFault fault);
    void clear();
    // Counts the request against every armed fault and returns the first one
    // that fires for it.
    std::optional<RequestFault> match(const Setup& setup);

private:
    struct Armed {
        RequestFault fault;
        unsigned seen = 0;
    };
    std::mutex mutex_;
    std::vector<Armed> armed_;
};

// Serves one request through a device's handler with the fault that fired
// (if any) applied. A device-to-host answer is built aside and only the bytes
// the answer carries reach the host's buffer, so that a host reading past a
// short answer finds its own bytes, not the device's. lenDone is set on
// success only.
using RequestHandler = std::function<std::int32_t(std::uint8_t* data, std::uint32_t& len)>;
std::int32_t serveRequest(const std::optional<RequestFault>& fault, const Setup& setup, std::uint8_t* data,
                          std::uint32_t& lenDone, const RequestHandler& handler);

} // namespace usbsim
