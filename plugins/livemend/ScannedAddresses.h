#pragma once
// The error message of a switch that did not find the chip: "Scanned
// Address:" and "0x%02X " for every other address seen, in the order seen.
// A list too long for the host's 255 characters keeps the entries that fit
// whole and ends with "...".

#include <cstdint>
#include <string>
#include <vector>

namespace livemend {

std::string ScannedAddressMessage(const std::vector<uint8_t>& seen);

}  // namespace livemend
