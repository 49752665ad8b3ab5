#pragma once
// One chip's image: a copy of the loaded program file with that chip's own
// bytes (its serial, then the seals its plug-in makes anew) written in. The
// loaded file is never changed, neither in memory nor on disk: the copy
// shares the bytes of every block it leaves as they are and copies only the
// blocks a patch touches. It lives for one operation, and the loaded file
// must outlive it.

#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/core/image/ProgramFileModel.h"

class NumberedImage {
public:
    NumberedImage() = default;
    NumberedImage(const NumberedImage&) = delete;
    NumberedImage& operator=(const NumberedImage&) = delete;

    // The copy of `file`; false (with `problem`) when memory runs out.
    bool CopyOf(ProgramFile* file, std::string& problem);
    // Writes `bytes` at `address` into the copy; false (changing nothing)
    // when the copy does not hold every one of those addresses.
    bool Patch(uint32_t address, const std::vector<uint8_t>& bytes);
    ProgramFile* File() const { return m_file.get(); }
    void Forget();

private:
    programfile::Owned m_file;
    std::vector<bool> m_copied;  // per block: its bytes are the copy's own
};
