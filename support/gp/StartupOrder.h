#pragma once
// The order in which the libraries build their process-wide objects before
// main. Across translation units the linker decides the order of static
// initialisers unless told otherwise, so every such object of the device
// library's start-up data and of the support library carries one of these
// priorities (GCC's init_priority: a lower number is built earlier). Objects
// with the same priority in one unit are built in the order of their
// definitions. Each object's destructor is registered for exit right after it
// is built, so exit destroys everything in the reverse order.
//
//   200-299   the platform stand-in's own statics
//   1100-1199 the application's compiled-in resource sets
//   1200-1299 the device table and the trace settings
//   1300-1399 the device library's remaining start-up data (groups A, B)
//   1400-1499 the support library: user-interface resources, the platform
//             unit (the observer class), the general-purpose objects (the
//             log-channel symbols first), system hooks, folder names and the
//             logger registry
//
// Nothing built here depends on an object of another step; the symbol table
// is created on first use.
namespace QX::StartupOrder {

inline constexpr int DeviceLibraryGroupA = 1310;  // cropper, IPC statics, HID cache
inline constexpr int DeviceLibraryGroupB = 1320;  // colour names and palettes, "Don't care"

inline constexpr int UserInterfaceResources = 1410;  // group 1
inline constexpr int GeneralPurposePlatform = 1420;  // group 2: observer class, system info
inline constexpr int GeneralPurpose = 1430;          // group 3, in one unit in its own order
inline constexpr int SystemHooks = 1440;             // group 4
inline constexpr int FolderNames = 1450;             // group 5
inline constexpr int LoggerRegistry = 1460;          // group 6

} // namespace QX::StartupOrder
