#pragma once
// A serial as the chip holds it: the field's bytes in the product's format,
// and back. le and be are the number in Length bytes, least or most
// significant first; bcd two decimal digits a byte, most significant first;
// ascii-dec and ascii-hex the Prefix, then Width digits (upper-case hex),
// with leading zeros.

#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/core/serial/SerialSettings.h"

// The field's Length bytes for `value`, which the settings' range holds.
std::vector<uint8_t> KVSerialBytes(const SerialSettings& settings, uint64_t value);
// The serial the field's bytes hold; false when they hold none in this
// format (a blank chip's 0xFF, a prefix that differs, a digit that is none).
bool KVSerialOfBytes(const SerialSettings& settings, const uint8_t* bytes, uint64_t& value);
// The serial as people read it: the ASCII field's text ("SN000123"), else
// the number in decimal.
std::string KVSerialText(const SerialSettings& settings, uint64_t value);
