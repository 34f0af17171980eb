#pragma once
// The device library's process-wide data that is built before main besides
// the device table and the trace settings: the statics of the inter-process
// channel, the HID information cache (declared in hwio/HIDDeviceCache.h), the
// colour database and the controller identifier text. Apart from the HID
// cache nothing reads them between start-up and exit.
#include "hwio/HIDDeviceCache.h"

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// The platform's message-port handle; the port map below is keyed by it.
typedef struct qx_CFMessagePort* CFMessagePortRef;

namespace QX::HWIO {

class IPCConnection {
public:
    // Name of the port that a connection talks to unless told otherwise.
    static std::string s_strDefaultConnectionPort;
};

class IPCPort {
public:
    class OSImpl;
};

class IPCPort::OSImpl {
public:
    // Which platform part serves which message port, for the port callbacks.
    static std::map<CFMessagePortRef, OSImpl*> s_mapPort2Impl;
    static std::mutex s_mutMap;
};

enum eColorName : std::uint32_t {
    eRed = 0,
    eOrange,
    eLightOrange,
    eWarmYellow,
    eYellow,
    eLime,
    eGreen,
    eMint,
    eCyan,
    eTurquoise,
    eBlue,
    ePlum,
    eViolet,
    ePurple,
    eMagenta,
    eFuchsia,
    eBlack,
    eGrey,
    eWhite,
    eColorCount
};

// Colour and English name, each side unique and ordered.
using ColorNameMap = boost::bimap<boost::bimaps::set_of<eColorName>, boost::bimaps::set_of<std::string>>;
extern ColorNameMap s_mapColorNames;

class ColorDB {
public:
    // One colour in three strengths, each 0xAARRGGBB.
    struct Color {
        std::uint32_t medium;
        std::uint32_t dim;
        std::uint32_t bright;
    };
    static constexpr std::size_t kPaletteCount = 8;
    using Palette = std::array<Color, eColorCount>;

    // One palette per device kind, colours in eColorName order.
    static const std::array<Palette, kPaletteCount> s_arrDeviceToColors;
};

class Controller {
public:
    // The controller identifier that matches any controller.
    static std::string controllerIDDontCare;
};

} // namespace QX::HWIO
