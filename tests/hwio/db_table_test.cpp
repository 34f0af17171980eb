// The device table: its composition, the Meridan R7 G2 row and both lookups.
#include "hwio/USBDeviceDB.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace QX::HWIO;
using DB = USBDeviceDB;

namespace {

// The vendor ID that every product-row record must carry; the vendor lookups also try its
// neighbours 0xF1A6 and 0xF1A8 to show that only an exact match qualifies a row.
constexpr std::uint16_t kVendor = 0xF1A7;
constexpr std::uint16_t kAppPid = 0x1540;
// No row carries this ID, so every lookup by it returns nullptr; masked with 0xFFF0 it becomes
// 0x1540, the application ID (0x1542 & 0xFFF0 = 0x1540).
constexpr std::uint16_t kDfuPid = 0x1542;   // low four bits replaced by 2

// Casts a raw number to the type enum, so the loops can try every value from 0 to 5, one past the
// last name in kinds' table.
eUSBDeviceType T(unsigned v) { return static_cast<eUSBDeviceType>(v); }

// Joins a row's filter types with commas in list order, so the Meridan row, HID record then DFU
// record, gives "HID,DFU"; the name table is indexed by the enum's numeric value.
std::string kinds(const DB::Entry& row)
{
    static const char* names[] = {"USB", "FX2", "HID", "DFU", "BD"};
    std::string s;
    for (const USBDeviceFilter* f : row.filters)
        s += std::string(s.empty() ? "" : ",") + names[static_cast<unsigned>(f->type)];
    return s;
}

// By default only upper-case letters count, so a GUID written in lower case fails isBracedGuid.
bool isHex(char c, bool upperOnly = true)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (!upperOnly && c >= 'a' && c <= 'f');
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
bool isBracedGuid(const std::string& g)
{
    // 38 is the two braces plus 32 hex digits and 4 dashes.
    if (g.size() != 38 || g.front() != '{' || g.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        // Counting the opening brace as position 0, the dashes fall at 1+8 = 9, 9+1+4 = 14, 19 and
        // 24.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? g[i] != '-' : !isHex(g[i]))
            return false;
    }
    return true;
}

// Tokens separated by single spaces, perhaps one space at the end: first
// "I-1", then report tokens ("O-E0") or field tokens ("B100").
bool isLayout(std::string text)
{
    // Only one trailing space is dropped: with two, the split leaves an empty last token, which
    // fails the size check below.
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // Splitting happens on each single space, so two spaces in a row also give an empty token and
    // a false result.
    for (std::size_t space; (space = text.find(' ', start)) != std::string::npos; start = space + 1)
        tokens.push_back(text.substr(start, space - start));
    tokens.push_back(text.substr(start));
    if (tokens.front() != "I-1")
        return false;
    for (const std::string& t : tokens) {
        std::size_t digits = 1;
        // A token of I, O or F followed by '-' has its first two characters skipped, so "O-E0"
        // checks "E0"; any other token must start with one of bnBWDN and be followed by at least
        // one hex digit, so "B100" checks "100".
        if (t.size() >= 3 && std::string("IOF").find(t[0]) != std::string::npos && t[1] == '-')
            digits = 2;
        else if (t.size() < 2 || std::string("bnBWDN").find(t[0]) == std::string::npos)
            return false;
        for (std::size_t i = digits; i < t.size(); ++i)
            if (!isHex(t[i]))
                return false;
    }
    return true;
}

// These are the four generic records, which no product row may reference.
bool isGeneric(const USBDeviceFilter* f)
{
    return f == &DB::USBDevices || f == &DB::HIDDevices || f == &DB::QXUSBDevices || f == &DB::QXHIDDevices;
}

} // namespace

