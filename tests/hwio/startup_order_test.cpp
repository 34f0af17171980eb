// The order in which the libraries build their objects before main and
// destroy them after it. Checkpoints with priorities between the steps look
// at what exists at that moment; those that run at exit end the process with
// a failure when the order is broken there.
#include "hwio/HIDDeviceCache.h"
#include "hwio/StartupData.h"
#include "hwio/USBDeviceDB.h"
#include "support/gp/QXDeviceNotificationListener.h"
#include "support/symbol/symbol_testing.h"

#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using QX::GP::QXDeviceNotificationListener::theClass;

// Ends the process at once with status 1, so a broken order found by a checkpoint destructor makes
// the run fail even though every test has already passed. stderr is flushed first because
// std::_Exit runs no atexit handlers or static destructors and need not flush stdio buffers.
[[noreturn]] void failAtExit(const char* what)
{
    std::fprintf(stderr, "start-up order broken at exit: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

// Between the device table (1200-1299) and the device library's other data.
struct AfterDeviceTable {
    // With init_priority 1305 this runs after every object of a lower priority has been built. It
    // records how many rows the device table has at that moment and whether the observer class
    // exists yet. The tests read these captured values later, when main runs.
    AfterDeviceTable()
    {
        deviceRows = QX::HWIO::USBDeviceDB::devices.size();
        observerClassYet = theClass != nil;
    }
    // Static objects are destroyed in reverse priority order, so this runs after every object
    // above 1305 has been destroyed and before any object below it.
    ~AfterDeviceTable()
    {
        // Group A is gone by now; the device table is still there.
        if (QX::HWIO::USBDeviceDB::devices.size() != 68)
            failAtExit("the device table went before the device library's other data");
    }
    std::size_t deviceRows = 0;
    bool observerClassYet = true;
};
AfterDeviceTable s_afterDeviceTable __attribute__((init_priority(1305)));

// Between the device library's data (1300-1399) and the support library.
struct AfterDeviceLibrary {
    // At 1399 the device library's data should be complete while nothing of the support library
    // exists yet. The two strings are copied, so the tests see their values as they were at this
    // point.
    AfterDeviceLibrary()
    {
        colourNames = QX::HWIO::s_mapColorNames.size();
        dontCare = QX::HWIO::Controller::controllerIDDontCare;
        defaultPort = QX::HWIO::IPCConnection::s_strDefaultConnectionPort;
        // The HID device map is read under its own mutex, which therefore has to be built already.
        // An empty map means no device was cached before main.
        std::lock_guard<std::mutex> lock(QX::HWIO::s_csHIDDeviceInfos);
        hidCacheEmpty = QX::HWIO::s_mapHIDDeviceInfos.empty();
        observerClassYet = theClass != nil;
    }
    // Runs after every destructor from 1400 to 1499. The class has to be gone both from theClass
    // and from the runtime's lookup by name, so that one check cannot hide a failure of the other.
    ~AfterDeviceLibrary()
    {
        // Everything of the support library is gone, the observer class last;
        // the device library's data is still there.
        if (theClass != nil || objc_getClass("ComQuorvexCocoaDeviceNotificationListener") != nil)
            failAtExit("the observer class outlived the support library");
        // The constructor saw 19 names and the "Don't care" text as well, so any difference here
        // means the device library's data was torn down before this point.
        if (QX::HWIO::s_mapColorNames.size() != 19 || QX::HWIO::Controller::controllerIDDontCare != "Don't care")
            failAtExit("the device library's data went before the support library's");
    }
    std::size_t colourNames = 0;
    std::string dontCare;
    std::string defaultPort;
    bool hidCacheEmpty = false;
    bool observerClassYet = true;
};
AfterDeviceLibrary s_afterDeviceLibrary __attribute__((init_priority(1399)));

// After the support library (1400-1499).
struct AfterSupportLibrary {
    AfterSupportLibrary()
    {
        // Snapshot of the symbol table right after the support library's objects are built. This
        // checkpoint has no destructor, so it checks nothing at exit.
        symbols = qx::testing::symbol_table_contents();
        observerClass = theClass;
    }
    std::vector<std::string> symbols;
    Class observerClass = nil;
};
AfterSupportLibrary s_afterSupportLibrary __attribute__((init_priority(1499)));

} // namespace

// Compares against the values captured at 1305, not the current ones: 68 rows were already present
// while the observer class was still nil.
TEST(StartupOrder, TheDeviceTableIsBuiltFirst)
{
    EXPECT_EQ(s_afterDeviceTable.deviceRows, 68u);
    EXPECT_FALSE(s_afterDeviceTable.observerClassYet);
}

TEST(StartupOrder, TheDeviceLibraryDataComesBeforeTheSupportLibrary)
{
    EXPECT_EQ(s_afterDeviceLibrary.colourNames, 19u);
    EXPECT_EQ(s_afterDeviceLibrary.dontCare, "Don't care");
    EXPECT_EQ(s_afterDeviceLibrary.defaultPort, "QXHWMainHandler");
    EXPECT_TRUE(s_afterDeviceLibrary.hidCacheEmpty);
    EXPECT_FALSE(s_afterDeviceLibrary.observerClassYet);
}

// Both lists are sorted before they are compared, so the order in which symbol_table_contents
// returns its entries does not matter.
TEST(StartupOrder, TheSupportLibraryLeavesTwoSymbolsAndTheObserverClass)
{
    std::vector<std::string> symbols = s_afterSupportLibrary.symbols;
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<std::string>{"gp", "gp.resource.tracker"}));
    ASSERT_NE(s_afterSupportLibrary.observerClass, nil);
    // The class saved at 1499 must be the very one the runtime finds by name, not just some
    // non-nil class.
    EXPECT_EQ(objc_getClass("ComQuorvexCocoaDeviceNotificationListener"), s_afterSupportLibrary.observerClass);
    // Still so when main runs.
    symbols = qx::testing::symbol_table_contents();
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<std::string>{"gp", "gp.resource.tracker"}));
}

