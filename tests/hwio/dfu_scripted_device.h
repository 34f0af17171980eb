#pragma once
// A small DFU device for the DFU tests and fuzz targets: it answers the
// standard descriptor requests from its settings, keeps a log of every
// request it saw (with the clock time), reassembles what DFU_DNLOAD sends,
// and answers DFU_GETSTATUS and DFU_GETSTATE from scripts, falling back to a
// plain well-behaved device when a script runs dry. A hook can take over any
// request. Header-only, so that it reaches only the tests that include it.
#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/virtual_device.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dfutest {

using Bytes = std::vector<std::uint8_t>;

// ---- Descriptor builders ----------------------------------------------------

inline Bytes interfaceDescriptor(std::uint8_t number, std::uint8_t alternate, std::uint8_t protocol,
                                 std::uint8_t cls = 0xFE, std::uint8_t subclass = 0x01,
                                 std::uint8_t length = 9)
{
    Bytes d{length, 0x04, number, alternate, 0, cls, subclass, protocol, 0};
    d.resize(length, 0);
    return d;
}

inline Bytes functionalDescriptor(std::uint8_t attributes, std::uint16_t detachTimeOut,
                                  std::uint16_t transferSize, std::uint8_t length = 9)
{
    Bytes d{length,
            0x21,
            attributes,
            static_cast<std::uint8_t>(detachTimeOut),
            static_cast<std::uint8_t>(detachTimeOut >> 8),
            static_cast<std::uint8_t>(transferSize),
            static_cast<std::uint8_t>(transferSize >> 8),
            0x10,
            0x01};
    d.resize(length, 0);
    return d;
}

// A configuration descriptor followed by the given descriptors, with its
// wTotalLength covering them all.
inline Bytes configuration(std::initializer_list<Bytes> parts)
{
    Bytes c{9, 0x02, 0, 0, 1, 1, 0, 0x80, 50};
    for (const auto& p : parts)
        c.insert(c.end(), p.begin(), p.end());
    c[2] = static_cast<std::uint8_t>(c.size());
    c[3] = static_cast<std::uint8_t>(c.size() >> 8);
    return c;
}

// The usual single DFU interface: protocol 2 (DFU mode) or 1 (run-time).
inline Bytes dfuConfiguration(std::uint8_t protocol, std::uint8_t attributes, std::uint16_t detachTimeOut,
                              std::uint16_t transferSize, std::uint8_t interfaceNumber = 0)
{
    return configuration({interfaceDescriptor(interfaceNumber, 0, protocol),
                          functionalDescriptor(attributes, detachTimeOut, transferSize)});
}

inline Bytes statusAnswer(std::uint8_t bStatus, std::uint32_t pollTimeout, std::uint8_t bState)
{
    return Bytes{bStatus,
                 static_cast<std::uint8_t>(pollTimeout),
                 static_cast<std::uint8_t>(pollTimeout >> 8),
                 static_cast<std::uint8_t>(pollTimeout >> 16),
                 bState,
                 0};
}

// A pseudo-random image of the given size.
inline Bytes testImage(std::size_t size, std::uint32_t seed = 0x4D523747)
{
    Bytes image(size);
    std::uint32_t x = seed;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return image;
}

// ---- The device -------------------------------------------------------------

struct Seen {
    usbsim::Setup setup;
    Bytes dataOut;
    std::uint32_t timeoutMs = 0;
    std::chrono::milliseconds at{0};
};

class ScriptedDFUDevice : public usbsim::VirtualDevice {
public:
    // Answer to one request, or nothing to let the device answer it itself.
    struct Answer {
        std::int32_t result = usbsim::ioreturn::success;
        Bytes data;   // device-to-host: what arrives (may be shorter than wLength)
    };
    using Hook = std::function<std::optional<Answer>(const Seen&)>;

    std::uint16_t vid = 0xF1A7;
    std::uint16_t pid = 0x1542;
    std::uint16_t release = 0x0031;
    std::string manufacturer = "Meridan";
    std::string product = "Meridan R7 G2";
    std::string serial = "R7G2-000123";
    Bytes config = dfuConfiguration(2, 0x0B, 1000, 512);

    // GETSTATUS answers in order (raw bytes, so short ones can be scripted);
    // when empty, status OK with no poll time-out and the current state.
    std::deque<Bytes> statusScript;
    // GETSTATE answers in order; when empty, the current state.
    std::deque<std::uint8_t> stateScript;
    // The state after a data block, and after the zero-length block.
    std::uint8_t stateAfterBlock = 5;    // dfuDNLOAD-IDLE
    std::uint8_t stateAfterEnd = 2;      // dfuIDLE
    std::uint8_t state = 2;
    Hook hook;

