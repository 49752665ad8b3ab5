#pragma once
// The three loaders with the digest of the file they load: when fileDigest
// is not null, it receives the SHA-256 of every byte of the file as the
// load read it (32 bytes), the bytes past a HEX end record included, so
// that the digest is of what was loaded whatever happens to the file later.

#include <cstdint>

#include "omniburn/core/image/ProgramFile.h"

int KVLoadQmf(ProgramFile** file, const char* path, uint8_t* fileDigest);
int KVLoadBin(ProgramFile** file, const char* path, uint8_t* fileDigest);