TEST(StartupOrder, TheColourDatabaseHoldsItsNamesAndPalettes)
{
    using namespace QX::HWIO;
    ASSERT_EQ(s_mapColorNames.size(), 19u);
    EXPECT_EQ(s_mapColorNames.left.at(eRed), "Red");
    EXPECT_EQ(s_mapColorNames.left.at(eLightOrange), "Light Orange");
    EXPECT_EQ(s_mapColorNames.left.at(eWhite), "White");
    EXPECT_EQ(s_mapColorNames.right.at("Warm Yellow"), eWarmYellow);
    EXPECT_EQ(s_mapColorNames.right.at("Fuchsia"), eFuchsia);
    // Name lookup is exact: "Red" has an entry but "red" has none.
    EXPECT_EQ(s_mapColorNames.right.count("red"), 0u);

    // Palette 0 is checked in full against the table below. The other palettes are checked only by
    // the rules in the later loop and by a few sample entries.
    const auto& p0 = ColorDB::s_arrDeviceToColors[0];
    const struct {
        eColorName c;
        std::uint32_t medium, dim, bright;
    } palette0[] = {
        {eRed, 0xFF7F0000, 0xFF190000, 0xFFFF0000},         {eOrange, 0xFF7F1E05, 0xFF190601, 0xFFFF6E41},
        {eLightOrange, 0xFF7F3200, 0xFF190A00, 0xFFFF9A12}, {eWarmYellow, 0xFF7F5A00, 0xFF191200, 0xFFFFD700},
        {eYellow, 0xFF7F7F00, 0xFF191900, 0xFFFFFF00},      {eLime, 0xFF407F00, 0xFF0D1900, 0xFFACFF2F},
        {eGreen, 0xFF007F00, 0xFF001900, 0xFF00FF00},       {eMint, 0xFF007F28, 0xFF001908, 0xFF00FFAC},
        {eCyan, 0xFF007F7F, 0xFF001919, 0xFF00FFFF},        {eTurquoise, 0xFF00287F, 0xFF000819, 0xFF00CAFF},
        {eBlue, 0xFF00007F, 0xFF000019, 0xFF0030FF},        {ePlum, 0xFF0F007F, 0xFF030019, 0xFF4232D2},
        {eViolet, 0xFF28007F, 0xFF080019, 0xFF7430D3},      {ePurple, 0xFF40007F, 0xFF0D0019, 0xFFD232F5},
        {eMagenta, 0xFF7F007F, 0xFF190019, 0xFFFF00FF},     {eFuchsia, 0xFF7F0028, 0xFF190008, 0xFFFF0088},
        {eBlack, 0xFF000000, 0xFF000000, 0xFF000000},       {eGrey, 0xFF404040, 0xFF0D0D0D, 0xFF5A5A5A},
        {eWhite, 0xFF7F7F7F, 0xFF191919, 0xFFFFFFFF},
    };
    // Indexes the palette by the colour enum. Streaming e.c names the failing colour by its
    // number.
    for (const auto& e : palette0) {
        EXPECT_EQ(p0[e.c].medium, e.medium) << e.c;
        EXPECT_EQ(p0[e.c].dim, e.dim) << e.c;
        EXPECT_EQ(p0[e.c].bright, e.bright) << e.c;
    }

    // Every palette: opaque, medium and dim within their bounds, black black,
    // white bright at full white.
    auto within = [](std::uint32_t v, std::uint32_t top) {
        return ((v >> 16) & 0xFF) <= top && ((v >> 8) & 0xFF) <= top && (v & 0xFF) <= top;
    };
    for (std::size_t p = 0; p < ColorDB::kPaletteCount; ++p) {
        const auto& palette = ColorDB::s_arrDeviceToColors[p];
        for (const auto& c : palette) {
            EXPECT_EQ(c.medium >> 24, 0xFFu);
            EXPECT_EQ(c.dim >> 24, 0xFFu);
            EXPECT_EQ(c.bright >> 24, 0xFFu);
            EXPECT_TRUE(within(c.medium, 0x7F)) << p;
            // Dim channels may reach up to 0x2C. Palette 0 stays at 0x19 at most, while palette
            // 4's red dim reaches 0x20.
            EXPECT_TRUE(within(c.dim, 0x2C)) << p;
        }
        EXPECT_EQ(palette[eBlack].medium, 0xFF000000u);
        EXPECT_EQ(palette[eBlack].dim, 0xFF000000u);
        EXPECT_EQ(palette[eBlack].bright, 0xFF000000u);
        EXPECT_EQ(palette[eWhite].bright, 0xFFFFFFFFu);
        // Palettes 1 to 3 share every bright value with palette 0, so they may differ from it only
        // in medium and dim.
        if (p >= 1 && p <= 3) {
            for (std::size_t c = 0; c < eColorCount; ++c)
                EXPECT_EQ(palette[c].bright, p0[c].bright);
        }
    }
    const auto& p1 = ColorDB::s_arrDeviceToColors[1];
    const auto& p4 = ColorDB::s_arrDeviceToColors[4];
    // Sample entries where palettes differ from palette 0: red dim is 0x0C in palette 1 and 0x20
    // in palette 4, and palette 4's red bright differs too.
    EXPECT_EQ(p1[eRed].dim, 0xFF0C0000u);
    EXPECT_EQ(p4[eRed].dim, 0xFF200000u);
    EXPECT_EQ(p4[eRed].bright, 0xFFFF130Fu);
    const auto& p6 = ColorDB::s_arrDeviceToColors[6];
    const auto& p7 = ColorDB::s_arrDeviceToColors[7];
    // Palettes 6 and 7 are equal in every entry except white's medium value, which the loop below
    // skips.
    EXPECT_EQ(p6[eWhite].medium, 0xFF6B7F30u);
    EXPECT_EQ(p7[eWhite].medium, 0xFF7C7F22u);
    for (std::size_t c = 0; c < eColorCount; ++c) {
        EXPECT_EQ(p6[c].dim, p7[c].dim);
        EXPECT_EQ(p6[c].bright, p7[c].bright);
        if (c != eWhite) {
            EXPECT_EQ(p6[c].medium, p7[c].medium);
        }
    }
}
