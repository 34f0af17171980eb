/*
 * Turns the comma-separated key=value text of the QX_SIMULATED_DEVICE environment variable into a
 * SimulatedDeviceConfig and, before main, plugs a device built from it into the bus.
 * parseSimulatedDevice splits and trims items and rejects repeated keys other than fault. It holds
 * back fault items until every other key is read, so they see the final serial number.
 * makeSimulatedDevice creates the device from settings and faults, then adds the request faults.
 * Any bad item stops parsing with a one-line message naming the variable; the startup object
 * prints it and exits.
 */
#include "usbsim/simulated_device_env.h"

#include "usbsim/bus.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace usbsim {
namespace {

// Read by getenv and used as the prefix of every error message, so the user sees which variable to
// correct.
constexpr const char* variable = "QX_SIMULATED_DEVICE";

// Strips only spaces and tabs; a newline or other whitespace stays in the text and makes the item
// fail its check.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// True only when the whole text is a number in range for T: from_chars takes no '+', no whitespace
// and no 0x prefix, and reports overflow. The end check rejects trailing text such as "12a".
template <typename T>
bool parseNumber(std::string_view s, T& out, int base = 10)
{
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && end == s.data() + s.size();
}

// Accepts 0x with 1 to 4 hex digits, or major.minor.patch packed as a major byte and a nibble each
// for minor and patch: "1.2.3" gives (1<<8)|(2<<4)|3 = 0x0123.
bool parseRevision(std::string_view s, std::uint16_t& out)
{
    // "0x" alone is too short for this branch and then fails below for lack of dots.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const auto digits = s.substr(2);
        return digits.size() <= 4 && parseNumber(digits, out, 16);
    }
    const auto dot1 = s.find('.');
    if (dot1 == std::string_view::npos)
        return false;
    const auto dot2 = s.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos)
        return false;
    unsigned major = 0, minor = 0, patch = 0;
    if (!parseNumber(s.substr(0, dot1), major) || !parseNumber(s.substr(dot1 + 1, dot2 - dot1 - 1), minor)
        || !parseNumber(s.substr(dot2 + 1), patch))
        return false;
    // The limits match the field widths of the packing; a minor of 16 would spill into the major
    // byte.
    if (major > 255 || minor > 15 || patch > 15)
        return false;
    out = static_cast<std::uint16_t>((major << 8) | (minor << 4) | patch);
    return true;
}

bool validSerial(std::string_view s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (char c : s) {
        // With signed char, bytes from 0x80 up are negative and fail the first test; with unsigned
        // char they fail the second, so non-ASCII is rejected either way.
        if (c < 0x21 || c > 0x7E)
            return false;
    }
    return true;
}

// Text from the variable as it may be shown in the message. Only printable
// ASCII keeps the message one line of valid text on any terminal: a control
// character would break the line and a byte that is not UTF-8 would spoil
// it, so every other byte appears as \xNN. A value pasted by mistake may be
// huge; past maxEchoedLength bytes it is cut, and "..." says so.
std::string shown(std::string_view text)
{
    std::string out;
    for (char c : text.substr(0, maxEchoedLength)) {
        // Cast first, so bytes from 0x80 up compare above 0x7E and print as two hex digits, not as
        // a sign-extended negative number.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) {
            // Four characters of \xNN plus the zero that snprintf writes.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (text.size() > maxEchoedLength)
        out += "...";
    return out;
}

// For key transfer-size and value abc this gives: QX_SIMULATED_DEVICE: bad value "abc" for key
// "transfer-size": allowed is a decimal number from 0 to 65535.
std::string bad(std::string_view key, std::string_view value, std::string_view allowed)
{
    return std::string(variable) + ": bad value \"" + shown(value) + "\" for key \"" + shown(key)
           + "\": allowed " + std::string(allowed);
}

bool applyFault(std::string_view value, SimulatedDeviceConfig& c)
{
    auto& f = c.faults;
    if (value == "detach-refused") {
        c.requestFaults.push_back(RequestFault::failWith(dfu::detach, ioreturn::pipeStalled, 0, dfu::hostToDevice));
        c.requestFaults.push_back(
            RequestFault::failWith(dfu::resetIntoDfu, ioreturn::pipeStalled, 0, dfu::hostToDevice));
    } else if (value == "never-returns") {
        f.afterDetach.never = true;
    } else if (value == "returns-other-serial") {
        // Uses the serial number as it stands once parsing is done; with serial=AB in any
        // position, the returning device reports AB-X.
        f.afterDetach.serialNumber = c.settings.serialNumber + "-X";
    } else if (value == "returns-without-dfu") {
        f.afterDetach.withoutDfuInterface = true;
    } else if (value == "stays-busy") {
        f.staysBusy = true;
    } else if (value == "manifestation-never-returns") {
        f.afterManifestation.never = true;
    } else if (value.starts_with("block-fails:") || value.starts_with("vanishes-at-block:")) {
        // Each prefix ends at its only colon, so N is all text after it; an empty N or one above
        // 65535 fails to parse.
        const auto colon = value.find(':');
        std::uint16_t block = 0;
        if (!parseNumber(value.substr(colon + 1), block))
            return false;
        // N+1 is computed as unsigned, so N=65535 gives 65536 and does not wrap to 0.
        if (value.starts_with("block-fails:"))
            c.requestFaults.push_back(RequestFault::failWith(dfu::dnload, ioreturn::pipeStalled,
                                                             unsigned(block) + 1, dfu::hostToDevice));
        else
            f.vanishAfterBlock = block;
    } else {
        return false;
    }
    return true;
}

} // namespace

