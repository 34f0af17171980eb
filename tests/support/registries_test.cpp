// The support library's process-wide objects as start-up leaves them: the
// registries empty, the hooks unset, the tables and texts filled, the packet
// allocator working.
#include "support/gp/Autolock.h"
#include "support/gp/Defaults.h"
#include "support/gp/DeviceNotification.h"
#include "support/gp/Features.h"
#include "support/gp/FileContainer.h"
#include "support/gp/FileTypeManager.h"
#include "support/gp/Message.h"
#include "support/gp/Region.h"
#include "support/gp/Startup_testing.h"
#include "support/gp/SymbolicFolders.h"
#include "support/gp/SystemInfo.h"
#include "support/gp/VolumeManager.h"
#include "support/uia/ResourceMap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace QX::GP;

TEST(Registries, FilesystemNamesAreTheEightKnownOnesMatchedByteByByte)
{
    // The map iterates in key order, so inOrder is alphabetical, while the values table below
    // follows the numbering 1 to 8.
    const auto& names = QX::GP::testing::filesystemByName();
    // ASSERT stops the test here, so the iterator walk below cannot run past end() when there are
    // fewer than eight entries.
    ASSERT_EQ(names.size(), 8u);
    const char* inOrder[] = {"apfs", "exfat", "hfs", "lifs", "msdos", "ntfs", "smbfs", "udf"};
    auto it = names.begin();
    for (const char* name : inOrder)
        EXPECT_EQ((it++)->first, name);
    const struct {
        const char* name;
        int value;
    } values[] = {{"apfs", 1}, {"exfat", 2}, {"hfs", 3}, {"ntfs", 4}, {"smbfs", 5}, {"udf", 6}, {"msdos", 7}, {"lifs", 8}};
    // at() throws for a missing name, so an absent filesystem fails the test instead of yielding a
    // default value.
    for (const auto& v : values)
        EXPECT_EQ(names.at(v.name), v.value) << v.name;
    // Lookup is exact: a name in upper case, an unknown name and a name with a trailing space all
    // miss.
    EXPECT_EQ(names.count("APFS"), 0u);
    EXPECT_EQ(names.count("ext4"), 0u);
    EXPECT_EQ(names.count("apfs "), 0u);
}

TEST(Registries, FileTypeTablesHaveTheirEmptySlots)
{
    // Each capacity equals its size, so the tables are sized exactly, and every slot stays null
    // until a type or group fills it.
    EXPECT_EQ(FileTypeManager::s_stdTypes.size(), 16u);
    EXPECT_EQ(FileTypeManager::s_stdTypes.capacity(), 16u);
    EXPECT_EQ(FileTypeManager::s_stdGroups.size(), 5u);
    EXPECT_EQ(FileTypeManager::s_stdGroups.capacity(), 5u);
    for (auto* t : FileTypeManager::s_stdTypes)
        EXPECT_EQ(t, nullptr);
    for (auto* g : FileTypeManager::s_stdGroups)
        EXPECT_EQ(g, nullptr);
    EXPECT_TRUE(FileTypeManager::s_registeredTypes.empty());
    EXPECT_TRUE(FileTypeManager::s_registeredGroups.empty());
}

TEST(Registries, FixedTexts)
{
    EXPECT_EQ(QX::GP::testing::uriFileScheme(), "file://");
    EXPECT_EQ(QX::GP::testing::uri2FileScheme(), "file://");
    EXPECT_EQ(FileContainer::INVALID_ENTRY, "/\\/\\");
    // The escapes make the stored text four characters long: two slashes and two single
    // backslashes.
    EXPECT_EQ(FileContainer::INVALID_ENTRY.size(), 4u);
    EXPECT_EQ(DETAIL::DEFAULTS::g_uniqueString, "QXUniquePropertyUUID");
    EXPECT_EQ(qx::filesystem::testing::makerFolder(), "Quorvex");
    EXPECT_EQ(qx::filesystem::testing::userContentFolder(), "User Content");
    EXPECT_EQ(qx::filesystem::testing::logsFolder(), "Logs");

    // 8-4-4-4-12 upper-case hexadecimal digits.
    const std::string& uuid = DETAIL::DEFAULTS::g_uniqueValue;
    // The length is 36: 32 hex digits plus 4 hyphens, which under 8-4-4-4-12 fall at 8, 13
    // (8+1+4), 18 and 23.
    ASSERT_EQ(uuid.size(), 36u);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(uuid[i], '-') << i;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uuid[i])) &&
                        !std::islower(static_cast<unsigned char>(uuid[i])))
                << i;
    }
}

TEST(Registries, EverythingElseStartsEmptyOrUnset)
{
    EXPECT_TRUE(QX::GP::testing::debugTraceGroups().empty());
    EXPECT_FALSE(Message::s_showMessageFunctor);
    EXPECT_FALSE(Features::s_additionalLookup);
    EXPECT_TRUE(Features::s_toggles.empty());
    EXPECT_FALSE(qx::system::testing::sleepHookSet());
    EXPECT_FALSE(qx::system::testing::wakeHookSet());
    EXPECT_TRUE(DETAIL::s_mapSymbolicFolders.empty());
    EXPECT_TRUE(VolumeManager::s_collVolumeInfos.empty());
    EXPECT_TRUE(VolumeManager::s_collListeners.empty());
    EXPECT_TRUE(DeviceNotification::m_collListeners.empty());
    EXPECT_TRUE(SystemInfo::s_strComputerName.empty());
    EXPECT_TRUE(SystemInfo::s_strProcessorName.empty());
    EXPECT_TRUE(DETAIL::DEFAULTS::g_strUserDir.empty());
    EXPECT_TRUE(g_userKey.empty());
    EXPECT_TRUE(QX::UIA::ResourceFacade::g_theResourceMap.m_sets.empty());
    EXPECT_EQ(qx::logging::testing::loggerCount(), 0u);
    EXPECT_EQ(qx::logging::testing::logLevelProviderCount(), 0u);
    // The process-wide lock is free.
    EXPECT_TRUE(DETAIL::Autolock::s_mutex.try_lock());
    DETAIL::Autolock::s_mutex.unlock();
}

TEST(Registries, TheHeapHandsOutAndTakesBackPackets)
{
    DETAIL::RegularAllocatorBase& heap = Region::s_heap;
    EXPECT_STREQ(Region::s_heap.tracker().name(), "?");
    // A request for zero bytes must still return a non-null packet, and that packet is given back
    // like any other.
    void* empty = heap.allocatePacket(0);
    EXPECT_NE(empty, nullptr);
    heap.deallocatePacket(empty);
    // Handing back nullptr is expected to do nothing.
    heap.deallocatePacket(nullptr);
    auto* bytes = static_cast<unsigned char*>(heap.allocatePacket(100));
    // Writing the first and last byte touches both ends of the 100-byte packet before it is
    // returned.
    bytes[0] = 1;
    bytes[99] = 2;
    heap.deallocatePacket(bytes);
}
