#pragma once
// The status line's colours and the icons of the operator's message boxes.

#include <cstdint>

// Status colours as colour values 0x00BBGGRR.
enum : uint32_t {
    KV_STATUS_BLACK = 0,
    KV_STATUS_RED = 255,
};

enum class MessageIcon { None, Information, Warning, Error };
