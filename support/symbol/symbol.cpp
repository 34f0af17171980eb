/*
 * Interns byte strings in one process-wide intrusive hash set with a fixed bucket array, guarded
 * by a mutex. Records and their texts come from a monotonic arena over a static buffer. The symbol
 * constructor looks the text up by its CityHash64 under the lock. On a miss it builds a record in
 * a 64-byte arena block and links it in. get_symbol_table creates the arena before the table, so
 * exit destroys the table first.
 */
#include "support/symbol/symbol.h"

#include "support/symbol/CityHash.h"
#include "support/symbol/symbol_testing.h"

#include <boost/container/pmr/monotonic_buffer_resource.hpp>
#include <boost/container/pmr/global_resource.hpp>
#include <boost/intrusive/unordered_set.hpp>

#include <mutex>
#include <new>

namespace qx {

namespace {

// Room for 1152 record blocks of 64 bytes, less whatever the records' text copies take from the
// same buffer.
constexpr std::size_t kStorageBytes = 73728;
constexpr std::size_t kRecordBytes = 64;
constexpr std::size_t kRecordAlignment = 16;
constexpr std::size_t kBucketCount = 4096;

static_assert(sizeof(symbol::symbol_data) <= kRecordBytes);
static_assert(alignof(symbol::symbol_data) <= kRecordAlignment);
static_assert((kBucketCount & (kBucketCount - 1)) == 0, "buckets are chosen by masking");

alignas(16) unsigned char g_bufferStorage[kStorageBytes];

std::string_view view(const symbol::symbol_data& record)
{
    return record.text();
}

struct hash_by_string {
    std::size_t operator()(const symbol::symbol_data& record) const { return record.m_hash; }
    // The same hash that each record stores at construction, so a looked-up text reaches the
    // bucket its record was filed in.
    std::size_t operator()(std::string_view text) const { return CityHash64(text.data(), text.size()); }
};

struct equal_by_string {
    static bool same(std::string_view a, std::string_view b)
    {
        // Equal sizes are checked first. An empty view may carry any pointer, so compare runs only
        // when there are bytes.
        return a.size() == b.size() && (a.empty() || std::char_traits<char>::compare(a.data(), b.data(), a.size()) == 0);
    }
    bool operator()(const symbol::symbol_data& a, const symbol::symbol_data& b) const { return same(view(a), view(b)); }
    bool operator()(std::string_view a, const symbol::symbol_data& b) const { return same(a, view(b)); }
    bool operator()(const symbol::symbol_data& a, std::string_view b) const { return same(view(a), b); }
};

namespace bi = boost::intrusive;
using symbol_set = bi::unordered_set<symbol::symbol_data, bi::hash<hash_by_string>, bi::equal<equal_by_string>,
                                     bi::constant_time_size<false>, bi::power_2_buckets<true>>;

// The one table of the process. Its buckets live inside it; it never grows.
struct symbol_table {
    // m_buckets is declared before m_set, so the array already exists when the set is handed it.
    symbol_table() : m_set(symbol_set::bucket_traits(m_buckets, kBucketCount)) {}

    ~symbol_table()
    {
        // Records go back to the arena bucket by bucket; the arena itself is
        // torn down later, as it was created earlier.
        boost::container::pmr::memory_resource* storage = get_storage();
        m_set.clear_and_dispose([storage](symbol::symbol_data* record) {
            record->~symbol_data();
            // Size and alignment match the symbol constructor's allocate call.
            storage->deallocate(record, kRecordBytes, kRecordAlignment);
        });
    }

    symbol_set::bucket_type m_buckets[kBucketCount];
    symbol_set m_set;
    std::mutex m_mutex;
};

symbol_table& get_symbol_table()
{
    // The arena first, so that exit tears the table down before it.
    get_storage();
    // A function-local static, built on first use with the language's thread-safe initialisation,
    // so static initialisers in other units find it ready.
    static symbol_table s_symboltable;
    return s_symboltable;
}

} // namespace

boost::container::pmr::memory_resource* get_storage()
{
    // Further blocks come from the default resource current when this is first built.
    static boost::container::pmr::monotonic_buffer_resource g_bufferResource(
        g_bufferStorage, kStorageBytes, boost::container::pmr::get_default_resource());
    return &g_bufferResource;
}

// The text is copied into an arena string, and the hash is taken from the caller's bytes with the
// function lookups use.
symbol::symbol_data::symbol_data(const char* text, std::size_t length)
    : m_text(std::in_place_index<0>, text, length, arena_string::allocator_type(get_storage()))
    , m_hash(CityHash64(text, length))
{
}

std::string_view symbol::symbol_data::text() const
{
    // Returns the owned arena string when the record holds one, otherwise the stored view.
    if (const auto* owned = std::get_if<arena_string>(&m_text))
        return std::string_view(owned->data(), owned->size());
    return std::get<std::string_view>(m_text);
}

symbol::symbol(const char* text, std::size_t length)
{
    symbol_table& table = get_symbol_table();
    // A zero length may come with a null pointer. The literal gives the key a valid pointer, so
    // every empty input finds the same record.
    const std::string_view key(length == 0 ? "" : text, length);

    // Lookup and insertion share one lock, so two threads interning the same text cannot add two
    // records.
    std::lock_guard<std::mutex> lock(table.m_mutex);
    auto found = table.m_set.find(key, hash_by_string(), equal_by_string());
    if (found != table.m_set.end()) {
        m_data = &*found;
        return;
    }

    boost::container::pmr::memory_resource* storage = get_storage();
    // A fixed block that the static_asserts show fits any record. The text is allocated separately
    // by the record's string.
    void* block = storage->allocate(kRecordBytes, kRecordAlignment);
    symbol_data* record;
    try {
        record = ::new (block) symbol_data(key.data(), key.size());
    } catch (...) {
        storage->deallocate(block, kRecordBytes, kRecordAlignment);
        throw;
    }
    // The set files it by the stored hash, at the head of its bucket.
    table.m_set.insert(*record);
    m_data = record;
}

namespace testing {

// Walks one bucket's list under the table's lock. index must be below 4096.
std::vector<std::string> symbol_bucket(std::size_t index)
{
    symbol_table& table = get_symbol_table();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    std::vector<std::string> texts;
    for (auto it = table.m_set.begin(index); it != table.m_set.end(index); ++it)
        texts.emplace_back(it->text());
    return texts;
}

std::vector<std::string> symbol_table_contents()
{
    std::vector<std::string> texts;
    // Each bucket takes and releases the lock on its own, so a symbol interned meanwhile may or
    // may not appear.
    for (std::size_t i = 0; i < kBucketCount; ++i)
        for (auto& text : symbol_bucket(i))
            texts.push_back(std::move(text));
    return texts;
}

bool symbol_in_static_buffer(const void* record)
{
    // An address compare against the buffer's bounds. Records placed after the buffer ran out lie
    // outside it.
    const auto* p = static_cast<const unsigned char*>(record);
    return p >= g_bufferStorage && p < g_bufferStorage + kStorageBytes;
}

} // namespace testing

} // namespace qx
