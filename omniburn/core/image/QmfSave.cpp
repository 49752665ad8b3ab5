// Saving as .qmf: the bytes go to a temporary file beside the target while
// they are hashed, and replace the target only once the digest is written,
// so a failed save leaves the previous file as it was.
#include <cryptopp/sha.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/image/QmfLayout.h"
#include "shared/common/AtomicFile.h"

namespace {

class QmfWriter {
public:
    bool Open(const char* path) { return m_out.Open(path); }
    bool Put(const void* bytes, size_t n) {
        if (n == 0) return true;
        m_digest.Update(static_cast<const CryptoPP::byte*>(bytes), n);
        return m_out.Write(bytes, n);
    }
    bool Finish() {
        uint8_t digest[qmf::kDigestSize];
        m_digest.Final(digest);
        return m_out.Write(digest, sizeof digest) && m_out.Commit();
    }
    const KVAtomicFile& Out() const { return m_out; }

private:
    KVAtomicFile m_out;
    CryptoPP::SHA256 m_digest;
};

// The header as saved: the file's own with magic, format, block count and
// trailing offset set from its content.
void SavedHeader(const ProgramFile* file, uint8_t header[qmf::kHeaderSize]) {
    std::memcpy(header, file->header, qmf::kHeaderSize);
    std::memcpy(header + qmf::kMagicOffset, qmf::kMagic, sizeof qmf::kMagic);
    qmf::Put16(header + qmf::kFormatOffset, qmf::kFormat);
    qmf::Put16(header + qmf::kBlockCountOffset, uint16_t(file->blockCount));
    uint64_t trailingOffset = qmf::kHeaderSize;
    for (size_t i = 0; i < file->blockCount; ++i) trailingOffset += qmf::kRecordHeaderSize + file->blocks[i].length;
    qmf::Put32(header + qmf::kTrailingOffsetOffset, uint32_t(trailingOffset));
}

bool PutBlock(QmfWriter& out, const __SKVProgramBlock& block) {
    uint8_t record[qmf::kRecordHeaderSize] = {};
    std::memcpy(record, block.name, strnlen(block.name, KV_PF_MAX_NAME_LENGTH));
    qmf::Put32(record + qmf::kNameSize, block.start);
    qmf::Put32(record + qmf::kNameSize + 4, block.length);
    return out.Put(record, sizeof record) && out.Put(block.data, block.length);
}

// 0 or KV_PF_SAVE_FAILED with the reason.
int Save(const ProgramFile* file, const char* path, const uint8_t header[qmf::kHeaderSize]) {
    QmfWriter out;
    if (!out.Open(path) || !out.Put(header, qmf::kHeaderSize)) return KVWriteFailure(out.Out());
    for (size_t i = 0; i < file->blockCount; ++i)
        if (!PutBlock(out, file->blocks[i])) return KVWriteFailure(out.Out());
    if (!out.Put(file->trailing, KVTrailingLength(file)) || !out.Finish()) return KVWriteFailure(out.Out());
    return 0;
}

}  // namespace

std::string KVQmfBlockLimitText(uint64_t blocks) {
    return "a .qmf file holds at most " + std::to_string(qmf::kMaxBlocks) + " blocks; this file has " +
           std::to_string(blocks);
}

int PF_SaveQmf(ProgramFile* file, const char* path) {
    KVClearProgramFileProblem();
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    if (!path) return KV_PF_SAVE_FAILED;
    // The count field cannot describe more blocks, and dropping some would lose data.
    if (file->blockCount > qmf::kMaxBlocks) {
        KVSetProgramFileProblem(KVQmfBlockLimitText(file->blockCount));
        return KV_PF_SAVE_FAILED;
    }
    try {
        uint8_t header[qmf::kHeaderSize];
        SavedHeader(file, header);
        errno = 0;
        if (const int result = Save(file, path, header)) return result;
        std::memcpy(file->header, header, qmf::kHeaderSize);
        return KV_PF_SUCCESS;
    } catch (const std::bad_alloc&) {
        KVSetProgramFileProblem("not enough memory");
        return KV_PF_SAVE_FAILED;
    }
}