SimulatedDeviceParse parseSimulatedDevice(std::string_view text)
{
    SimulatedDeviceConfig c;
    // The leave delay is always 50 ms here; no key changes it.
    c.settings.leaveDelay = std::chrono::milliseconds(50);
    // Holds each key once given; fault is never inserted, so only it may repeat.
    std::set<std::string, std::less<>> seen;
    std::vector<std::string_view> faults;

    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto item = trim(text.substr(0, comma));
        // Without a comma this item is the last and the loop ends; a trailing comma or ",," gives
        // an empty item, which is skipped.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        const auto key = trim(item.substr(0, eq));
        // An item such as "serial" with no '=' fails here; the key is trimmed first only for later
        // use.
        if (eq == std::string_view::npos)
            return {std::nullopt, std::string(variable) + ": \"" + shown(item)
                                      + "\" is no key=value pair: allowed keys are revision, serial, "
                                        "manifestation, detach, transfer-size, fault"};
        const auto value = trim(item.substr(eq + 1));
        // An empty key, as in "=5", passes here the first time and then fails as an unknown key.
        if (key != "fault" && !seen.insert(std::string(key)).second)
            return {std::nullopt, std::string(variable) + ": key \"" + shown(key)
                                      + "\" given twice: allowed once, only fault may repeat"};

        if (key == "revision") {
            if (!parseRevision(value, c.settings.revision))
                return {std::nullopt, bad(key, value, "are a.b.c (0-255.0-15.0-15, such as 0.3.1) or 0x0000 to 0xFFFF")};
        } else if (key == "serial") {
            if (!validSerial(value))
                return {std::nullopt, bad(key, value, "are 1 to 64 printable ASCII characters without spaces or commas")};
            c.settings.serialNumber = std::string(value);
        } else if (key == "manifestation") {
            if (value == "tolerant")
                c.settings.attributes |= dfu::manifestationTolerant;
            else if (value == "reset")
                c.settings.attributes &= static_cast<std::uint8_t>(~dfu::manifestationTolerant);
            else
                return {std::nullopt, bad(key, value, "are tolerant or reset")};
        } else if (key == "detach") {
            if (value == "will-detach")
                c.settings.attributes |= dfu::willDetach;
            else if (value == "vendor-reset")
                c.settings.attributes &= static_cast<std::uint8_t>(~dfu::willDetach);
            else
                return {std::nullopt, bad(key, value, "are will-detach or vendor-reset")};
        } else if (key == "transfer-size") {
            // Decimal only, the whole text, and within the range of transferSize's type.
            if (!parseNumber(value, c.settings.transferSize))
                return {std::nullopt, bad(key, value, "is a decimal number from 0 to 65535")};
        } else if (key == "fault") {
            faults.push_back(value);   // after the serial number is known
        } else {
            return {std::nullopt, std::string(variable) + ": unknown key \"" + shown(key)
                                      + "\": allowed keys are revision, serial, manifestation, detach, "
                                        "transfer-size, fault"};
        }
    }
    // Faults are applied in the order given; the first one that fails is reported and the whole
    // config is dropped.
    for (const auto value : faults) {
        if (!applyFault(value, c))
            return {std::nullopt,
                    bad("fault", value,
                        "are detach-refused, never-returns, returns-other-serial, returns-without-dfu, "
                        "stays-busy, manifestation-never-returns, block-fails:N, vanishes-at-block:N "
                        "(N from 0 to 65535)")};
    }
    return {std::move(c), {}};
}

std::shared_ptr<MeridanR7G2> makeSimulatedDevice(const SimulatedDeviceConfig& config)
{
    auto device = MeridanR7G2::create(config.settings, config.faults);
    // Added after creation in list order, so detach-refused's two faults precede any block-fails
    // given after it.
    for (const auto& fault : config.requestFaults)
        device->addFault(fault);
    return device;
}

namespace {

// Reads the variable before main, after the clock and the bus exist (both
// are function-local statics, built on first use). Priority 250 lies in the
// platform stand-in's range (200-299), so this runs before every static of
// the system's own code, which may look at the bus while it starts.
struct EnvironmentDevice {
    std::shared_ptr<MeridanR7G2> device;

    EnvironmentDevice()
    {
        const char* text = std::getenv(variable);
        // An unset or empty variable leaves device null and plugs nothing.
        if (!text || !*text)
            return;
        auto parsed = parseSimulatedDevice(text);
        if (!parsed.config) {
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
            // Exits with status 2 before main, so nothing runs with a partly applied
            // configuration.
            std::exit(2);
        }
        device = makeSimulatedDevice(*parsed.config);
        // The device is kept here as well as handed to the bus, so environmentDevice can return
        // it.
        Bus::instance().plug(device);
    }
};

__attribute__((init_priority(250))) EnvironmentDevice s_environmentDevice;

} // namespace

std::shared_ptr<MeridanR7G2> environmentDevice()
{
    // Null when the variable was unset or empty.
    return s_environmentDevice.device;
}

} // namespace usbsim
