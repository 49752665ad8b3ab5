#pragma once
// Loading a program file in the format its name's extension names: "qmf",
// "bin" or "hex", exact and case-sensitive (FIRMWARE.QMF is not a .qmf file).

#include <string>

#include "omniburn/core/image/ProgramFile.h"

enum class ProgramFileFormat { None, Qmf, Bin, Hex };

// The text after the last '.' of the file name; false when it has none.
bool KVFileExtension(const std::string& path, std::string& extension);
ProgramFileFormat KVProgramFileFormat(const std::string& path);
const char* KVProgramFileFormatName(ProgramFileFormat format);  // "qmf", "bin", "hex" or ""

// KV_PF_LOAD_FAILED for a name without extension, the loader's code, or
// KV_PF_INVALID_HANDLE when no loader took the file; *file is null unless 0.
// With `sha256`, a load that succeeds also gives the SHA-256 of every byte of
// the file as it read them, in 64 lower-case hexadecimal digits: the file is
// read once for both.
int KVLoadProgramFile(const std::string& path, ProgramFile** file, std::string* sha256 = nullptr);
