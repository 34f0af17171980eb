#pragma once
// What the device library knows about devices before it looks at the bus: the
// predefined filter records and the table of known devices that groups them
// by product. The records are constant data from load time; the table is
// built before main and read-only afterwards, so lookups take no lock.
#include "hwio/USBDeviceFilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace QX::HWIO {

class USBDeviceDB {
public:
    USBDeviceDB() = delete;

    // The maker's vendor ID, and the Meridan R7 G2's application-mode product ID.
    static constexpr std::uint16_t kVendorID = 0xF1A7;
    static constexpr std::uint16_t kMeridanPilvarR7G2ProductID = 0x1540;

    // One known device. A row owns the storage of its two lists only; the texts
    // and filter records they point to are constants.
    struct Entry {
        std::vector<const char*> names;                 // display name first, then other names and short codes
        std::vector<const USBDeviceFilter*> filters;    // never empty: lookups read the first without a test
        std::uint16_t productID = 0;                    // 0 in the generic rows
        std::uint16_t flags = 0;
        const char* hidReportLayout = nullptr;          // HID report layout text, or none
        std::array<std::uint8_t, 8> profile = {};
        std::uint8_t displayKind = 0;
        std::uint16_t displayWidth = 0;
        std::uint16_t displayHeight = 0;
        std::uint8_t displayVariant = 0;
    };

    // The known devices: the four generic rows, then the product rows.
    static const std::vector<Entry> devices;

    // The filter of the given type in the first row of that product ID that
    // has one; type value 0 means the first such row's first filter, whatever
    // its type. Product ID 0 gives null. The result points at a constant record.
    static const USBDeviceFilter* getDeviceFilter(std::uint16_t productID, eUSBDeviceType type);
    // The same over the rows whose product ID matches and whose first filter
    // carries the vendor ID. Vendor or product ID 0 gives null.
    static const USBDeviceFilter* getDeviceFilter(std::uint16_t vendorID, std::uint16_t productID,
                                                  eUSBDeviceType type);

    // Generic records, reached by name only (their rows have product ID 0).
    static const USBDeviceFilter USBDevices;
    static const USBDeviceFilter HIDDevices;
    static const USBDeviceFilter QXUSBDevices;
    static const USBDeviceFilter QXHIDDevices;

    // The Meridan R7 G2, both with its application-mode product ID.
    static const USBDeviceFilter MeridanPilvarR7G2;
    static const USBDeviceFilter MeridanPilvarR7G2DFU;

