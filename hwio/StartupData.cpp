// The device library's start-up data, second part: the colour database and
// the controller identifier text.
//
// Build order before main: these objects carry the priority
// QX::StartupOrder::DeviceLibraryGroupB (see support/gp/StartupOrder.h), after
// the cropper, channel statics and HID cache of StartupData_mac.cpp and before
// the support library's objects; within this unit in the order of their
// definitions. The palettes are constant data that exist from load time and
// need neither building nor destruction.
#include "hwio/StartupData.h"

#include "support/gp/StartupOrder.h"

#include <utility>

namespace QX::HWIO {

namespace {
ColorNameMap makeColorNames()
{
    static const std::pair<eColorName, const char*> kNames[] = {
        {eRed, "Red"},         {eOrange, "Orange"},   {eLightOrange, "Light Orange"},
        {eWarmYellow, "Warm Yellow"}, {eYellow, "Yellow"}, {eLime, "Lime"},
        {eGreen, "Green"},     {eMint, "Mint"},       {eCyan, "Cyan"},
        {eTurquoise, "Turquoise"}, {eBlue, "Blue"},   {ePlum, "Plum"},
        {eViolet, "Violet"},   {ePurple, "Purple"},   {eMagenta, "Magenta"},
        {eFuchsia, "Fuchsia"}, {eBlack, "Black"},     {eGrey, "Grey"},
        {eWhite, "White"},
    };
    ColorNameMap names;
    for (const auto& [color, name] : kNames)
        names.insert(ColorNameMap::value_type(color, name));
    return names;
}
} // namespace

ColorNameMap s_mapColorNames __attribute__((init_priority(QX::StartupOrder::DeviceLibraryGroupB))) = makeColorNames();

// Medium, dim and bright strength of each colour, per device kind. Medium
// components stay at or below 0x7F and dim ones at or below 0x2C; black is
// black in every strength and white is always full white when bright.
// Palettes 1 to 3 share palette 0's bright values; 4 to 7 lift them.
const std::array<ColorDB::Palette, ColorDB::kPaletteCount> ColorDB::s_arrDeviceToColors = {
    // Palette 0
    Palette{{
        {0xFF7F0000, 0xFF190000, 0xFFFF0000},  // Red
        {0xFF7F1E05, 0xFF190601, 0xFFFF6E41},  // Orange
        {0xFF7F3200, 0xFF190A00, 0xFFFF9A12},  // Light Orange
        {0xFF7F5A00, 0xFF191200, 0xFFFFD700},  // Warm Yellow
        {0xFF7F7F00, 0xFF191900, 0xFFFFFF00},  // Yellow
        {0xFF407F00, 0xFF0D1900, 0xFFACFF2F},  // Lime
        {0xFF007F00, 0xFF001900, 0xFF00FF00},  // Green
        {0xFF007F28, 0xFF001908, 0xFF00FFAC},  // Mint
        {0xFF007F7F, 0xFF001919, 0xFF00FFFF},  // Cyan
        {0xFF00287F, 0xFF000819, 0xFF00CAFF},  // Turquoise
        {0xFF00007F, 0xFF000019, 0xFF0030FF},  // Blue
        {0xFF0F007F, 0xFF030019, 0xFF4232D2},  // Plum
        {0xFF28007F, 0xFF080019, 0xFF7430D3},  // Violet
        {0xFF40007F, 0xFF0D0019, 0xFFD232F5},  // Purple
        {0xFF7F007F, 0xFF190019, 0xFFFF00FF},  // Magenta
        {0xFF7F0028, 0xFF190008, 0xFFFF0088},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF404040, 0xFF0D0D0D, 0xFF5A5A5A},  // Grey
        {0xFF7F7F7F, 0xFF191919, 0xFFFFFFFF},  // White
    }},
    // Palette 1
    Palette{{
        {0xFF7F0000, 0xFF0C0000, 0xFFFF0000},  // Red
        {0xFF7F1E05, 0xFF0C0300, 0xFFFF6E41},  // Orange
        {0xFF7F3200, 0xFF0C0500, 0xFFFF9A12},  // Light Orange
        {0xFF7F5A00, 0xFF0C0900, 0xFFFFD700},  // Warm Yellow
        {0xFF7F7F00, 0xFF0C0C00, 0xFFFFFF00},  // Yellow
        {0xFF407F00, 0xFF060C00, 0xFFACFF2F},  // Lime
        {0xFF007F00, 0xFF000C00, 0xFF00FF00},  // Green
        {0xFF007F28, 0xFF000C04, 0xFF00FFAC},  // Mint
        {0xFF007F7F, 0xFF000C0C, 0xFF00FFFF},  // Cyan
        {0xFF00287F, 0xFF00040C, 0xFF00CAFF},  // Turquoise
        {0xFF00007F, 0xFF00000C, 0xFF0030FF},  // Blue
        {0xFF0F007F, 0xFF01000C, 0xFF4232D2},  // Plum
        {0xFF28007F, 0xFF04000C, 0xFF7430D3},  // Violet
        {0xFF40007F, 0xFF06000C, 0xFFD232F5},  // Purple
        {0xFF7F007F, 0xFF0C000C, 0xFFFF00FF},  // Magenta
        {0xFF7F0028, 0xFF0C0004, 0xFFFF0088},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF404040, 0xFF060606, 0xFF5A5A5A},  // Grey
        {0xFF7F7F7F, 0xFF0C0C0C, 0xFFFFFFFF},  // White
    }},
    // Palette 2
    Palette{{
        {0xFF6C0000, 0xFF110000, 0xFFFF0000},  // Red
        {0xFF6C1A04, 0xFF110401, 0xFFFF6E41},  // Orange
        {0xFF6C2B00, 0xFF110700, 0xFFFF9A12},  // Light Orange
        {0xFF6C4D00, 0xFF110C00, 0xFFFFD700},  // Warm Yellow
        {0xFF6C6C00, 0xFF111100, 0xFFFFFF00},  // Yellow
        {0xFF366C00, 0xFF091100, 0xFFACFF2F},  // Lime
        {0xFF006C00, 0xFF001100, 0xFF00FF00},  // Green
        {0xFF006C22, 0xFF001105, 0xFF00FFAC},  // Mint
        {0xFF006C6C, 0xFF001111, 0xFF00FFFF},  // Cyan
        {0xFF00226C, 0xFF000511, 0xFF00CAFF},  // Turquoise
        {0xFF00006C, 0xFF000011, 0xFF0030FF},  // Blue
        {0xFF0D006C, 0xFF020011, 0xFF4232D2},  // Plum
        {0xFF22006C, 0xFF050011, 0xFF7430D3},  // Violet
        {0xFF36006C, 0xFF090011, 0xFFD232F5},  // Purple
        {0xFF6C006C, 0xFF110011, 0xFFFF00FF},  // Magenta
        {0xFF6C0022, 0xFF110005, 0xFFFF0088},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF363636, 0xFF090909, 0xFF5A5A5A},  // Grey
        {0xFF6C6C6C, 0xFF111111, 0xFFFFFFFF},  // White
    }},
    // Palette 3
    Palette{{
        {0xFF590000, 0xFF1F0000, 0xFFFF0000},  // Red
        {0xFF591504, 0xFF1F0701, 0xFFFF6E41},  // Orange
        {0xFF592300, 0xFF1F0C00, 0xFFFF9A12},  // Light Orange
        {0xFF593F00, 0xFF1F1600, 0xFFFFD700},  // Warm Yellow
        {0xFF595900, 0xFF1F1F00, 0xFFFFFF00},  // Yellow
        {0xFF2D5900, 0xFF101F00, 0xFFACFF2F},  // Lime
        {0xFF005900, 0xFF001F00, 0xFF00FF00},  // Green
        {0xFF00591C, 0xFF001F0A, 0xFF00FFAC},  // Mint
        {0xFF005959, 0xFF001F1F, 0xFF00FFFF},  // Cyan
        {0xFF001C59, 0xFF000A1F, 0xFF00CAFF},  // Turquoise
        {0xFF000059, 0xFF00001F, 0xFF0030FF},  // Blue
        {0xFF0B0059, 0xFF04001F, 0xFF4232D2},  // Plum
        {0xFF1C0059, 0xFF0A001F, 0xFF7430D3},  // Violet
        {0xFF2D0059, 0xFF10001F, 0xFFD232F5},  // Purple
        {0xFF590059, 0xFF1F001F, 0xFFFF00FF},  // Magenta
        {0xFF59001C, 0xFF1F000A, 0xFFFF0088},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF2D2D2D, 0xFF101010, 0xFF5A5A5A},  // Grey
        {0xFF595959, 0xFF1F1F1F, 0xFFFFFFFF},  // White
    }},
    // Palette 4
    Palette{{
        {0xFF7F0000, 0xFF200000, 0xFFFF130F},  // Red
        {0xFF7F1E05, 0xFF200801, 0xFFFF794C},  // Orange
        {0xFF7F3200, 0xFF200D00, 0xFFFFA220},  // Light Orange
        {0xFF7F5A00, 0xFF201700, 0xFFFFDA0F},  // Warm Yellow
        {0xFF7F7F00, 0xFF202000, 0xFFFFFF0F},  // Yellow
        {0xFF407F00, 0xFF102000, 0xFFACFF3B},  // Lime
        {0xFF007F00, 0xFF002000, 0xFF00FF0F},  // Green
        {0xFF007F28, 0xFF00200A, 0xFF00FFB1},  // Mint
        {0xFF007F7F, 0xFF002020, 0xFF00FFFF},  // Cyan
        {0xFF00287F, 0xFF000A20, 0xFF00CEFF},  // Turquoise
        {0xFF00007F, 0xFF000020, 0xFF003FFF},  // Blue
        {0xFF0F007F, 0xFF040020, 0xFF4241D5},  // Plum
        {0xFF28007F, 0xFF0A0020, 0xFF743FD6},  // Violet
        {0xFF40007F, 0xFF100020, 0xFFD241F6},  // Purple
        {0xFF7F007F, 0xFF200020, 0xFFFF13FF},  // Magenta
        {0xFF7F0028, 0xFF20000A, 0xFFFF138F},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF404040, 0xFF101010, 0xFF5A6664},  // Grey
        {0xFF7F7F7F, 0xFF202020, 0xFFFFFFFF},  // White
    }},
    // Palette 5
    Palette{{
        {0xFF720000, 0xFF160000, 0xFFFF0818},  // Red
        {0xFF721B05, 0xFF160501, 0xFFFF7353},  // Orange
        {0xFF722D00, 0xFF160900, 0xFFFF9D28},  // Light Orange
        {0xFF725100, 0xFF160F00, 0xFFFFD818},  // Warm Yellow
        {0xFF727200, 0xFF161600, 0xFFFFFF18},  // Yellow
        {0xFF3A7200, 0xFF0B1600, 0xFFB1FF43},  // Lime
        {0xFF007200, 0xFF001600, 0xFF10FF18},  // Green
        {0xFF007224, 0xFF001607, 0xFF10FFB4},  // Mint
        {0xFF007272, 0xFF001616, 0xFF10FFFF},  // Cyan
        {0xFF002472, 0xFF000716, 0xFF10CCFF},  // Turquoise
        {0xFF000072, 0xFF000016, 0xFF1036FF},  // Blue
        {0xFF0E0072, 0xFF030016, 0xFF4E38D6},  // Plum
        {0xFF240072, 0xFF070016, 0xFF7D36D7},  // Violet
        {0xFF3A0072, 0xFF0B0016, 0xFFD538F6},  // Purple
        {0xFF720072, 0xFF160016, 0xFFFF08FF},  // Magenta
        {0xFF720024, 0xFF160007, 0xFFFF0893},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF3A3A3A, 0xFF0B0B0B, 0xFF645F6A},  // Grey
        {0xFF727272, 0xFF161616, 0xFFFFFFFF},  // White
    }},
    // Palette 6
    Palette{{
        {0xFF7F0000, 0xFF1C0000, 0xFFFF1020},  // Red
        {0xFF7F1E05, 0xFF1C0701, 0xFFFF7759},  // Orange
        {0xFF7F3200, 0xFF1C0B00, 0xFFFFA030},  // Light Orange
        {0xFF7F5A00, 0xFF1C1400, 0xFFFFDA20},  // Warm Yellow
        {0xFF7F7F00, 0xFF1C1C00, 0xFFFFFF20},  // Yellow
        {0xFF407F00, 0xFF0E1C00, 0xFFAFFF49},  // Lime
        {0xFF007F00, 0xFF001C00, 0xFF08FF20},  // Green
        {0xFF007F28, 0xFF001C09, 0xFF08FFB6},  // Mint
        {0xFF007F7F, 0xFF001C1C, 0xFF08FFFF},  // Cyan
        {0xFF00287F, 0xFF00091C, 0xFF08CDFF},  // Turquoise
        {0xFF00007F, 0xFF00001C, 0xFF083DFF},  // Blue
        {0xFF0F007F, 0xFF03001C, 0xFF483FD8},  // Plum
        {0xFF28007F, 0xFF09001C, 0xFF783DD9},  // Violet
        {0xFF40007F, 0xFF0E001C, 0xFFD33FF6},  // Purple
        {0xFF7F007F, 0xFF1C001C, 0xFFFF10FF},  // Magenta
        {0xFF7F0028, 0xFF1C0009, 0xFFFF1097},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF404040, 0xFF0E0E0E, 0xFF5F646F},  // Grey
        {0xFF6B7F30, 0xFF1C1C1C, 0xFFFFFFFF},  // White
    }},
    // Palette 7
    Palette{{
        {0xFF7F0000, 0xFF1C0000, 0xFFFF1020},  // Red
        {0xFF7F1E05, 0xFF1C0701, 0xFFFF7759},  // Orange
        {0xFF7F3200, 0xFF1C0B00, 0xFFFFA030},  // Light Orange
        {0xFF7F5A00, 0xFF1C1400, 0xFFFFDA20},  // Warm Yellow
        {0xFF7F7F00, 0xFF1C1C00, 0xFFFFFF20},  // Yellow
        {0xFF407F00, 0xFF0E1C00, 0xFFAFFF49},  // Lime
        {0xFF007F00, 0xFF001C00, 0xFF08FF20},  // Green
        {0xFF007F28, 0xFF001C09, 0xFF08FFB6},  // Mint
        {0xFF007F7F, 0xFF001C1C, 0xFF08FFFF},  // Cyan
        {0xFF00287F, 0xFF00091C, 0xFF08CDFF},  // Turquoise
        {0xFF00007F, 0xFF00001C, 0xFF083DFF},  // Blue
        {0xFF0F007F, 0xFF03001C, 0xFF483FD8},  // Plum
        {0xFF28007F, 0xFF09001C, 0xFF783DD9},  // Violet
        {0xFF40007F, 0xFF0E001C, 0xFFD33FF6},  // Purple
        {0xFF7F007F, 0xFF1C001C, 0xFFFF10FF},  // Magenta
        {0xFF7F0028, 0xFF1C0009, 0xFFFF1097},  // Fuchsia
        {0xFF000000, 0xFF000000, 0xFF000000},  // Black
        {0xFF404040, 0xFF0E0E0E, 0xFF5F646F},  // Grey
        {0xFF7C7F22, 0xFF1C1C1C, 0xFFFFFFFF},  // White
    }},
};

std::string Controller::controllerIDDontCare __attribute__((init_priority(QX::StartupOrder::DeviceLibraryGroupB))){"Don't care"};

} // namespace QX::HWIO
