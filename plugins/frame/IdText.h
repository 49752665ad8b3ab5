#pragma once
// The ID text of a chip that answers its ID as 20 bytes: four bytes shown in
// hexadecimal, then the name held in bytes 4 to 19.

#include <cstdint>
#include <string>

enum : size_t { KV_ID_ANSWER_SIZE = 20 };

// "%X%X%X%X%s": bytes 0-3 in upper-case hexadecimal without leading zeros,
// then bytes 4..k, k the last byte that is neither 0x00 nor 0xFF, with each
// 0x00 inside shown as a space.
std::string KVIdTextFrom20Bytes(const uint8_t answer[KV_ID_ANSWER_SIZE]);