    // The maker's other devices.
    static const USBDeviceFilter MeridanKorvinK7G3;
    static const USBDeviceFilter MeridanKorvinK7G3DFU;
    static const USBDeviceFilter MeridanKorvinK7G3DFUBoot;
    static const USBDeviceFilter MeridanTalonM4DFU;
    static const USBDeviceFilter MeridanTalonM4;
    static const USBDeviceFilter MeridanLumenX7Mini;
    static const USBDeviceFilter MeridanLumenX7MiniDFU;
    static const USBDeviceFilter MeridanVantleK9G2DFU;
    static const USBDeviceFilter MeridanVantleK9G2;
    static const USBDeviceFilter MeridanDrumlinV1G3DFU;
    static const USBDeviceFilter MeridanOrrinM7ProDFU;
    static const USBDeviceFilter MeridanOrrinM7Pro;
    static const USBDeviceFilter MeridanSableT5MiniAudio;
    static const USBDeviceFilter MeridanBriskK3PlusDFU;
    static const USBDeviceFilter MeridanBriskK3Plus;
    static const USBDeviceFilter MeridanSableT6DFU;
    static const USBDeviceFilter MeridanSableT6;
    static const USBDeviceFilter MeridanHalcyR5G3DFU;
    static const USBDeviceFilter MeridanCorvaneT5G3DFU;
    static const USBDeviceFilter MeridanSableV6G3DFU;
    static const USBDeviceFilter MeridanSableV6G3;
    static const USBDeviceFilter MeridanKestraM7Audio;
    static const USBDeviceFilter MeridanDrumlinM3G2DFU;
    static const USBDeviceFilter MeridanDrumlinM3G2;
    static const USBDeviceFilter MeridanDrumlinM2MiniDFU;
    static const USBDeviceFilter MeridanDrumlinM2Mini;
    static const USBDeviceFilter MeridanLumenV5DFU;
    static const USBDeviceFilter MeridanLumenV5;
    static const USBDeviceFilter MeridanSableK3MiniDFU;
    static const USBDeviceFilter MeridanSableK3Mini;
    static const USBDeviceFilter MeridanCorvaneM5G3DFU;
    static const USBDeviceFilter MeridanCorvaneM5G3;
    static const USBDeviceFilter MeridanBriskX5StudioDFU;
    static const USBDeviceFilter MeridanBriskX5Studio;
    static const USBDeviceFilter MeridanNerithX6ProDFU;
    static const USBDeviceFilter MeridanNerithX6Pro;
    static const USBDeviceFilter MeridanCorvaneM3Plus;
    static const USBDeviceFilter MeridanCorvaneM3PlusDFU;
    static const USBDeviceFilter MeridanCorvaneM3PlusBD;
    static const USBDeviceFilter MeridanAstrelT2ProDFU;
    static const USBDeviceFilter MeridanAstrelT2Pro;
    static const USBDeviceFilter MeridanVantleS2StudioDFU;
    static const USBDeviceFilter MeridanVantleS2Studio;
    static const USBDeviceFilter MeridanOrrinV4MiniDFU;
    static const USBDeviceFilter MeridanOrrinV4Mini;
    static const USBDeviceFilter MeridanTalonK5MiniAudio;
    static const USBDeviceFilter MeridanNerithR3ProAudio;
    static const USBDeviceFilter MeridanKorvinM3PlusDFU;
    static const USBDeviceFilter MeridanKorvinM3Plus;
    static const USBDeviceFilter MeridanPilvarT6ProAudio;
    static const USBDeviceFilter MeridanVantleV8G3DFU;
    static const USBDeviceFilter MeridanVantleV8G3;
    static const USBDeviceFilter MeridanBriskX5G2DFU;
    static const USBDeviceFilter MeridanBriskX5G2;
    static const USBDeviceFilter MeridanOrrinV4PlusDFU;
    static const USBDeviceFilter MeridanOrrinV4Plus;
    static const USBDeviceFilter MeridanPilvarV3StudioDFU;
    static const USBDeviceFilter MeridanPilvarV3Studio;
    static const USBDeviceFilter MeridanAstrelV4MiniAudio;
    static const USBDeviceFilter MeridanAstrelV1G3DFU;
    static const USBDeviceFilter MeridanAstrelV1G3;
    static const USBDeviceFilter MeridanTesselM8Mini;
    static const USBDeviceFilter MeridanTesselM8MiniDFU;
    static const USBDeviceFilter MeridanTesselV6ProDFU;
    static const USBDeviceFilter MeridanTesselV6Pro;
    static const USBDeviceFilter MeridanQuillX2PlusAudio;
    static const USBDeviceFilter MeridanKestraT5PlusDFU;
    static const USBDeviceFilter MeridanLumenS5ProDFU;
    static const USBDeviceFilter MeridanVantleX5Pro;
    static const USBDeviceFilter MeridanVantleX5ProDFU;
    static const USBDeviceFilter MeridanVantleX5ProDFUBoot;
    static const USBDeviceFilter MeridanPilvarM7MiniDFU;
    static const USBDeviceFilter MeridanPilvarM7Mini;
    static const USBDeviceFilter MeridanKestraV5StudioDFU;
    static const USBDeviceFilter MeridanKestraV5Studio;
    static const USBDeviceFilter MeridanBriskX9StudioDFU;
    static const USBDeviceFilter MeridanBriskX9Studio;
    static const USBDeviceFilter MeridanKestraT6Plus;
    static const USBDeviceFilter MeridanKestraT6PlusDFU;
    static const USBDeviceFilter MeridanKestraT6PlusBD;
    static const USBDeviceFilter MeridanHalcyR4StudioAudio;
    static const USBDeviceFilter MeridanHalcyX7DFU;
    static const USBDeviceFilter MeridanHalcyX7;
    static const USBDeviceFilter MeridanLumenK4ProDFU;
    static const USBDeviceFilter MeridanLumenK4Pro;
    static const USBDeviceFilter MeridanNerithR4;
    static const USBDeviceFilter MeridanNerithR4DFU;
    static const USBDeviceFilter MeridanAstrelV7Audio;
    static const USBDeviceFilter MeridanKestraT7MiniAudio;
    static const USBDeviceFilter MeridanSableS4G2DFU;
    static const USBDeviceFilter MeridanSableS4G2;
    static const USBDeviceFilter MeridanCorvaneX1MiniDFU;
    static const USBDeviceFilter MeridanCorvaneX1Mini;
    static const USBDeviceFilter MeridanSableR1MiniAudio;
    static const USBDeviceFilter MeridanDrumlinK2ProDFU;
    static const USBDeviceFilter MeridanDrumlinK2Pro;
    static const USBDeviceFilter MeridanAstrelT7MiniDFU;
    static const USBDeviceFilter MeridanAstrelT7Mini;
    static const USBDeviceFilter MeridanTesselR6G2DFU;
    static const USBDeviceFilter MeridanTesselR6G2;
    static const USBDeviceFilter MeridanTesselV2G3DFU;
    static const USBDeviceFilter MeridanBriskR2ProAudio;
    static const USBDeviceFilter MeridanAstrelK3Studio;
    static const USBDeviceFilter MeridanAstrelK3StudioDFU;
    static const USBDeviceFilter MeridanAstrelK3StudioBD;
    static const USBDeviceFilter MeridanLumenR8Studio;
    static const USBDeviceFilter MeridanLumenR8StudioDFU;
    static const USBDeviceFilter MeridanLumenR8StudioBD;
    static const USBDeviceFilter MeridanLumenR6G2Audio;
    static const USBDeviceFilter MeridanCorvaneT2ProAudio;
    static const USBDeviceFilter MeridanNerithS4Plus;
    static const USBDeviceFilter MeridanNerithS4PlusDFU;
};

} // namespace QX::HWIO