    std::vector<Seen> log;
    Bytes received;                       // the data blocks, in the order received
    std::vector<std::uint16_t> blockNumbers;

    std::uint16_t vendorId() const override { return vid; }
    std::uint16_t productId() const override { return pid; }
    std::uint16_t releaseNumber() const override { return release; }
    std::vector<std::uint8_t> configurationDescriptor() const override { return config; }

    std::int32_t controlRequest(const usbsim::Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override
    {
        Seen seen{setup, {}, timeoutMs, usbsim::Clock::now()};
        if (!(setup.bmRequestType & 0x80) && data != nullptr)
            seen.dataOut.assign(data, data + setup.wLength);
        log.push_back(seen);

        std::optional<Answer> answer;
        if (hook)
            answer = hook(seen);
        if (!answer)
            answer = answerItself(seen);
        if (answer->result != usbsim::ioreturn::success)
            return answer->result;
        if (setup.bmRequestType & 0x80) {
            const auto n = std::min<std::size_t>(answer->data.size(), setup.wLength);
            if (n != 0)
                std::memcpy(data, answer->data.data(), n);
            lenDone = static_cast<std::uint32_t>(n);
        } else {
            lenDone = setup.wLength;
        }
        return usbsim::ioreturn::success;
    }

    // Requests of the given bRequest with the class-and-interface type.
    std::vector<Seen> dfuRequests(std::uint8_t bRequest) const
    {
        std::vector<Seen> out;
        for (const auto& s : log)
            if ((s.setup.bmRequestType & 0x60) == 0x20 && s.setup.bRequest == bRequest)
                out.push_back(s);
        return out;
    }
    std::vector<Seen> dfuRequests() const
    {
        std::vector<Seen> out;
        for (const auto& s : log)
            if ((s.setup.bmRequestType & 0x60) == 0x20)
                out.push_back(s);
        return out;
    }

private:
    static Bytes utf16Descriptor(const std::string& text)
    {
        Bytes d{static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
        for (char c : text) {
            d.push_back(static_cast<std::uint8_t>(c));
            d.push_back(0);
        }
        return d;
    }

    Answer answerItself(const Seen& seen)
    {
        const auto& s = seen.setup;
        if (s.bmRequestType == 0x80 && s.bRequest == 0x06) {
            const std::uint8_t type = static_cast<std::uint8_t>(s.wValue >> 8);
            const std::uint8_t index = static_cast<std::uint8_t>(s.wValue);
            if (type == 0x01) {
                return Answer{0,
                              {18, 0x01, 0x00, 0x02, 0, 0, 0, 64, static_cast<std::uint8_t>(vid),
                               static_cast<std::uint8_t>(vid >> 8), static_cast<std::uint8_t>(pid),
                               static_cast<std::uint8_t>(pid >> 8), static_cast<std::uint8_t>(release),
                               static_cast<std::uint8_t>(release >> 8), 1, 2, 3, 1}};
            }
            if (type == 0x03) {
                switch (index) {
                case 1:
                    return Answer{0, utf16Descriptor(manufacturer)};
                case 2:
                    return Answer{0, utf16Descriptor(product)};
                case 3:
                    return Answer{0, utf16Descriptor(serial)};
                default:
                    return Answer{0, {4, 0x03, 0x09, 0x04}};
                }
            }
            return Answer{usbsim::ioreturn::pipeStalled, {}};
        }
        if ((s.bmRequestType & 0x60) != 0x20)
            return Answer{usbsim::ioreturn::pipeStalled, {}};
        switch (s.bRequest) {
        case 0x01:   // DFU_DNLOAD
            if (s.wLength == 0) {
                state = stateAfterEnd;
            } else {
                received.insert(received.end(), seen.dataOut.begin(), seen.dataOut.end());
                blockNumbers.push_back(s.wValue);
                state = stateAfterBlock;
            }
            return Answer{};
        case 0x03:   // DFU_GETSTATUS
            if (!statusScript.empty()) {
                Bytes next = std::move(statusScript.front());
                statusScript.pop_front();
                return Answer{0, std::move(next)};
            }
            return Answer{0, statusAnswer(0, 0, state)};
        case 0x05:   // DFU_GETSTATE
            if (!stateScript.empty()) {
                const std::uint8_t next = stateScript.front();
                stateScript.pop_front();
                return Answer{0, {next}};
            }
            return Answer{0, {state}};
        default:     // DETACH, ABORT, the vendor resets: accepted
            return Answer{};
        }
    }
};

} // namespace dfutest
