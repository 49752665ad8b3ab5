#pragma once
// Livemend's keys in the product INI file and how an address is read from
// their text: the chip's ordinary and update addresses (also edited on the
// Setting page) and the address the last switch moved the chip to.

#include <cstdint>
#include <optional>
#include <string_view>

namespace livemend {

constexpr const wchar_t* ADDRESS_SECTION = L"AddressConfig";
constexpr const wchar_t* SLAVE_ADDRESS_KEY = L"SlaveAddress1";
constexpr const wchar_t* ONLINE_ADDRESS_KEY = L"OnlineAddress";
constexpr const wchar_t* TEMP_ADDRESS_KEY = L"TempAddress";

// What the switch reads when a key is absent, and what the Setting page shows.
constexpr const wchar_t* SWITCH_ADDRESS_DEFAULT = L"0";
constexpr const wchar_t* PAGE_SLAVE_ADDRESS_DEFAULT = L"0x11";
constexpr const wchar_t* PAGE_ONLINE_ADDRESS_DEFAULT = L"0x22";
constexpr int TEMP_ADDRESS_DEFAULT = 0x1A;

// The switch's reading: optional blanks and sign, "0x" or "0X" for
// hexadecimal, else decimal; digits up to the first other character (none
// gives 0); the low 8 bits.
uint8_t AddressFromSetting(std::wstring_view text);

// The Setting page's reading: the whole text, blanks around it aside, is
// "0x" or "0X" and hexadecimal digits, or decimal digits, of a value from 0
// to 255; anything else is no address (nullopt), so that the page keeps
// the address it had instead of storing a made-up one.
std::optional<uint8_t> AddressFromPageText(std::wstring_view text);

}  // namespace livemend
