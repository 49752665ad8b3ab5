// Intel HEX into a program file: every data record a block of its own, the
// records' bytes one after another in memory.
#include "omniburn/core/image/IntelHex.h"

#include <algorithm>
#include <cstring>

#include "omniburn/core/image/IntelHexReader.h"
#include "omniburn/core/image/ProgramFileModel.h"

namespace {

class BlockSink : public HexRecordSink {
public:
    BlockSink(ProgramFile* file, HexBlockLimit& limit) : m_file(file), m_limit(limit) {}

    int Data(uint32_t start, const uint8_t* bytes, size_t count) override {
        if (++m_limit.dataRecords > m_limit.maxBlocks) {
            m_limit.exceeded = true;
            return 0;  // only counted from here on
        }
        uint8_t* copy = programfile::Allocate(m_file, count);
        std::memcpy(copy, bytes, count);
        return programfile::AddOwnedBlock(m_file, "", start, uint32_t(count), copy);
    }

    // The blocks so far came from `done` bytes of the file's `total`: when
    // the rest will bring more than the block array has room for, room for
    // them and a tenth more, so that the array is moved seldom and never
    // grows to twice what the file needs.
    void Progress(uint64_t done, uint64_t total) override {
        const size_t count = m_file->blockCount;
        if (done == 0 || count == 0) return;
        const double expected = std::min(double(count) * double(total) / double(done), double(m_limit.maxBlocks));
        if (expected > double(programfile::BlockCapacity(m_file)))
            programfile::ReserveBlocks(m_file, size_t(expected * 1.1) + 16);
    }

private:
    ProgramFile* m_file;
    HexBlockLimit& m_limit;
};

}  // namespace

int KVLoadHex(ProgramFile** out, const char* path, HexBlockLimit& limit, uint8_t* fileDigest) {
    limit.dataRecords = 0;
    limit.exceeded = false;
    return programfile::Load(out, path, KV_PF_LOAD_FAILED, [&limit](InputFile& in, ProgramFile* file) {
        BlockSink sink(file, limit);
        // The records' bytes one after another, as the image they make (a
        // record's bytes are at most half its characters).
        ByteArena& bytes = file->host->bytes;
        const bool sequence = in.Size() > 0 && bytes.BeginSequence(size_t(in.Size() / 2));
        const int result = KVReadIntelHex(in, sink);
        if (sequence) bytes.EndSequence();
        return result == 0 && limit.exceeded ? int(KV_PF_LOAD_FAILED) : result;
    }, fileDigest);
}

int PF_LoadHex(ProgramFile** out, const char* path) {
    HexBlockLimit unlimited;
    return KVLoadHex(out, path, unlimited, nullptr);
}
