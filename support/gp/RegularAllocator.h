#pragma once
// Packet allocators: blocks of bytes for whoever asks, from the heap.
#include "support/gp/ResourceTracker.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace QX::GP::DETAIL {

class RegularAllocatorBase {
public:
    virtual void* allocatePacket(std::size_t size) = 0;
    virtual void deallocatePacket(void* packet) = 0;
    virtual ~RegularAllocatorBase();
};

class TURegularAllocatorWT : public RegularAllocatorBase {
public:
    // A new block of size bytes (any size, zero included); throws the
    // standard allocation failure when memory runs out.
    void* allocatePacket(std::size_t size) override;
    // Gives back a block of allocatePacket; null is accepted and ignored.
    void deallocatePacket(void* packet) override;
};

class TURegularAllocator : public TURegularAllocatorWT {
};

} // namespace QX::GP::DETAIL

namespace QX::GP::DA {

class RegularAllocator : public QX::GP::DETAIL::TURegularAllocator {
public:
    RegularAllocator();
    ~RegularAllocator() override;

    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;

    const QX::GP::DETAIL::TUResourceTracker& tracker() const { return m_tracker; }

protected:
    // Usage counts, for allocators that account for their packets.
    std::size_t m_packetsOut = 0;
    std::size_t m_bytesOut = 0;
    std::size_t m_peakBytes = 0;
    std::uint32_t m_flags = 0;

private:
    QX::GP::DETAIL::TUResourceTracker m_tracker;
    std::recursive_mutex m_mutex;
};

} // namespace QX::GP::DA
