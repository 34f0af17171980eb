/*
 * Provides the heap-backed packet allocator. Blocks come from array new of unsigned char and go
 * back through array delete. The concrete allocator's tracker names its items "?".
 */
#include "support/gp/RegularAllocator.h"

namespace QX::GP::DETAIL {

namespace {
// What the allocator's tracker calls the things it tracks.
constexpr char unknownItemName[] = "?";
} // namespace

ResourceTrackerBase::~ResourceTrackerBase() = default;
TUResourceTracker::~TUResourceTracker() = default;
RegularAllocatorBase::~RegularAllocatorBase() = default;

void* TURegularAllocatorWT::allocatePacket(std::size_t size)
{
    // Array new of zero bytes still gives a distinct block, so size zero needs no special case.
    return new unsigned char[size];
}

void TURegularAllocatorWT::deallocatePacket(void* packet)
{
    delete[] static_cast<unsigned char*>(packet);
}

} // namespace QX::GP::DETAIL

namespace QX::GP::DA {

RegularAllocator::RegularAllocator()
    : m_tracker(QX::GP::DETAIL::unknownItemName)
{
}

RegularAllocator::~RegularAllocator() = default;

} // namespace QX::GP::DA
