#pragma once
// PostgreSQL's binary forms are big-endian.

#include <cstdint>
#include <string>

inline void KVAppendBigEndian(std::string& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}
