// A raw image: the whole file as one block without a name at address 0.
#include <cstdint>

#include "omniburn/core/ProgramFile.h"
#include "omniburn/core/ProgramFileModel.h"

int PF_LoadBin(ProgramFile** out, const char* path) {
    return programfile::Load(out, path, KV_PF_LOAD_FAILED, [](InputFile& in, ProgramFile* file) {
        // Only a regular file has a size; a block's length has 32 bits.
        if (!in.IsRegular() || in.Remaining() > int64_t(UINT32_MAX)) return int(KV_PF_LOAD_FAILED);
        const uint32_t size = uint32_t(in.Remaining());
        uint8_t* bytes = programfile::Allocate(file, size);
        if (in.Read(bytes, size) != int64_t(size)) return int(KV_PF_LOAD_FAILED);
        return programfile::AddOwnedBlock(file, "", 0, size, bytes);
    });
}
