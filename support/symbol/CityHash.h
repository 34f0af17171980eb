#pragma once
// CityHash64 of version 1.1 of the CityHash family: a fast, non-cryptographic
// 64-bit hash of a byte string. Results must stay bit-for-bit those of that
// version (the symbol table and anything that stores hashes rely on it).
#include <cstddef>
#include <cstdint>

std::uint64_t CityHash64(const char* s, std::size_t len);
