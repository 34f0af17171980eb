#pragma once
// Interned byte strings. Every symbol made from equal text refers to the same
// record, and records live until the process exits: a symbol is a pointer
// that can be copied, compared and kept for ever. Text is any byte sequence
// (pointer and length); zero bytes are ordinary bytes.
#include <boost/container/pmr/memory_resource.hpp>
#include <boost/container/pmr/string.hpp>
#include <boost/intrusive/unordered_set_hook.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace qx {

// The arena that records and their texts come from: a monotonic resource over
// a static buffer, which turns to the default memory resource once the buffer
// is used up. Created on the first call; it never frees a single block.
boost::container::pmr::memory_resource* get_storage();

class symbol {
public:
    // One interned text. The link is the table's; a record is never changed
    // once it is in the table.
    struct symbol_data : boost::intrusive::unordered_set_base_hook<> {
        using arena_string = boost::container::pmr::string;

        // Builds a record in storage that the caller took from the arena; the
        // text is copied into the arena.
        symbol_data(const char* text, std::size_t length);

        std::string_view text() const;

        std::variant<arena_string, std::string_view> m_text;
        std::uint64_t m_hash;
    };

    // Interns the text. Throws the allocation failure when memory runs out;
    // nothing is added then.
    symbol(const char* text, std::size_t length);
    explicit symbol(std::string_view text) : symbol(text.data(), text.size()) {}

    std::string_view text() const { return m_data->text(); }
    std::uint64_t hash() const { return m_data->m_hash; }
    const symbol_data* data() const { return m_data; }

    // Equal texts give the same record, so comparing records is comparing
    // texts. The order is the records' order in memory: stable for the life
    // of the process, but not alphabetical.
    friend bool operator==(const symbol& a, const symbol& b) { return a.m_data == b.m_data; }
    friend bool operator<(const symbol& a, const symbol& b) { return a.m_data < b.m_data; }

private:
    const symbol_data* m_data;
};

} // namespace qx
