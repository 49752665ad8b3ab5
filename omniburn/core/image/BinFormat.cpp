// A raw image: the whole file as one block without a name at address 0.
#include <algorithm>
#include <cstdint>
#include <string>

#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileLoaders.h"
#include "omniburn/core/image/ProgramFileModel.h"
#include "omniburn/core/image/ProgramFileProblem.h"

namespace {

constexpr uint64_t kLongest = UINT32_MAX;  // a block's length has 32 bits
constexpr size_t kPiece = 1 << 20;

int TooLong() {
    KVSetProgramFileProblem("a .bin file holds at most 4 GiB - 1 bytes");
    return KV_PF_LOAD_FAILED;
}

int Unreadable() {
    KVSetProgramFileProblem("the file could not be read whole");
    return KV_PF_LOAD_FAILED;
}

// The size a file says it has is where reading starts, not where it ends:
// a file of /proc says 0 and has content, and a file may grow while it is read.
int ReadBin(InputFile& in, ProgramFile* file) {
    if (uint64_t(in.Remaining()) > kLongest) return TooLong();
    const uint32_t told = uint32_t(in.Remaining());
    uint8_t* bytes = programfile::Allocate(file, told);
    if (in.Read(bytes, told) != int64_t(told)) return Unreadable();
    uint8_t next = 0;
    const int64_t more = in.Read(&next, 1);
    if (more < 0) return Unreadable();
    if (more == 0) return programfile::AddOwnedBlock(file, "", 0, told, bytes);

    std::string whole(reinterpret_cast<const char*>(bytes), told);
    whole += char(next);
    for (int64_t got = 1; got > 0;) {
        const size_t at = whole.size();
        whole.resize(at + kPiece);
        got = in.Read(whole.data() + at, kPiece);
        if (got < 0) return Unreadable();
        whole.resize(at + size_t(got));
        if (whole.size() > kLongest) return TooLong();
    }
    bytes = programfile::Allocate(file, whole.size());
    std::copy(whole.begin(), whole.end(), bytes);
    return programfile::AddOwnedBlock(file, "", 0, uint32_t(whole.size()), bytes);
}

}  // namespace

int KVLoadBin(ProgramFile** out, const char* path, uint8_t* fileDigest) {
    return programfile::Load(out, path, KV_PF_LOAD_FAILED, ReadBin, fileDigest);
}

int PF_LoadBin(ProgramFile** out, const char* path) { return KVLoadBin(out, path, nullptr); }
