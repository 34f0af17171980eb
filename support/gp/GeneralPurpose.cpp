// The general-purpose library's process-wide objects, and the volume event
// dispatcher whose lock is one of them.
//
// Build order before main: every object of this unit carries the priority
// QX::StartupOrder::GeneralPurpose (see support/gp/StartupOrder.h): after the
// observer class of GeneralPurposePlatform_mac.cpp and before the system
// hooks, folder names and logger registry. Within the unit they are built in
// the order of their definitions below, the log-channel symbols first, each
// one's destructor registered right after it is built; exit destroys them
// from the bottom up. Keep that order when adding objects.
#include "support/gp/Autolock.h"
#include "support/gp/Defaults.h"
#include "support/gp/DeviceNotification.h"
#include "support/gp/Features.h"
#include "support/gp/FileContainer.h"
#include "support/gp/FileTypeManager.h"
#include "support/gp/Filesystem.h"
#include "support/gp/LogChannels.h"
#include "support/gp/Message.h"
#include "support/gp/Region.h"
#include "support/gp/StartupOrder.h"
#include "support/gp/Startup_testing.h"
#include "support/gp/SymbolicFolders.h"
#include "support/gp/VolumeManager.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#define QX_GP_STARTUP __attribute__((init_priority(QX::StartupOrder::GeneralPurpose)))

namespace QX::GP::logging {
// The first symbols of the process: they also create the symbol table.
qx::symbol general QX_GP_STARTUP{"gp", 2};
qx::symbol resource_tracker QX_GP_STARTUP{"gp.resource.tracker", 19};
} // namespace QX::GP::logging

namespace QX::GP {
namespace {
std::set<std::string> s_setDebugTraceGroups QX_GP_STARTUP;
}

Message::ShowMessageFunctor Message::s_showMessageFunctor QX_GP_STARTUP;
} // namespace QX::GP

namespace QX::GP::DETAIL {
std::map<std::string, std::string> s_mapSymbolicFolders QX_GP_STARTUP;
}

namespace {
std::string k_URIFileScheme QX_GP_STARTUP{"file://"};
std::string k_URI2FileScheme QX_GP_STARTUP{"file://"};
} // namespace

namespace QX::GP {
std::string FileContainer::INVALID_ENTRY QX_GP_STARTUP{"/\\/\\"};
}

namespace QX::GP::DETAIL {
namespace {
// Guards the four file-type tables. Ready from load time; only its
// destruction is registered here.
[[maybe_unused]] std::mutex s_mtxTypesGroups QX_GP_STARTUP;
} // namespace
} // namespace QX::GP::DETAIL

namespace QX::GP {
std::vector<std::unique_ptr<FileTypeDescr>> FileTypeManager::s_registeredTypes QX_GP_STARTUP;
std::vector<std::unique_ptr<FileTypeGroupDescr>> FileTypeManager::s_registeredGroups QX_GP_STARTUP;
std::vector<const FileTypeDescr*> FileTypeManager::s_stdTypes QX_GP_STARTUP(kStandardTypeCount, nullptr);
std::vector<const FileTypeGroupDescr*> FileTypeManager::s_stdGroups QX_GP_STARTUP(kStandardGroupCount, nullptr);

namespace {
[[maybe_unused]] std::recursive_mutex volumeInfoMutex QX_GP_STARTUP;  // guards s_collVolumeInfos
[[maybe_unused]] std::recursive_mutex listenersMutex QX_GP_STARTUP;   // guards s_collListeners
} // namespace

std::vector<VolumeInfo> VolumeManager::s_collVolumeInfos QX_GP_STARTUP;
std::vector<VolumeManager::ListenerEntry> VolumeManager::s_collListeners QX_GP_STARTUP;

namespace {
// Filesystem kinds by type name, matched byte by byte.
std::map<std::string, FilesystemType> s_filesystemByName QX_GP_STARTUP{
    {"apfs", eFilesystemAPFS},   {"exfat", eFilesystemExFAT}, {"hfs", eFilesystemHFS},
    {"ntfs", eFilesystemNTFS},   {"smbfs", eFilesystemSMB},   {"udf", eFilesystemUDF},
    {"msdos", eFilesystemMSDOS}, {"lifs", eFilesystemLIFS},
};
} // namespace

QX::GP::DA::RegularAllocator Region::s_heap QX_GP_STARTUP;

std::vector<DeviceNotificationListener*> DeviceNotification::m_collListeners QX_GP_STARTUP;
namespace {
std::recursive_mutex deviceNotificationListenerMutex QX_GP_STARTUP;  // guards m_collListeners
}

std::vector<bool> Features::s_toggles QX_GP_STARTUP;
std::function<bool(int)> Features::s_additionalLookup QX_GP_STARTUP;
} // namespace QX::GP

namespace QX::GP::DETAIL {
std::recursive_mutex Autolock::s_mutex QX_GP_STARTUP;
}

namespace QX::GP::DETAIL::DEFAULTS {
std::string g_uniqueString QX_GP_STARTUP{"QXUniquePropertyUUID"};
std::string g_uniqueValue QX_GP_STARTUP{"5F0C2A7E-9B41-4D3A-8E62-1C7B9F04D2A6"};
std::string g_strUserDir QX_GP_STARTUP;
} // namespace QX::GP::DETAIL::DEFAULTS

namespace QX::GP {
std::string g_userKey QX_GP_STARTUP;
}

#undef QX_GP_STARTUP

// ---- The volume event dispatcher ----------------------------------------------

namespace QX::GP {

std::recursive_mutex& DeviceNotification::listenerMutex()
{
    return deviceNotificationListenerMutex;
}

void DeviceNotification::onVolumeChanged(DeviceNotificationListener::eState state, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(deviceNotificationListenerMutex);
    // A listener may change the list during its call: index it afresh after
    // every call, never through an iterator that the change may have spoilt.
    for (std::size_t index = 0; index < m_collListeners.size(); ++index)
        m_collListeners[index]->onVolumeEvent(state, path);
}

} // namespace QX::GP

// ---- Test access ----------------------------------------------------------------

namespace QX::GP::testing {

const std::set<std::string>& debugTraceGroups()
{
    return s_setDebugTraceGroups;
}

const std::string& uriFileScheme()
{
    return k_URIFileScheme;
}

const std::string& uri2FileScheme()
{
    return k_URI2FileScheme;
}

const std::map<std::string, FilesystemType>& filesystemByName()
{
    return s_filesystemByName;
}

} // namespace QX::GP::testing
