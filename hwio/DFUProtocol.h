#pragma once
// Wire-level definitions of USB DFU 1.1 as the host side of this library
// speaks it: the GETSTATUS answer, the download block the host holds, the
// states and status codes, and the class and vendor request codes.
#include <cstdint>

namespace QX::HWIO {

namespace DFU {

// The six bytes of a DFU_GETSTATUS answer, byte for byte as on the wire.
// writeImage also reports its own failures through bStatus (errTARGET,
// errWRITE, errUNKNOWN).
struct GetStatus {
    std::uint8_t bStatus = 0;
    std::uint8_t bwPollTimeout[3] = {0, 0, 0};   // milliseconds, 24-bit little-endian
    std::uint8_t bState = 0;
    std::uint8_t iString = 0;                     // carried, never read

    std::uint32_t pollTimeout() const
    {
        return static_cast<std::uint32_t>(bwPollTimeout[0]) |
               (static_cast<std::uint32_t>(bwPollTimeout[1]) << 8) |
               (static_cast<std::uint32_t>(bwPollTimeout[2]) << 16);
    }
    void setPollTimeout(std::uint32_t ms)
    {
        bwPollTimeout[0] = static_cast<std::uint8_t>(ms);
        bwPollTimeout[1] = static_cast<std::uint8_t>(ms >> 8);
        bwPollTimeout[2] = static_cast<std::uint8_t>(ms >> 16);
    }
};
static_assert(sizeof(GetStatus) == 6, "GetStatus is read straight off the wire");

// DFU states.
enum eState : std::uint8_t {
    appIDLE = 0,
    appDETACH = 1,
    dfuIDLE = 2,
    dfuDNLOAD_SYNC = 3,
    dfuDNBUSY = 4,
    dfuDNLOAD_IDLE = 5,
    dfuMANIFEST_SYNC = 6,
    dfuMANIFEST = 7,
    dfuMANIFEST_WAIT_RESET = 8,
    dfuUPLOAD_IDLE = 9,
    dfuERROR = 10,
};

// The DFU status codes that the host writes into a result record itself.
enum eStatusCode : std::uint8_t {
    OK = 0x00,
    errTARGET = 0x01,
    errWRITE = 0x03,
    errUNKNOWN = 0x0E,
};

// bmAttributes of the DFU functional descriptor.
constexpr std::uint8_t attrManifestationTolerant = 0x04;
constexpr std::uint8_t attrWillDetach = 0x08;

// Request codes on the default pipe. The two vendor resets travel with the
// class-and-interface request type of the DFU requests.
constexpr std::uint8_t requestTypeOut = 0x21;   // host to device, class, interface
constexpr std::uint8_t requestTypeIn = 0xA1;    // device to host, class, interface
constexpr std::uint8_t DFU_DETACH = 0x00;
constexpr std::uint8_t DFU_DNLOAD = 0x01;
constexpr std::uint8_t DFU_GETSTATUS = 0x03;
constexpr std::uint8_t DFU_GETSTATE = 0x05;
constexpr std::uint8_t DFU_ABORT = 0x06;
constexpr std::uint8_t XMOS_DFU_RESETINTODFU = 0xF2;
constexpr std::uint8_t XMOS_DFU_RESETFROMDFU = 0xF3;

// Every DFU and vendor request is sent with this time-out.
constexpr unsigned requestTimeoutMs = 5000;

} // namespace DFU

namespace DFUClient {

// One download block as the host holds it; the first wLength bytes of data
// go out as the data stage of DFU_DNLOAD, wBlockNum as its wValue.
struct Payload {
    static constexpr std::uint16_t capacity = 8192;

    std::uint16_t wBlockNum = 0;
    std::uint16_t wLength = 0;
    std::uint8_t data[capacity];
};

} // namespace DFUClient

} // namespace QX::HWIO
