#pragma once
// The fuzz targets: one function per loader, each run on arbitrary bytes and
// checking what must hold for every input. An invariant that fails ends the
// process (abort), so that libFuzzer keeps the input and the replay test of
// the corpus fails.

#include <cstddef>
#include <cstdint>
#include <string>

struct SFuzzTarget {
    const char* name;  // also the name of its corpus folder
    int (*run)(const uint8_t* data, size_t size);
};

// Every target, ended by {nullptr, nullptr}.
extern const SFuzzTarget kFuzzTargets[];
const SFuzzTarget* FindFuzzTarget(const std::string& name);

int FuzzQmf(const uint8_t* data, size_t size);
int FuzzHex(const uint8_t* data, size_t size);
int FuzzBin(const uint8_t* data, size_t size);
int FuzzIniRead(const uint8_t* data, size_t size);
int FuzzIniWrite(const uint8_t* data, size_t size);
int FuzzIniList(const uint8_t* data, size_t size);
int FuzzPageProfile(const uint8_t* data, size_t size);
int FuzzEditorData(const uint8_t* data, size_t size);

// A file of the process's own temporary folder (removed at exit) holding the
// bytes; the same name is rewritten at each call.
std::string FuzzFile(const char* name, const uint8_t* data, size_t size);
std::string FuzzPath(const char* name);

[[noreturn]] void FuzzFailed(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) FuzzFailed(#condition, __FILE__, __LINE__); \
    } while (0)
