// The predefined filter records and the table of known devices.
#include "hwio/USBDeviceDB.h"

namespace QX::HWIO {

namespace {
// A constexpr alias of the class's vendor ID, so every record below can name it and still be
// constant-initialised. Every record in this file carries it except USBDevices and HIDDevices,
// which leave the vendor at 0.
constexpr std::uint16_t kVendor = USBDeviceDB::kVendorID;
// This product ID is taken from the class constant instead of a literal and reused in both filter
// records below and in the table row's productID. The lookups compare the row's productID only, so
// the three places must stay equal for the records to be found.
constexpr std::uint16_t kMeridanR7G2 = USBDeviceDB::kMeridanPilvarR7G2ProductID;
} // namespace

// The records are constant-initialised (constinit): they exist from load
// time, before any static initialiser that might read them runs.

constinit const USBDeviceFilter USBDeviceDB::USBDevices{eUSBDeviceType::USB, 0, 0, "usb-guid-magic", "IOUSBDevice"};
// The HID counterpart of USBDevices: HID type, class name IOHIDDevice, vendor and product both 0.
// With a vendor of 0 it can never be the result of the vendor-aware getDeviceFilter, which refuses
// vendor 0 before it scans.
constinit const USBDeviceFilter USBDeviceDB::HIDDevices{eUSBDeviceType::HID, 0, 0, "hid-guid-magic", "IOHIDDevice"};
// The same two generic kinds, narrowed to this library's vendor but still with product 0. Because
// getDeviceFilter returns null for product 0 before it reads the table, callers only reach this
// record and the next one directly.
constinit const USBDeviceFilter USBDeviceDB::QXUSBDevices{eUSBDeviceType::USB, kVendor, 0, "usb-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::QXHIDDevices{eUSBDeviceType::HID, kVendor, 0, "hid-guid-magic", "IOHIDDevice"};

// Both records of the Meridan R7 G2 carry its application-mode product ID;
// none carries the DFU-mode one (0x1542).
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarR7G2{eUSBDeviceType::HID, kVendor, kMeridanR7G2, "hid-guid-magic", "IOHIDDevice"};
// The DFU record of this product. Its row lists the HID record first, so a lookup with a type
// whose value is 0 returns the HID record, not this one.
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarR7G2DFU{eUSBDeviceType::DFU, kVendor, kMeridanR7G2, "qxdfu-guid-magic", "IOUSBDevice"};

// Three records share 0x1060: HID, DFU and a second DFU with its own text. Within a row, a lookup
// with a non-zero type stops at the first record of that type, and a zero type takes the first
// record outright. Here that makes the first DFU record the only DFU answer for 0x1060.
constinit const USBDeviceFilter USBDeviceDB::MeridanKorvinK7G3{eUSBDeviceType::HID, kVendor, 0x1060, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKorvinK7G3DFU{eUSBDeviceType::DFU, kVendor, 0x1060, "{D0E19E8B-A60B-140B-ED06-036ABF50A53F}", "IOUSBDevice"};
// Listed third in the 0x1060 row, after the other DFU record, so a getDeviceFilter call asking for
// DFU never returns it. Code that needs it names it directly.
constinit const USBDeviceFilter USBDeviceDB::MeridanKorvinK7G3DFUBoot{eUSBDeviceType::DFU, kVendor, 0x1060, "{183472B7-953F-34B7-C685-E815658B3AFF}", "IOUSBDevice"};
// The 0x10A0 row lists this DFU record before the HID one, so a zero-type lookup of 0x10A0 returns
// the DFU record. Most rows below use that DFU-first order; the ones that list HID first are
// marked.
constinit const USBDeviceFilter USBDeviceDB::MeridanTalonM4DFU{eUSBDeviceType::DFU, kVendor, 0x10A0, "{63DFC400-4061-17E1-2C84-E1F75F18F3BF}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanTalonM4{eUSBDeviceType::HID, kVendor, 0x10A0, "hid-guid-magic", "IOHIDDevice"};
// HID first in the 0x10B0 row, so a zero-type lookup returns this HID record.
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenX7Mini{eUSBDeviceType::HID, kVendor, 0x10B0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenX7MiniDFU{eUSBDeviceType::DFU, kVendor, 0x10B0, "{781CF899-B917-A00A-4DCD-4645C9DF3919}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleK9G2DFU{eUSBDeviceType::DFU, kVendor, 0x1130, "{F6BFEC83-49DA-2F21-3DF7-DEE0D21000F9}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleK9G2{eUSBDeviceType::HID, kVendor, 0x1130, "hid-guid-magic", "IOHIDDevice"};
// The only record for 0x1180. A lookup of 0x1180 with any non-zero type other than DFU matches the
// row, finds no record of that type and ends with null.
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinV1G3DFU{eUSBDeviceType::DFU, kVendor, 0x1180, "{501EFE8E-A0A6-1DDC-4AF9-FDA0592BA025}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanOrrinM7ProDFU{eUSBDeviceType::DFU, kVendor, 0x11B0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanOrrinM7Pro{eUSBDeviceType::HID, kVendor, 0x11B0, "hid-guid-magic", "IOHIDDevice"};
// An FX2 record: its class string is a driver class, not IOUSBDevice or IOHIDDevice. It is alone
// in its row, like every FX2 record in this file, so a zero-type lookup of 0x1230 returns it.
constinit const USBDeviceFilter USBDeviceDB::MeridanSableT5MiniAudio{eUSBDeviceType::FX2, kVendor, 0x1230, "{F89195BF-3114-976F-E2A8-C58BE418C9C9}", "xx_tavik_driver_QXUSBAudioDevice"};
// Typed DFU but carrying a text that differs from the other DFU records. The lookups compare only
// the type, never this text, so it is found the same way as any other DFU record.
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskK3PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1240, "qxbd-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskK3Plus{eUSBDeviceType::HID, kVendor, 0x1240, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableT6DFU{eUSBDeviceType::DFU, kVendor, 0x1260, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableT6{eUSBDeviceType::HID, kVendor, 0x1260, "hid-guid-magic", "IOHIDDevice"};
// 0x1270 and 0x12C0 each have only a DFU record, so their rows answer a DFU or zero-type lookup
// and nothing else.
constinit const USBDeviceFilter USBDeviceDB::MeridanHalcyR5G3DFU{eUSBDeviceType::DFU, kVendor, 0x1270, "{8FD82FE5-135B-0B90-810D-754516A0676F}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneT5G3DFU{eUSBDeviceType::DFU, kVendor, 0x12C0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableV6G3DFU{eUSBDeviceType::DFU, kVendor, 0x1310, "{BC98C996-2F7F-67E0-FDF7-F8FBF9C7302E}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableV6G3{eUSBDeviceType::HID, kVendor, 0x1310, "hid-guid-magic", "IOHIDDevice"};
// Another FX2 record. Its driver class string is the same one used by 0x1230, 0x1730, 0x1980,
// 0x1E00, 0x1F60 and 0x1FD0. Other FX2 records carry a class string of their own.
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraM7Audio{eUSBDeviceType::FX2, kVendor, 0x1370, "{6C49AFE0-7993-9E5C-1FB0-34F63CE8079E}", "xx_tavik_driver_QXUSBAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinM3G2DFU{eUSBDeviceType::DFU, kVendor, 0x1420, "{4F1317EE-E7D0-A9B8-56BC-37E1B105BE5C}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinM3G2{eUSBDeviceType::HID, kVendor, 0x1420, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinM2MiniDFU{eUSBDeviceType::DFU, kVendor, 0x1460, "{F1493324-A7B2-E247-09B3-6D1C5B8C70C3}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinM2Mini{eUSBDeviceType::HID, kVendor, 0x1460, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenV5DFU{eUSBDeviceType::DFU, kVendor, 0x1490, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenV5{eUSBDeviceType::HID, kVendor, 0x1490, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableK3MiniDFU{eUSBDeviceType::DFU, kVendor, 0x14A0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableK3Mini{eUSBDeviceType::HID, kVendor, 0x14A0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneM5G3DFU{eUSBDeviceType::DFU, kVendor, 0x14C0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneM5G3{eUSBDeviceType::HID, kVendor, 0x14C0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskX5StudioDFU{eUSBDeviceType::DFU, kVendor, 0x1550, "{BDAC62FE-ACA6-712D-8F10-EAD74F2ED600}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskX5Studio{eUSBDeviceType::HID, kVendor, 0x1550, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithX6ProDFU{eUSBDeviceType::DFU, kVendor, 0x1580, "{1D6EC35F-CDDA-783D-C21C-0A4C8E4DCAA9}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithX6Pro{eUSBDeviceType::HID, kVendor, 0x1580, "hid-guid-magic", "IOHIDDevice"};
// 0x1660 has HID, DFU and BD records, each of a different type. A lookup with any one of those
// types (other than a type with value 0) has exactly one record to find. A zero-type lookup gets
// this HID record, which the row lists first.
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneM3Plus{eUSBDeviceType::HID, kVendor, 0x1660, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneM3PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1660, "qxdfu-guid-magic", "IOUSBDevice"};
// BD is a type of its own: only 0x1660, 0x1BA0, 0x1EE0 and 0x1F10 have a BD record, and each of
// those rows lists it last.
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneM3PlusBD{eUSBDeviceType::BD, kVendor, 0x1660, "{9FF571DA-5326-6BE8-0C09-D3B14059114C}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelT2ProDFU{eUSBDeviceType::DFU, kVendor, 0x1680, "{A73D723F-E72D-1FD1-7235-8B53826795E7}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelT2Pro{eUSBDeviceType::HID, kVendor, 0x1680, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleS2StudioDFU{eUSBDeviceType::DFU, kVendor, 0x16F0, "{702D6EA1-3080-03A7-CD3F-2B7CDF7607F7}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleS2Studio{eUSBDeviceType::HID, kVendor, 0x16F0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanOrrinV4MiniDFU{eUSBDeviceType::DFU, kVendor, 0x1710, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanOrrinV4Mini{eUSBDeviceType::HID, kVendor, 0x1710, "hid-guid-magic", "IOHIDDevice"};
// FX2 with a driver class string used by this record alone. The lookups never read that string,
// only the type and, in one overload, the vendor.
constinit const USBDeviceFilter USBDeviceDB::MeridanTalonK5MiniAudio{eUSBDeviceType::FX2, kVendor, 0x1720, "{E8A47782-50C6-49B2-8AED-0A99F0C6A880}", "xx_tavik_driver_QXTalonK5MiniAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithR3ProAudio{eUSBDeviceType::FX2, kVendor, 0x1730, "{25A0E613-129A-16E9-A40A-BEC7448D735C}", "xx_tavik_driver_QXUSBAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKorvinM3PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1770, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKorvinM3Plus{eUSBDeviceType::HID, kVendor, 0x1770, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarT6ProAudio{eUSBDeviceType::FX2, kVendor, 0x1780, "{7798B6FB-2CB9-78A2-FD76-AF6469722E40}", "xx_tavik_driver_QXPilvarT6ProAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleV8G3DFU{eUSBDeviceType::DFU, kVendor, 0x17D0, "{B8151591-1B02-EE5E-DBBC-073BDC57F316}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleV8G3{eUSBDeviceType::HID, kVendor, 0x17D0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskX5G2DFU{eUSBDeviceType::DFU, kVendor, 0x17F0, "{131B0994-D931-2D17-A609-512E31FEC55E}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskX5G2{eUSBDeviceType::HID, kVendor, 0x17F0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanOrrinV4PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1820, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanOrrinV4Plus{eUSBDeviceType::HID, kVendor, 0x1820, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarV3StudioDFU{eUSBDeviceType::DFU, kVendor, 0x1890, "{5AB4222D-85F5-8A6B-16EA-88592E9FCFD1}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarV3Studio{eUSBDeviceType::HID, kVendor, 0x1890, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelV4MiniAudio{eUSBDeviceType::FX2, kVendor, 0x18D0, "{1E5E2DEA-E230-DB0F-92DB-49F54030BFB5}", "xx_tavik_driver_QXAstrelV4MiniAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelV1G3DFU{eUSBDeviceType::DFU, kVendor, 0x18F0, "{50DC8174-583C-D3C3-36D8-520BD2FA4E6D}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelV1G3{eUSBDeviceType::HID, kVendor, 0x18F0, "hid-guid-magic", "IOHIDDevice"};
// The 0x1950 row lists this HID record before its DFU record, so a zero-type lookup returns the
// HID one.
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselM8Mini{eUSBDeviceType::HID, kVendor, 0x1950, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselM8MiniDFU{eUSBDeviceType::DFU, kVendor, 0x1950, "{01E3712B-F4A7-8463-C0E1-94B526C8C0D5}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselV6ProDFU{eUSBDeviceType::DFU, kVendor, 0x1970, "{0877482E-806D-FA6C-4CF7-55CC6372AA44}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselV6Pro{eUSBDeviceType::HID, kVendor, 0x1970, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanQuillX2PlusAudio{eUSBDeviceType::FX2, kVendor, 0x1980, "{ECA298BF-D252-F4A7-1E3D-B6886F854787}", "xx_tavik_driver_QXUSBAudioDevice"};
// 0x1990 and 0x19C0 each have only a DFU record. For these rows a lookup asking for HID yields
// null.
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraT5PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1990, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenS5ProDFU{eUSBDeviceType::DFU, kVendor, 0x19C0, "{84EC7067-814B-E8DD-084D-9F73108F4849}", "IOUSBDevice"};
// 0x1A20 repeats the 0x1060 pattern: HID, DFU, then a second DFU record with its own text. A DFU
// lookup stops at the first DFU in the row.
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleX5Pro{eUSBDeviceType::HID, kVendor, 0x1A20, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleX5ProDFU{eUSBDeviceType::DFU, kVendor, 0x1A20, "{98201A76-A398-4A2C-CF69-A3D37EF25391}", "IOUSBDevice"};
// Listed after the other DFU record of 0x1A20, so getDeviceFilter with type DFU never returns it.
// It is reached only by name.
constinit const USBDeviceFilter USBDeviceDB::MeridanVantleX5ProDFUBoot{eUSBDeviceType::DFU, kVendor, 0x1A20, "{A0375DFC-431E-89F5-DC33-9272025258D8}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarM7MiniDFU{eUSBDeviceType::DFU, kVendor, 0x1B30, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanPilvarM7Mini{eUSBDeviceType::HID, kVendor, 0x1B30, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraV5StudioDFU{eUSBDeviceType::DFU, kVendor, 0x1B50, "{242A969B-0520-80C7-5F6A-59851DE10FFE}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraV5Studio{eUSBDeviceType::HID, kVendor, 0x1B50, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskX9StudioDFU{eUSBDeviceType::DFU, kVendor, 0x1B80, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskX9Studio{eUSBDeviceType::HID, kVendor, 0x1B80, "hid-guid-magic", "IOHIDDevice"};
// 0x1BA0 again has HID, DFU and BD records, HID first in its row, so its zero-type result is this
// HID record.
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraT6Plus{eUSBDeviceType::HID, kVendor, 0x1BA0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraT6PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1BA0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraT6PlusBD{eUSBDeviceType::BD, kVendor, 0x1BA0, "{8BE7EBBF-DC63-87ED-F944-E98D4BACAD40}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanHalcyR4StudioAudio{eUSBDeviceType::FX2, kVendor, 0x1BB0, "{7D7F98E4-2540-5742-B78A-57166F76ABD6}", "xx_tavik_driver_QXHalcyR4StudioAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanHalcyX7DFU{eUSBDeviceType::DFU, kVendor, 0x1C30, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanHalcyX7{eUSBDeviceType::HID, kVendor, 0x1C30, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenK4ProDFU{eUSBDeviceType::DFU, kVendor, 0x1C40, "{F6C87B80-890E-9670-D190-44CBE5E4434B}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenK4Pro{eUSBDeviceType::HID, kVendor, 0x1C40, "hid-guid-magic", "IOHIDDevice"};
// HID is listed first in the 0x1C80 row.
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithR4{eUSBDeviceType::HID, kVendor, 0x1C80, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithR4DFU{eUSBDeviceType::DFU, kVendor, 0x1C80, "{C2939DCC-99C0-4079-6262-D1778E60F1FE}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelV7Audio{eUSBDeviceType::FX2, kVendor, 0x1CB0, "{3847EA3C-E5B0-91DA-52E6-3EB400DCB97D}", "xx_tavik_driver_QXAstrelV7MultichannelAudioInterface"};
constinit const USBDeviceFilter USBDeviceDB::MeridanKestraT7MiniAudio{eUSBDeviceType::FX2, kVendor, 0x1D30, "{CD6F6F81-AB1A-0A7E-0005-51E2297B6DA0}", "xx_tavik_driver_QXKestraT7MiniAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableS4G2DFU{eUSBDeviceType::DFU, kVendor, 0x1D80, "{7AFC09FA-466B-27CA-0841-C662B48393FB}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableS4G2{eUSBDeviceType::HID, kVendor, 0x1D80, "hid-guid-magic", "IOHIDDevice"};
// A DFU record with the same odd text as the 0x1240 DFU record. The type alone decides how lookups
// find it.
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneX1MiniDFU{eUSBDeviceType::DFU, kVendor, 0x1DE0, "qxbd-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneX1Mini{eUSBDeviceType::HID, kVendor, 0x1DE0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanSableR1MiniAudio{eUSBDeviceType::FX2, kVendor, 0x1E00, "{BBA3DAB3-1AEA-0583-8395-A1E68DC6F2E8}", "xx_tavik_driver_QXUSBAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinK2ProDFU{eUSBDeviceType::DFU, kVendor, 0x1E80, "{64C7EDBE-485E-0E20-35F5-6E1474AF8870}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanDrumlinK2Pro{eUSBDeviceType::HID, kVendor, 0x1E80, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelT7MiniDFU{eUSBDeviceType::DFU, kVendor, 0x1E90, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelT7Mini{eUSBDeviceType::HID, kVendor, 0x1E90, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselR6G2DFU{eUSBDeviceType::DFU, kVendor, 0x1EB0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselR6G2{eUSBDeviceType::HID, kVendor, 0x1EB0, "hid-guid-magic", "IOHIDDevice"};
// The only record for 0x1EC0; its row has no HID record.
constinit const USBDeviceFilter USBDeviceDB::MeridanTesselV2G3DFU{eUSBDeviceType::DFU, kVendor, 0x1EC0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanBriskR2ProAudio{eUSBDeviceType::FX2, kVendor, 0x1ED0, "{DDDAD3B9-0340-CA8C-A0EA-A2884C726307}", "xx_tavik_driver_QXBriskR2ProAudioDevice"};
// 0x1EE0 has HID, DFU and BD records with HID first in its row. Only the BD record carries a text
// of its own; the DFU one shares its text with the other rows that use it.
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelK3Studio{eUSBDeviceType::HID, kVendor, 0x1EE0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelK3StudioDFU{eUSBDeviceType::DFU, kVendor, 0x1EE0, "qxdfu-guid-magic", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanAstrelK3StudioBD{eUSBDeviceType::BD, kVendor, 0x1EE0, "{00149B48-4382-49F4-7BF4-2A286BDBF404}", "IOUSBDevice"};
// 0x1F10 has the same three types, HID first. Both its DFU and BD records carry texts of their
// own.
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenR8Studio{eUSBDeviceType::HID, kVendor, 0x1F10, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenR8StudioDFU{eUSBDeviceType::DFU, kVendor, 0x1F10, "{5562B39B-753F-27E6-976A-7DB8DF5E87A4}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenR8StudioBD{eUSBDeviceType::BD, kVendor, 0x1F10, "{248B190E-553A-667F-2488-9233EFA675EF}", "IOUSBDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanLumenR6G2Audio{eUSBDeviceType::FX2, kVendor, 0x1F60, "{CD22395F-3785-5F56-5125-B2223F3B2B02}", "xx_tavik_driver_QXUSBAudioDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanCorvaneT2ProAudio{eUSBDeviceType::FX2, kVendor, 0x1FD0, "{A890B2B3-F27B-DD23-441F-E71899900508}", "xx_tavik_driver_QXUSBAudioDevice"};
// Last record. The table lists the HID record for 0x1FE0 first, so its zero-type lookup returns
// this HID record.
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithS4Plus{eUSBDeviceType::HID, kVendor, 0x1FE0, "hid-guid-magic", "IOHIDDevice"};
constinit const USBDeviceFilter USBDeviceDB::MeridanNerithS4PlusDFU{eUSBDeviceType::DFU, kVendor, 0x1FE0, "qxdfu-guid-magic", "IOUSBDevice"};

// Start-up order: the table is built before main in the device library's
// first start-up step, init_priority 1200-1299 (after the platform stand-in at
// 200-299 and the updater's resource sets at 1100-1199, before the device
// library's start-up data at 1300-1399). The table comes first in that step, at
// 1200; the trace settings follow it. It holds pointers to the constant
// records above only, so it needs nothing else built before it.
__attribute__((init_priority(1200))) const std::vector<USBDeviceDB::Entry> USBDeviceDB::devices = {
    // The generic rows come first. Their product ID is 0, so no lookup returns
    // their records: those are reached by name.
    Entry{{"USB Devices", "USB"}, {&USBDevices}, 0, 0, nullptr, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0xFF, 0, 0, 0},
    Entry{{"HID Devices", "HID"}, {&HIDDevices}, 0, 0, nullptr, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0xFF, 0, 0, 0},
    Entry{{"QX USB Devices", "QXUSB"}, {&QXUSBDevices}, 0, 0, nullptr, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0xFF, 0, 0, 0},
    Entry{{"QX HID Devices", "QXHID"}, {&QXHIDDevices}, 0, 0, nullptr, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0xFF, 0, 0, 0},

    // Product rows, by product ID.
    Entry{{"Meridan Korvin K7 G3", "M1060", "korvin"},
          {&MeridanKorvinK7G3, &MeridanKorvinK7G3DFU, &MeridanKorvinK7G3DFUBoot},
          0x1060, 0x0001, "I-1 W100 W20 F-D5 W20 F-67 W4 ",
          {0xFF, 0x02, 0x02, 0x03, 0x00, 0x03, 0x03, 0x04}, 255, 96, 64, 1},
    Entry{{"Meridan Talon M4", "M10A0"},
          {&MeridanTalonM4DFU, &MeridanTalonM4},
          0x10A0, 0x0400, "I-1 N2 F-3A N40 b20 W10 I-6A D2 I-32 b2 W2 D100",
          {0xFF, 0x01, 0x00, 0x01, 0x04, 0x04, 0x01, 0x02}, 0, 128, 64, 0},
    Entry{{"Meridan Lumen X7 Mini", "M10B0", "lumenx"},
          {&MeridanLumenX7Mini, &MeridanLumenX7MiniDFU},
          0x10B0, 0x0000, "I-1 W1 W20 N1 F-4A D1 O-68 D8 W40 O-46 W6 b40",
          {0xFF, 0x04, 0x04, 0x02, 0x01, 0x02, 0x04, 0x03}, 0, 240, 160, 0},
    Entry{{"Meridan Vantle K9 G2"},
          {&MeridanVantleK9G2DFU, &MeridanVantleK9G2},
          0x1130, 0x0002, "I-1 b100 I-2A W8 D20 I-49 n8 W40 F-5 B2 F-90 n20 n100 b4 O-7C n4 N2",
          {0xFF, 0x00, 0x01, 0x01, 0x04, 0x03, 0x01, 0x03}, 0, 128, 64, 0},
    Entry{{"Meridan Drumlin V1 G3", "drumli", "QX1180", "Drumlin V1 G3", "M1180"},
          {&MeridanDrumlinV1G3DFU},
          0x1180, 0x0401, nullptr,
          {0xFF, 0x02, 0x01, 0x04, 0x01, 0x03, 0x00, 0x04}, 0, 240, 160, 0},
    Entry{{"Meridan Orrin M7 Pro", "orrinm", "QX11B0", "Orrin M7 Pro", "M11B0"},
          {&MeridanOrrinM7ProDFU, &MeridanOrrinM7Pro},
          0x11B0, 0x0000, "I-1 B100 b4 O-30 B6 N40 N2 O-3C D1 I-8E n6 n8 F-9 D1 N2E F-84 W10 n8",
          {0xFF, 0x02, 0x02, 0x03, 0x03, 0x00, 0x01, 0x00}, 0, 0, 0, 1},
    Entry{{"Meridan Sable T5 Mini", "QX1230", "Sable T5 Mini", "M1230"},
          {&MeridanSableT5MiniAudio},
          0x1230, 0x0401, nullptr,
          {0xFF, 0x03, 0x00, 0x03, 0x00, 0x04, 0x00, 0x03}, 1, 96, 64, 3},
    Entry{{"Meridan Brisk K3 Plus"},
          {&MeridanBriskK3PlusDFU, &MeridanBriskK3Plus},
          0x1240, 0x0002, "I-1 B4 n8 I-E7 B6 D10 F-57 b2E D10 b100 I-DF b1 D20 I-40 B1 F-6 D40 b2",
          {0xFF, 0x03, 0x01, 0x04, 0x04, 0x00, 0x04, 0x01}, 1, 0, 0, 2},
    Entry{{"Meridan Sable T6", "QX1260"},
          {&MeridanSableT6DFU, &MeridanSableT6},
          0x1260, 0x0401, "I-1 N100 I-DC W2E I-BD n1 n40 I-74 b4 B20 W100",
          {0xFF, 0x00, 0x02, 0x04, 0x01, 0x02, 0x02, 0x04}, 0, 240, 160, 2},
    Entry{{"Meridan Halcy R5 G3", "M1270", "halcyr", "Halcy R5 G3"},
          {&MeridanHalcyR5G3DFU},
          0x1270, 0x0800, nullptr,
          {0xFF, 0x03, 0x04, 0x00, 0x04, 0x04, 0x02, 0x01}, 0, 128, 32, 2},
    Entry{{"Meridan Corvane T5 G3", "QX12C0", "M12C0", "corvan"},
          {&MeridanCorvaneT5G3DFU},
          0x12C0, 0x0400, nullptr,
          {0xFF, 0x04, 0x00, 0x02, 0x01, 0x03, 0x01, 0x01}, 1, 240, 160, 1},
    Entry{{"Meridan Sable V6 G3"},
          {&MeridanSableV6G3DFU, &MeridanSableV6G3},
          0x1310, 0x0002, "I-1 B1 B10 b40 I-86 n40 W2 O-1A n6 B10",
          {0xFF, 0x03, 0x01, 0x03, 0x02, 0x01, 0x04, 0x02}, 2, 320, 240, 1},
    Entry{{"Meridan Kestra M7", "Kestra M7", "QX1370", "kestra", "M1370"},
          {&MeridanKestraM7Audio},
          0x1370, 0x0401, nullptr,
          {0xFF, 0x03, 0x03, 0x00, 0x01, 0x02, 0x04, 0x00}, 0, 128, 32, 3},
    Entry{{"Meridan Drumlin M3 G2", "QX1420", "Drumlin M3 G2"},
          {&MeridanDrumlinM3G2DFU, &MeridanDrumlinM3G2},
          0x1420, 0x0001, "I-1 W4 I-88 n10 D8 W2E I-B9 B6 O-B D6 ",
          {0xFF, 0x02, 0x00, 0x01, 0x04, 0x02, 0x00, 0x04}, 2, 0, 0, 1},
    Entry{{"Meridan Drumlin M2 Mini", "QX1460"},
          {&MeridanDrumlinM2MiniDFU, &MeridanDrumlinM2Mini},
          0x1460, 0x0401, "I-1 n6 n10 O-3E B8 D2E O-CB n100 B6 N2E O-69 B40 b20 n40 O-74 D1 W20 n6 F-9F W100 ",
          {0xFF, 0x02, 0x04, 0x00, 0x04, 0x04, 0x01, 0x01}, 1, 0, 0, 0},
    Entry{{"Meridan Lumen V5", "M1490", "QX1490"},
          {&MeridanLumenV5DFU, &MeridanLumenV5},
          0x1490, 0x0800, "I-1 B40 O-7C N2 O-F b6 F-7B n100 D2E I-99 W8 b10 I-26 N10 ",
          {0xFF, 0x02, 0x04, 0x01, 0x04, 0x03, 0x02, 0x01}, 255, 240, 160, 1},
    Entry{{"Meridan Sable K3 Mini"},
          {&MeridanSableK3MiniDFU, &MeridanSableK3Mini},
          0x14A0, 0x0000, "I-1 D100 D8 B6 O-89 D2 n10 b20 F-FB b2E W2 F-C9 b4 B10 b2 F-5E W20 D10 B4 I-4A B4 B40 W100",
          {0xFF, 0x02, 0x04, 0x00, 0x00, 0x01, 0x02, 0x01}, 2, 320, 240, 3},
    Entry{{"Meridan Corvane M5 G3", "Corvane M5 G3"},
          {&MeridanCorvaneM5G3DFU, &MeridanCorvaneM5G3},
          0x14C0, 0x0400, "I-1 D8 N2 W4 I-BB N100 n2E D10 F-61 n20 N10 b4 F-A4 B20 W20 N40 F-D6 n6 N40",
          {0xFF, 0x00, 0x01, 0x04, 0x01, 0x01, 0x03, 0x02}, 2, 240, 160, 1},
    Entry{{"Meridan Pilvar R7 G2", "mr7g2", "QX1540"},
          {&MeridanPilvarR7G2, &MeridanPilvarR7G2DFU},
          kMeridanR7G2, 0x0400,
          "I-1 b10 W10 O-80 B2E O-E0 W4 B100 O-E1 W4 B100 O-E2 W4 B100 F-D8 D2 W4 B10 F-F8 W2 B6 F-F9 W2 B6 F-FA W2 B6 ",
          {0xFF, 0, 0, 0, 0, 0, 2, 3}, 0, 128, 64, 0},
    Entry{{"Meridan Brisk X5 Studio", "briskx", "M1550", "QX1550", "Brisk X5 Studio"},
          {&MeridanBriskX5StudioDFU, &MeridanBriskX5Studio},
          0x1550, 0x0002, "I-1 D8 D2E W40 O-17 b2E D100 W6 I-C4 n10 b4 O-F0 n1 F-B5 b8 ",
          {0xFF, 0x00, 0x03, 0x01, 0x03, 0x04, 0x00, 0x03}, 0, 320, 240, 1},
    Entry{{"Meridan Nerith X6 Pro", "nerith"},
          {&MeridanNerithX6ProDFU, &MeridanNerithX6Pro},
          0x1580, 0x0001, "I-1 N4 W20 D20 F-62 B40 F-7C B4 F-18 n40 F-C n1",
          {0xFF, 0x01, 0x00, 0x03, 0x01, 0x00, 0x03, 0x04}, 2, 320, 240, 1},
    Entry{{"Meridan Corvane M3 Plus", "M1660", "Corvane M3 Plus"},
          {&MeridanCorvaneM3Plus, &MeridanCorvaneM3PlusDFU, &MeridanCorvaneM3PlusBD},
          0x1660, 0x0002, "I-1 B2 O-97 B40 B8",
          {0xFF, 0x02, 0x02, 0x02, 0x00, 0x02, 0x03, 0x04}, 2, 128, 32, 3},
    Entry{{"Meridan Astrel T2 Pro", "Astrel T2 Pro", "QX1680", "astrel"},
          {&MeridanAstrelT2ProDFU, &MeridanAstrelT2Pro},
          0x1680, 0x0000, "I-1 B2 W100 O-9 D10 W4 B2E I-6C N20 B1 N10 O-E6 W1 O-52 B100 B40 O-C3 N40 b10 ",
          {0xFF, 0x02, 0x01, 0x03, 0x01, 0x02, 0x04, 0x02}, 255, 128, 32, 1},
    Entry{{"Meridan Vantle S2 Studio", "vantle", "M16F0"},
          {&MeridanVantleS2StudioDFU, &MeridanVantleS2Studio},
          0x16F0, 0x0400, "I-1 n4 B4 I-C n8 D100 F-F5 b2 O-50 b10 D6 W1 I-34 n6 W2 B6 O-D8 B4 W20 N6 ",
          {0xFF, 0x02, 0x03, 0x04, 0x04, 0x03, 0x01, 0x01}, 255, 0, 0, 3},
    Entry{{"Meridan Orrin V4 Mini", "M1710"},
          {&MeridanOrrinV4MiniDFU, &MeridanOrrinV4Mini},
          0x1710, 0x0400, "I-1 D40 n2 F-42 b20 F-F b10 F-AD W6",
          {0xFF, 0x02, 0x04, 0x01, 0x03, 0x04, 0x01, 0x00}, 2, 0, 0, 1},
    Entry{{"Meridan Talon K5 Mini", "QX1720"},
          {&MeridanTalonK5MiniAudio},
          0x1720, 0x0002, nullptr,
          {0xFF, 0x02, 0x01, 0x04, 0x03, 0x01, 0x03, 0x04}, 1, 240, 160, 0},
    Entry{{"Meridan Nerith R3 Pro", "QX1730", "Nerith R3 Pro"},
          {&MeridanNerithR3ProAudio},
          0x1730, 0x0410, nullptr,
          {0xFF, 0x03, 0x04, 0x04, 0x03, 0x01, 0x03, 0x04}, 0, 240, 160, 1},
    Entry{{"Meridan Korvin M3 Plus", "M1770"},
          {&MeridanKorvinM3PlusDFU, &MeridanKorvinM3Plus},
          0x1770, 0x0800, "I-1 W100 B100 b6 O-45 n2E F-D4 n20 N6 N2E I-3B B20 F-F4 N8 W40 F-BA B100 N2E ",
          {0xFF, 0x02, 0x01, 0x02, 0x04, 0x00, 0x04, 0x04}, 0, 128, 64, 0},
    Entry{{"Meridan Pilvar T6 Pro", "Pilvar T6 Pro", "pilvar"},
          {&MeridanPilvarT6ProAudio},
          0x1780, 0x0800, nullptr,
          {0xFF, 0x03, 0x02, 0x04, 0x03, 0x04, 0x04, 0x00}, 2, 320, 240, 1},
    Entry{{"Meridan Vantle V8 G3", "Vantle V8 G3", "vantle", "QX17D0", "M17D0"},
          {&MeridanVantleV8G3DFU, &MeridanVantleV8G3},
          0x17D0, 0x0002, "I-1 N6 B8 b1 O-16 D40 ",
          {0xFF, 0x00, 0x01, 0x00, 0x01, 0x01, 0x02, 0x03}, 2, 128, 64, 1},
    Entry{{"Meridan Brisk X5 G2", "briskx"},
          {&MeridanBriskX5G2DFU, &MeridanBriskX5G2},
          0x17F0, 0x0401, "I-1 B40 W100 N10 I-83 n40 b4 W100 I-D6 B8 N100 ",
          {0xFF, 0x01, 0x02, 0x02, 0x01, 0x04, 0x01, 0x00}, 1, 128, 64, 1},
    Entry{{"Meridan Orrin V4 Plus", "M1820"},
          {&MeridanOrrinV4PlusDFU, &MeridanOrrinV4Plus},
          0x1820, 0x0000, "I-1 n100 I-AC D1 b2 O-EC W2 N20 F-2F b1 D1 D10 O-98 D8 W10 n1 I-D0 b4 B40 D10",
          {0xFF, 0x02, 0x00, 0x00, 0x04, 0x03, 0x02, 0x00}, 255, 0, 0, 3},
    Entry{{"Meridan Pilvar V3 Studio", "QX1890", "M1890"},
          {&MeridanPilvarV3StudioDFU, &MeridanPilvarV3Studio},
          0x1890, 0x0001, "I-1 W1 I-EC B40 B2 I-71 n40 W20 D100",
          {0xFF, 0x04, 0x02, 0x01, 0x01, 0x03, 0x03, 0x04}, 0, 128, 64, 2},
    Entry{{"Meridan Astrel V4 Mini", "astrel", "Astrel V4 Mini"},
          {&MeridanAstrelV4MiniAudio},
          0x18D0, 0x0800, nullptr,
          {0xFF, 0x04, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00}, 0, 320, 240, 0},
    Entry{{"Meridan Astrel V1 G3", "astrel", "QX18F0", "M18F0"},
          {&MeridanAstrelV1G3DFU, &MeridanAstrelV1G3},
          0x18F0, 0x0001, "I-1 n1 b40 I-A4 b100 ",
          {0xFF, 0x03, 0x01, 0x00, 0x03, 0x01, 0x02, 0x02}, 0, 240, 160, 0},
    Entry{{"Meridan Tessel M8 Mini", "QX1950", "tessel", "M1950"},
          {&MeridanTesselM8Mini, &MeridanTesselM8MiniDFU},
          0x1950, 0x0800, "I-1 n4 n2E F-BC n4 F-38 D20 B40 D100 F-80 b6 O-FC W20 n20 ",
          {0xFF, 0x04, 0x04, 0x00, 0x01, 0x03, 0x04, 0x03}, 1, 0, 0, 0},
    Entry{{"Meridan Tessel V6 Pro", "M1970", "Tessel V6 Pro", "QX1970"},
          {&MeridanTesselV6ProDFU, &MeridanTesselV6Pro},
          0x1970, 0x0410, "I-1 D10 b6 W40 F-C5 D20 D1 n10 F-12 N2E B1 I-79 N2E W4 O-1A B40",
          {0xFF, 0x04, 0x02, 0x04, 0x04, 0x04, 0x02, 0x04}, 2, 240, 160, 1},
    Entry{{"Meridan Quill X2 Plus"},
          {&MeridanQuillX2PlusAudio},
          0x1980, 0x0410, nullptr,
          {0xFF, 0x01, 0x03, 0x03, 0x00, 0x00, 0x03, 0x01}, 0, 240, 160, 0},
    Entry{{"Meridan Kestra T5 Plus", "M1990", "QX1990", "Kestra T5 Plus"},
          {&MeridanKestraT5PlusDFU},
          0x1990, 0x0410, nullptr,
          {0xFF, 0x04, 0x01, 0x00, 0x04, 0x03, 0x04, 0x04}, 2, 96, 64, 3},
    Entry{{"Meridan Lumen S5 Pro", "Lumen S5 Pro", "M19C0", "lumens", "QX19C0"},
          {&MeridanLumenS5ProDFU},
          0x19C0, 0x0002, nullptr,
          {0xFF, 0x04, 0x03, 0x00, 0x03, 0x02, 0x02, 0x00}, 1, 96, 64, 1},
    Entry{{"Meridan Vantle X5 Pro"},
          {&MeridanVantleX5Pro, &MeridanVantleX5ProDFU, &MeridanVantleX5ProDFUBoot},
          0x1A20, 0x0401, "I-1 B8 I-A7 N40 D1 b40 ",
          {0xFF, 0x04, 0x00, 0x00, 0x01, 0x03, 0x04, 0x03}, 1, 0, 0, 3},
    Entry{{"Meridan Pilvar M7 Mini", "pilvar"},
          {&MeridanPilvarM7MiniDFU, &MeridanPilvarM7Mini},
          0x1B30, 0x0000, "I-1 B2 O-B9 B20 b2 W20 I-58 n100 ",
          {0xFF, 0x00, 0x03, 0x03, 0x02, 0x02, 0x00, 0x01}, 2, 128, 32, 2},
    Entry{{"Meridan Kestra V5 Studio", "Kestra V5 Studio"},
          {&MeridanKestraV5StudioDFU, &MeridanKestraV5Studio},
          0x1B50, 0x0001, "I-1 D20 N8 F-BC n2E O-C1 N4 n20 I-93 W6 B1",
          {0xFF, 0x02, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00}, 0, 128, 32, 1},
    Entry{{"Meridan Brisk X9 Studio", "Brisk X9 Studio", "M1B80", "QX1B80"},
          {&MeridanBriskX9StudioDFU, &MeridanBriskX9Studio},
          0x1B80, 0x0401, "I-1 W20 F-CD N8 D2E ",
          {0xFF, 0x04, 0x04, 0x03, 0x02, 0x00, 0x01, 0x04}, 2, 320, 240, 0},
    Entry{{"Meridan Kestra T6 Plus", "QX1BA0", "M1BA0", "Kestra T6 Plus"},
          {&MeridanKestraT6Plus, &MeridanKestraT6PlusDFU, &MeridanKestraT6PlusBD},
          0x1BA0, 0x0000, "I-1 b100 D10 b4 I-E7 N8 I-98 N4 F-67 b8 F-E W2E D1 n2 ",
          {0xFF, 0x01, 0x03, 0x00, 0x04, 0x02, 0x04, 0x03}, 255, 240, 160, 3},
    Entry{{"Meridan Halcy R4 Studio", "Halcy R4 Studio", "halcyr"},
          {&MeridanHalcyR4StudioAudio},
          0x1BB0, 0x0410, nullptr,
          {0xFF, 0x01, 0x03, 0x03, 0x00, 0x03, 0x03, 0x00}, 0, 0, 0, 3},
    Entry{{"Meridan Halcy X7", "halcyx", "QX1C30"},
          {&MeridanHalcyX7DFU, &MeridanHalcyX7},
          0x1C30, 0x0400, "I-1 B4 n6 W100 F-59 D10 I-D1 n20",
          {0xFF, 0x04, 0x02, 0x02, 0x04, 0x00, 0x03, 0x03}, 0, 0, 0, 2},
    Entry{{"Meridan Lumen K4 Pro", "lumenk"},
          {&MeridanLumenK4ProDFU, &MeridanLumenK4Pro},
          0x1C40, 0x0000, "I-1 D4 F-AD W2E n6 F-A2 B2E B20 b20",
          {0xFF, 0x01, 0x01, 0x02, 0x04, 0x02, 0x00, 0x00}, 1, 128, 32, 3},
    Entry{{"Meridan Nerith R4", "M1C80", "nerith", "Nerith R4", "QX1C80"},
          {&MeridanNerithR4, &MeridanNerithR4DFU},
          0x1C80, 0x0800, "I-1 W1 n100 b1 F-6 N10",
          {0xFF, 0x04, 0x01, 0x01, 0x03, 0x00, 0x03, 0x00}, 255, 96, 64, 1},
    Entry{{"Meridan Astrel V7", "astrel"},
          {&MeridanAstrelV7Audio},
          0x1CB0, 0x0401, nullptr,
          {0xFF, 0x04, 0x00, 0x03, 0x00, 0x03, 0x02, 0x00}, 1, 96, 64, 0},
    Entry{{"Meridan Kestra T7 Mini", "kestra", "QX1D30"},
          {&MeridanKestraT7MiniAudio},
          0x1D30, 0x0000, nullptr,
          {0xFF, 0x00, 0x01, 0x01, 0x02, 0x00, 0x01, 0x04}, 1, 320, 240, 0},
    Entry{{"Meridan Sable S4 G2", "sables", "QX1D80", "Sable S4 G2", "M1D80"},
          {&MeridanSableS4G2DFU, &MeridanSableS4G2},
          0x1D80, 0x0000, "I-1 b2E b10 b2E I-A6 B40 F-63 b40 D4 F-C0 N10 n10",
          {0xFF, 0x04, 0x00, 0x03, 0x00, 0x01, 0x02, 0x03}, 0, 128, 32, 2},
    Entry{{"Meridan Corvane X1 Mini", "corvan", "Corvane X1 Mini", "M1DE0"},
          {&MeridanCorvaneX1MiniDFU, &MeridanCorvaneX1Mini},
          0x1DE0, 0x0401, "I-1 b40 n10 n1 O-84 W10 N4 ",
          {0xFF, 0x03, 0x01, 0x00, 0x04, 0x04, 0x02, 0x00}, 255, 96, 64, 1},
    Entry{{"Meridan Sable R1 Mini", "M1E00", "sabler", "Sable R1 Mini"},
          {&MeridanSableR1MiniAudio},
          0x1E00, 0x0800, nullptr,
          {0xFF, 0x03, 0x04, 0x04, 0x01, 0x00, 0x01, 0x02}, 2, 240, 160, 0},
    Entry{{"Meridan Drumlin K2 Pro"},
          {&MeridanDrumlinK2ProDFU, &MeridanDrumlinK2Pro},
          0x1E80, 0x0401, "I-1 B40 W8 I-5C B20 N2 B8",
          {0xFF, 0x02, 0x01, 0x01, 0x01, 0x04, 0x04, 0x00}, 0, 240, 160, 3},
    Entry{{"Meridan Astrel T7 Mini", "M1E90"},
          {&MeridanAstrelT7MiniDFU, &MeridanAstrelT7Mini},
          0x1E90, 0x0401, "I-1 W100 N10 N2 O-3 W8 b6 F-C7 B2 B1 D1 I-A6 N8 B8 I-8 W6 n2 O-E1 N4 B10 D40",
          {0xFF, 0x00, 0x02, 0x01, 0x02, 0x03, 0x03, 0x00}, 1, 320, 240, 2},
    Entry{{"Meridan Tessel R6 G2", "tessel", "M1EB0", "Tessel R6 G2"},
          {&MeridanTesselR6G2DFU, &MeridanTesselR6G2},
          0x1EB0, 0x0001, "I-1 W1 n8 b2 O-57 N40 D100 n8 F-EC B20 b20 O-95 b6 D40 D6",
          {0xFF, 0x00, 0x04, 0x00, 0x04, 0x04, 0x02, 0x02}, 1, 0, 0, 3},
    Entry{{"Meridan Tessel V2 G3", "Tessel V2 G3", "tessel", "QX1EC0", "M1EC0"},
          {&MeridanTesselV2G3DFU},
          0x1EC0, 0x0001, nullptr,
          {0xFF, 0x01, 0x02, 0x02, 0x02, 0x02, 0x01, 0x03}, 1, 0, 0, 2},
    Entry{{"Meridan Brisk R2 Pro", "Brisk R2 Pro", "M1ED0"},
          {&MeridanBriskR2ProAudio},
          0x1ED0, 0x0400, nullptr,
          {0xFF, 0x01, 0x00, 0x02, 0x02, 0x00, 0x02, 0x02}, 0, 96, 64, 3},
    Entry{{"Meridan Astrel K3 Studio", "M1EE0"},
          {&MeridanAstrelK3Studio, &MeridanAstrelK3StudioDFU, &MeridanAstrelK3StudioBD},
          0x1EE0, 0x0001, "I-1 B1 N2 W1 I-4 N40 I-B2 n40 B2 ",
          {0xFF, 0x02, 0x04, 0x02, 0x01, 0x02, 0x01, 0x00}, 2, 128, 32, 0},
    Entry{{"Meridan Lumen R8 Studio", "Lumen R8 Studio", "QX1F10", "lumenr", "M1F10"},
          {&MeridanLumenR8Studio, &MeridanLumenR8StudioDFU, &MeridanLumenR8StudioBD},
          0x1F10, 0x0800, "I-1 b40 W2 N40 I-2A D10 B40 O-15 B10 D20 W6 F-BB b1 N8 N4 ",
          {0xFF, 0x04, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00}, 1, 96, 64, 0},
    Entry{{"Meridan Lumen R6 G2", "QX1F60", "Lumen R6 G2"},
          {&MeridanLumenR6G2Audio},
          0x1F60, 0x0401, nullptr,
          {0xFF, 0x00, 0x01, 0x04, 0x01, 0x01, 0x03, 0x04}, 0, 320, 240, 3},
    Entry{{"Meridan Corvane T2 Pro", "corvan", "M1FD0"},
          {&MeridanCorvaneT2ProAudio},
          0x1FD0, 0x0001, nullptr,
          {0xFF, 0x04, 0x00, 0x01, 0x01, 0x01, 0x03, 0x02}, 1, 96, 64, 1},
    Entry{{"Meridan Nerith S4 Plus", "Nerith S4 Plus", "QX1FE0"},
          {&MeridanNerithS4Plus, &MeridanNerithS4PlusDFU},
          0x1FE0, 0x0401, "I-1 n20 B6 b100 I-A2 n10 B20 F-26 B20 O-61 N6 O-23 W8 N10 W2",
          {0xFF, 0x03, 0x02, 0x02, 0x04, 0x02, 0x02, 0x00}, 1, 240, 160, 0}
};

// Finds a filter record by product ID alone. It walks devices from the top; the first row whose
// productID matches and that holds a suitable record gives the answer. The filters' own productID
// fields are never read, only the row's. Worked example: getDeviceFilter(0x10A0, type with value
// 0) passes the generic rows, then the 0x1060 row, reaches the 0x10A0 row and returns its first
// record, which is the DFU one.
const USBDeviceFilter* USBDeviceDB::getDeviceFilter(std::uint16_t productID, eUSBDeviceType type)
{
    // Product 0 is refused before the scan. Without this test, product 0 would match the first
    // generic row, and a zero type would hand back USBDevices.
    if (productID == 0)
        return nullptr;
    // A linear scan in table order, so the cost grows with the number of rows. Rows added later in
    // the table only answer a product ID that no earlier row answered.
    for (const Entry& row : devices) {
        // Only the row's productID is compared. A record listed under a row with a different
        // product ID would still be returned for the row's ID.
        if (row.productID != productID)
            continue;
        // The type is compared as a number: a type whose value is 0 means "any". The row's first
        // listed record is returned whatever its own type, so the order of the row's list decides
        // the result.
        if (static_cast<std::uint32_t>(type) == 0)
            return row.filters.front();
        // Otherwise the first record of exactly that type, in list order. If the matching row has
        // none, the outer loop goes on to later rows instead of stopping. For example, 0x1180 has
        // only a DFU record, so a different non-zero type finds nothing there and the scan runs on
        // to the end.
        for (const USBDeviceFilter* filter : row.filters)
            if (filter->type == type)
                return filter;
    }
    // Reached when no row has this product ID, or none of the matching rows holds a record of the
    // requested type.
    return nullptr;
}

// Same search as the overload above, but a row only counts when the vendor also matches. Worked
// example: with the library's vendor ID and 0x1660, a zero type returns that row's HID record,
// just as the product-only overload would.
const USBDeviceFilter* USBDeviceDB::getDeviceFilter(std::uint16_t vendorID, std::uint16_t productID,
                                                    eUSBDeviceType type)
{
    // Both IDs must be non-zero. A vendor of 0 is refused outright, so the generic records with
    // vendor 0 can never come back from here, whatever the product ID.
    if (vendorID == 0 || productID == 0)
        return nullptr;
    // Same table-order scan. A row whose product matches but whose first record has another vendor
    // is skipped, and the scan continues.
    for (const Entry& row : devices) {
        // Only the first filter's vendor ID decides whether the row qualifies.
        if (row.productID != productID || row.filters.front()->vendorID != vendorID)
            continue;
        // The same zero-type rule as the other overload: the row's first record, whose vendor was
        // just checked.
        if (static_cast<std::uint32_t>(type) == 0)
            return row.filters.front();
        // Later records in the row are matched on type alone; their vendor is not compared. In
        // this table every product record carries the same vendor ID, so the result matches what
        // checking each one would give.
        for (const USBDeviceFilter* filter : row.filters)
            if (filter->type == type)
                return filter;
    }
    // Null when no row matches both IDs, or the matching rows hold no record of the requested
    // non-zero type.
    return nullptr;
}

} // namespace QX::HWIO
