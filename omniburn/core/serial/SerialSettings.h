#pragma once
// A product's serial number, as its settings file declares it in [Serial]:
// where in the image each chip's serial goes, how it is written there, the
// range it comes from and the pool that hands it out (the station's own
// records file, or blocks the line's records server gives each station).
// A product without [Serial] gives every chip the same image.
//
//   [Serial]
//   Address=0x1F00     image address of the field's first byte
//   Length=4           1 to 16 bytes
//   Format=le          le, be, bcd, ascii-dec or ascii-hex
//   Width=6            ASCII: the digits, after Prefix (default: all the field)
//   Prefix=SN          ASCII: characters before the digits
//   First=1            the first serial, and the last
//   Last=999999
//   Step=1             between two serials (default 1)
//   Pool=station       station (default) or line
//   Block=100          line: serials a station reserves at a time (default 100)

#include <cstdint>
#include <string>

#include "shared/KVMemProgram.h"

enum class SerialFormat { LittleEndian, BigEndian, Bcd, AsciiDecimal, AsciiHex };
enum class SerialPool { Station, Line };

// The most a serial counts to: the records keep it as a 64-bit signed integer.
inline constexpr uint64_t KV_SERIAL_MAX = INT64_MAX;

struct SerialSettings {
    bool numbered = false;  // the product has [Serial]
    uint32_t address = 0;
    uint32_t length = 0;
    SerialFormat format = SerialFormat::LittleEndian;
    uint32_t width = 0;  // ASCII digits
    std::string prefix;  // ASCII only
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t step = 1;
    SerialPool pool = SerialPool::Station;
    uint64_t block = 100;

    // How many serials the range holds.
    uint64_t Count() const { return (last - first) / step + 1; }
    // Whether `value` is one of the range's serials.
    bool InRange(uint64_t value) const { return value >= first && value <= last && (value - first) % step == 0; }
};

// What [Serial] of a product file says; `error` names the first key that is
// wrong and why ("[Serial] Length=20: a serial has 1 to 16 bytes"), and the
// settings are then not to be used.
struct SerialSettingsRead {
    SerialSettings settings;
    std::string error;
};

SerialSettingsRead KVReadSerialSettings(const std::wstring& productIniPath);
// The field against the plug-in's memory map: empty when every byte of it
// lies in a region, else why not (naming Address and Length).
std::string KVSerialOutsideMap(const SerialSettings& settings, const __SKVMemoryMapEntry* map);
// The field against a program file: empty when the file holds every byte of it.
std::string KVSerialOutsideImage(const SerialSettings& settings, ProgramFile* file);
// "le", "be", "bcd", "ascii-dec", "ascii-hex"; "station", "line".
const char* KVSerialFormatName(SerialFormat format);
const char* KVSerialPoolName(SerialPool pool);
