#pragma once
// What tests may see of the symbol table: its records, bucket by bucket.
#include <cstddef>
#include <string>
#include <vector>

namespace qx::testing {

inline constexpr std::size_t kSymbolBucketCount = 4096;

// The texts of one bucket, in list order (newest first).
std::vector<std::string> symbol_bucket(std::size_t index);
// Every text in the table, bucket by bucket.
std::vector<std::string> symbol_table_contents();
// Whether a record lies in the arena's static buffer.
bool symbol_in_static_buffer(const void* record);

} // namespace qx::testing