// Pins the table at 68 rows, checks that the first four are the generic rows with empty product
// data, then checks type, vendor, GUID and I/O class of the generic and Meridan records.
TEST(DeviceTable, GenericRowsComeFirstAsGiven)
{
    ASSERT_EQ(DB::devices.size(), 68u);
    struct Expected { const char* name; const char* code; const USBDeviceFilter* filter; };
    const Expected expected[] = {{"USB Devices", "USB", &DB::USBDevices},
                                 {"HID Devices", "HID", &DB::HIDDevices},
                                 {"QX USB Devices", "QXUSB", &DB::QXUSBDevices},
                                 {"QX HID Devices", "QXHID", &DB::QXHIDDevices}};
    for (std::size_t i = 0; i < 4; ++i) {
        const DB::Entry& row = DB::devices[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(row.names.size(), 2u);
        EXPECT_STREQ(row.names[0], expected[i].name);
        EXPECT_STREQ(row.names[1], expected[i].code);
        ASSERT_EQ(row.filters.size(), 1u);
        EXPECT_EQ(row.filters[0], expected[i].filter);
        EXPECT_EQ(row.productID, 0);
        EXPECT_EQ(row.flags, 0);
        EXPECT_EQ(row.hidReportLayout, nullptr);
        EXPECT_EQ(row.profile, (std::array<std::uint8_t, 8>{0xFF, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(row.displayKind, 0xFF);
        EXPECT_EQ(row.displayWidth, 0);
        EXPECT_EQ(row.displayHeight, 0);
        EXPECT_EQ(row.displayVariant, 0);
    }

    struct Record { const USBDeviceFilter& f; eUSBDeviceType type; std::uint16_t vendor; const char* guid; const char* cls; };
    const Record records[] = {
        {DB::USBDevices, eUSBDeviceType::USB, 0, "usb-guid-magic", "IOUSBDevice"},
        {DB::HIDDevices, eUSBDeviceType::HID, 0, "hid-guid-magic", "IOHIDDevice"},
        {DB::QXUSBDevices, eUSBDeviceType::USB, kVendor, "usb-guid-magic", "IOUSBDevice"},
        {DB::QXHIDDevices, eUSBDeviceType::HID, kVendor, "hid-guid-magic", "IOHIDDevice"},
        {DB::MeridanPilvarR7G2, eUSBDeviceType::HID, kVendor, "hid-guid-magic", "IOHIDDevice"},
        {DB::MeridanPilvarR7G2DFU, eUSBDeviceType::DFU, kVendor, "qxdfu-guid-magic", "IOUSBDevice"},
    };
    for (const Record& r : records) {
        SCOPED_TRACE(r.guid);
        EXPECT_EQ(r.f.type, r.type);
        EXPECT_EQ(r.f.vendorID, r.vendor);
        EXPECT_EQ(r.f.interfaceGuid.view(), r.guid);
        EXPECT_EQ(r.f.ioClassName.view(), r.cls);
    }
    EXPECT_EQ(DB::USBDevices.productID, 0);
    EXPECT_EQ(DB::MeridanPilvarR7G2.productID, kAppPid);
    // The DFU record also carries the application ID 0x1540, so the DFU-mode ID 0x1542 appears in
    // no record.
    EXPECT_EQ(DB::MeridanPilvarR7G2DFU.productID, kAppPid);
}

TEST(DeviceTable, MeridanRowExactlyAsGiven)
{
    const DB::Entry* meridan = nullptr;
    // If the ID appeared twice, the last matching row would win; the composition test requires
    // product IDs to be unique.
    for (const DB::Entry& row : DB::devices)
        if (row.productID == kAppPid)
            meridan = &row;
    ASSERT_NE(meridan, nullptr);
    // The display name, then two short codes: a lower-case abbreviation and
    // an internal product code.
    ASSERT_EQ(meridan->names.size(), 3u);
    EXPECT_STREQ(meridan->names[0], "Meridan Pilvar R7 G2");
    const std::string abbreviation = meridan->names[1];
    EXPECT_FALSE(abbreviation.empty());
    // The abbreviation may hold anything except the letters A to Z.
    for (char c : abbreviation)
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << abbreviation;
    EXPECT_STRNE(meridan->names[2], "");
    ASSERT_EQ(meridan->filters.size(), 2u);
    EXPECT_EQ(meridan->filters[0], &DB::MeridanPilvarR7G2);
    EXPECT_EQ(meridan->filters[1], &DB::MeridanPilvarR7G2DFU);
    EXPECT_EQ(meridan->flags, 0x0400);
    const std::string layout = "I-1 b10 W10 O-80 B2E O-E0 W4 B100 O-E1 W4 B100 O-E2 W4 B100 F-D8 D2 W4 B10 "
                               "F-F8 W2 B6 F-F9 W2 B6 F-FA W2 B6 ";
    // Checking the length pins the string exactly, including its trailing space.
    ASSERT_EQ(layout.size(), 108u);
    EXPECT_EQ(std::string(meridan->hidReportLayout), layout);
    EXPECT_EQ(meridan->profile, (std::array<std::uint8_t, 8>{0xFF, 0, 0, 0, 0, 0, 2, 3}));
    EXPECT_EQ(meridan->displayKind, 0);
    EXPECT_EQ(meridan->displayWidth, 128);
    EXPECT_EQ(meridan->displayHeight, 64);
    EXPECT_EQ(meridan->displayVariant, 0);
}

TEST(DeviceTable, CompositionOfProductRowsAndRecords)
{
    std::map<std::string, int> rowKinds;
    std::map<const USBDeviceFilter*, int> uses;
    std::set<std::uint16_t> productIDs;
    int dfuGuid = 0, dfuMagic = 0, dfuBdMagic = 0, fx2Common = 0, fx2Own = 0, bd = 0, hid = 0;

    // Starts at 4 to skip the generic rows checked above.
    for (std::size_t i = 4; i < DB::devices.size(); ++i) {
        const DB::Entry& row = DB::devices[i];
        SCOPED_TRACE(row.names.empty() ? "?" : row.names[0]);
        ASSERT_FALSE(row.filters.empty());
        EXPECT_GE(row.names.size(), 1u);
        EXPECT_LE(row.names.size(), 6u);
        EXPECT_NE(row.productID, 0);
        // insert reports false in second when the ID has already been seen.
        EXPECT_TRUE(productIDs.insert(row.productID).second) << "duplicate product ID";
        ++rowKinds[kinds(row)];
        bool hasHid = false;
        for (const USBDeviceFilter* f : row.filters) {
            ++uses[f];
            EXPECT_EQ(f->vendorID, kVendor);
            EXPECT_EQ(f->productID, row.productID);
            // The Meridan records skip the per-type checks, since the test above checks that row
            // exactly, but they still count in uses and pass the vendor and product checks.
            if (f == &DB::MeridanPilvarR7G2 || f == &DB::MeridanPilvarR7G2DFU)
                continue;
            const std::string g(f->interfaceGuid.view()), c(f->ioClassName.view());
            switch (f->type) {
            case eUSBDeviceType::HID:
                hasHid = true;
                ++hid;
                EXPECT_EQ(g, "hid-guid-magic");
                EXPECT_EQ(c, "IOHIDDevice");
                break;
            case eUSBDeviceType::DFU:
                EXPECT_EQ(c, "IOUSBDevice");
                if (g == "qxdfu-guid-magic")
                    ++dfuMagic;
                else if (g == "qxbd-guid-magic")
                    ++dfuBdMagic;
                else if (isBracedGuid(g))
                    ++dfuGuid;
                else
                    ADD_FAILURE() << g;
                break;
            case eUSBDeviceType::FX2:
                EXPECT_TRUE(isBracedGuid(g)) << g;
                // rfind with position 0 returning 0 is a starts-with test.
                EXPECT_EQ(c.rfind("xx_tavik_driver_", 0), 0u) << c;
                // A class name of length 32 or longer than 52 lands in neither count; since the
                // row kinds give 14 FX2 records, 7 + 7 requires each one to fall into one of the
                // two.
                if (c == "xx_tavik_driver_QXUSBAudioDevice")
                    ++fx2Common;
                else if (c.size() != 32 && c.size() <= 52)
                    ++fx2Own;
                break;
            case eUSBDeviceType::BD:
                ++bd;
                EXPECT_TRUE(isBracedGuid(g)) << g;
                EXPECT_EQ(c, "IOUSBDevice");
                break;
            default:
                ADD_FAILURE() << "unexpected type in a product row";
            }
        }
        // The Meridan row's HID record was skipped above, so its product ID sets hasHid instead.
        if (row.productID == kAppPid)
            hasHid = true;
        // Rows with a HID filter describe their reports; the others do not.
        if (hasHid) {
            ASSERT_NE(row.hidReportLayout, nullptr);
            EXPECT_TRUE(isLayout(row.hidReportLayout)) << row.hidReportLayout;
        } else {
            EXPECT_EQ(row.hidReportLayout, nullptr);
        }
    }

    EXPECT_EQ(DB::devices.size() - 4, 64u);
    // 14+6+33+5+4+2 = 64 rows, holding 14+6+66+10+12+6 = 114 records; the HID records are 33+5+4+2
    // = 44, less the Meridan's skipped one, giving 43; the DFU records are 6+33+5+4+4 = 52, less
    // one, giving the 29+20+2 = 51 counted by GUID kind.
    EXPECT_EQ(rowKinds, (std::map<std::string, int>{{"FX2", 14}, {"DFU", 6}, {"DFU,HID", 33}, {"HID,DFU", 5},
                                                     {"HID,DFU,BD", 4}, {"HID,DFU,DFU", 2}}));
    // 112 records of other devices plus the Meridan's two, each used once.
    EXPECT_EQ(uses.size(), 114u);
    // Each record belongs to exactly one row, and no product row uses a generic record.
    for (const auto& [f, n] : uses) {
        EXPECT_EQ(n, 1);
        EXPECT_FALSE(isGeneric(f));
    }
    EXPECT_EQ(hid, 43);
    EXPECT_EQ(dfuGuid, 29);
    EXPECT_EQ(dfuMagic, 20);
    EXPECT_EQ(dfuBdMagic, 2);
    EXPECT_EQ(fx2Common, 7);
    EXPECT_EQ(fx2Own, 7);
    EXPECT_EQ(bd, 4);
}

// Checks both getDeviceFilter overloads on the Meridan row: by product ID alone, and by vendor and
// product ID.
TEST(DeviceTable, LookupsOverTheMeridanRow)
{
    // By product ID.
    EXPECT_EQ(DB::getDeviceFilter(kAppPid, eUSBDeviceType::DFU), &DB::MeridanPilvarR7G2DFU);
    EXPECT_EQ(DB::getDeviceFilter(kAppPid, eUSBDeviceType::HID), &DB::MeridanPilvarR7G2);
    // 0 is USB's value, yet it means "the row's first filter".
    EXPECT_EQ(DB::getDeviceFilter(kAppPid, T(0)), &DB::MeridanPilvarR7G2);
    EXPECT_EQ(DB::getDeviceFilter(kAppPid, eUSBDeviceType::FX2), nullptr);
    EXPECT_EQ(DB::getDeviceFilter(kAppPid, eUSBDeviceType::BD), nullptr);
    // The DFU-mode ID finds nothing under any type value, including 5, one past BD.
    for (unsigned t = 0; t <= 5; ++t) {
        EXPECT_EQ(DB::getDeviceFilter(kDfuPid, T(t)), nullptr) << t;
        EXPECT_EQ(DB::getDeviceFilter(kVendor, kDfuPid, T(t)), nullptr) << t;
    }
    EXPECT_EQ(DB::getDeviceFilter(kDfuPid & 0xFFF0, eUSBDeviceType::DFU), &DB::MeridanPilvarR7G2DFU);

    // By vendor and product ID: only the first filter's vendor qualifies a row.
    EXPECT_EQ(DB::getDeviceFilter(kVendor, kAppPid, eUSBDeviceType::DFU), &DB::MeridanPilvarR7G2DFU);
    EXPECT_EQ(DB::getDeviceFilter(kVendor, kAppPid, T(0)), &DB::MeridanPilvarR7G2);
    EXPECT_EQ(DB::getDeviceFilter(kVendor, kAppPid, eUSBDeviceType::BD), nullptr);
    // Vendors near kVendor and far from it fail alike, so the vendor match is exact.
    for (std::uint16_t vendor : {0x0001, 0x05AC, 0xF1A6, 0xF1A8, 0xFFFF})
        EXPECT_EQ(DB::getDeviceFilter(vendor, kAppPid, eUSBDeviceType::DFU), nullptr) << vendor;
}

TEST(DeviceTable, ZeroIdsAndGenericRecordsNeverFound)
{
    // A zero product or vendor ID never finds a row, even though the generic rows have product ID
    // 0 and two generic records have vendor 0.
    for (unsigned t = 0; t <= 5; ++t) {
        EXPECT_EQ(DB::getDeviceFilter(0, T(t)), nullptr);
        EXPECT_EQ(DB::getDeviceFilter(0, kAppPid, T(t)), nullptr);
        EXPECT_EQ(DB::getDeviceFilter(kVendor, 0, T(t)), nullptr);
        EXPECT_EQ(DB::getDeviceFilter(0, 0, T(t)), nullptr);
    }
    // Every product row answers its own filters in list order, and nothing
    // ever answers with a generic record.
    for (std::size_t i = 4; i < DB::devices.size(); ++i) {
        const DB::Entry& row = DB::devices[i];
        // Type 0 returns the row's first filter, whatever that filter's type.
        EXPECT_EQ(DB::getDeviceFilter(row.productID, T(0)), row.filters.front());
        for (unsigned t = 1; t <= 5; ++t) {
            // The expected answer is the first filter of type t in list order, or nullptr; so the
            // rows of kind HID,DFU,DFU must answer with their first DFU record.
            const USBDeviceFilter* expected = nullptr;
            for (const USBDeviceFilter* f : row.filters)
                if (!expected && f->type == T(t))
                    expected = f;
            EXPECT_EQ(DB::getDeviceFilter(row.productID, T(t)), expected);
            EXPECT_EQ(DB::getDeviceFilter(kVendor, row.productID, T(t)), expected);
        }
    }
}
