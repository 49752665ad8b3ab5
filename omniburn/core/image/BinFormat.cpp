// A raw image: the whole file as one block without a name at address 0.
#include <cstdint>

#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileLoaders.h"
#include "omniburn/core/image/ProgramFileModel.h"
#include "omniburn/core/image/ProgramFileProblem.h"

int KVLoadBin(ProgramFile** out, const char* path, uint8_t* fileDigest) {
    return programfile::Load(out, path, KV_PF_LOAD_FAILED, [](InputFile& in, ProgramFile* file) {
        // A block's length has 32 bits.
        if (in.Remaining() > int64_t(UINT32_MAX)) {
            KVSetProgramFileProblem("a .bin file holds at most 4 GiB - 1 bytes");
            return int(KV_PF_LOAD_FAILED);
        }
        const uint32_t size = uint32_t(in.Remaining());
        uint8_t* bytes = programfile::Allocate(file, size);
        if (in.Read(bytes, size) != int64_t(size)) {
            KVSetProgramFileProblem("the file could not be read whole");
            return int(KV_PF_LOAD_FAILED);
        }
        return programfile::AddOwnedBlock(file, "", 0, size, bytes);
    }, fileDigest);
}

int PF_LoadBin(ProgramFile** out, const char* path) { return KVLoadBin(out, path, nullptr); }
