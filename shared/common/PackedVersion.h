#pragma once
// A module's file version "a.b.c.d" packed one hexadecimal digit per part:
// a in bits 12-15 down to d in bits 0-3 ("2.0.4.7" -> 0x2047). Each module
// gets its version text compiled in as OMNIBURN_FILE_VERSION.

#include <cstdint>
#include <string>

uint32_t KVPackVersion(const char* text);

// "%X.%X.%X" of the three upper digits, as the About box shows it.
std::string KVVersionText(uint32_t packed);
