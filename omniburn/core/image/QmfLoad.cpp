// Loading a .qmf file in one pass: every byte is fed to the digest as it is
// read (InputFile's, which the file's own digest is a prefix of).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileLoaders.h"
#include "omniburn/core/image/ProgramFileModel.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/image/QmfLayout.h"

namespace {

// Large reads are hashed piece by piece while the piece is still in the cache.
constexpr size_t kHashPiece = 256 << 10;

class QmfReader {
public:
    explicit QmfReader(InputFile& in) : m_in(in) { m_in.StartDigest(); }

    // 0, -57 when the file ends first, -51 on a read error.
    int Take(uint8_t* destination, size_t n) {
        while (n > 0) {
            const size_t piece = std::min(n, kHashPiece);
            const int64_t got = m_in.Read(destination, piece);
            if (got < 0) return KV_PF_LOAD_FAILED;
            if (size_t(got) < piece) return Cut();
            destination += piece;
            n -= piece;
        }
        return 0;
    }

    // Room for n bytes that the file will own. A file shorter than that
    // cannot hold them: refused before asking for the memory, since a
    // damaged length can ask for gigabytes.
    int Reserve(ProgramFile* file, uint32_t n, uint8_t** bytes) {
        if (m_in.Remaining() < int64_t(n)) return Cut();
        *bytes = programfile::Allocate(file, n);
        return 0;
    }

    // The digest of everything read so far, which the file's digest must match.
    void Computed(uint8_t computed[qmf::kDigestSize]) const { m_in.DigestSoFar(computed); }

private:
    static int Cut() {
        KVSetProgramFileProblem("the file ends before the blocks its header announces and the digest");
        return KV_PF_INVALID_FILE;
    }

    InputFile& m_in;
};

int LoadBlocks(QmfReader& reader, ProgramFile* file) {
    const uint16_t count = qmf::Get16(file->header + qmf::kBlockCountOffset);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[qmf::kRecordHeaderSize];
        if (int result = reader.Take(record, sizeof record)) return result;
        char name[qmf::kNameSize + 1] = {};  // a field without a terminator becomes a name too long
        std::memcpy(name, record, qmf::kNameSize);
        const uint32_t start = qmf::Get32(record + qmf::kNameSize);
        const uint32_t length = qmf::Get32(record + qmf::kNameSize + 4);
        if (uint64_t(start) + length > KV_PF_ADDRESS_SPACE) {
            char what[128];
            std::snprintf(what, sizeof what, "block %u at 0x%08X of %u bytes runs past address 0xFFFFFFFF", i, start,
                          length);
            KVSetProgramFileProblem(what);
            return KV_PF_INVALID_FILE;
        }
        uint8_t* bytes = nullptr;
        if (int result = reader.Reserve(file, length, &bytes)) return result;
        if (int result = reader.Take(bytes, length)) return result;
        if (int result = programfile::AddOwnedBlock(file, name, start, length, bytes)) return result;
    }
    return 0;
}

int ReadQmf(InputFile& in, ProgramFile* file) {
    QmfReader reader(in);
    if (int result = reader.Take(file->header, qmf::kHeaderSize)) {
        if (result == KV_PF_INVALID_FILE) KVSetProgramFileProblem("the file is shorter than a .qmf header (528 bytes)");
        return result;
    }
    if (std::memcmp(file->header, qmf::kMagic, qmf::kMagicChecked) != 0) {
        KVSetProgramFileProblem("not a .qmf file: it does not begin with \"QMF\"");
        return KV_PF_INVALID_FILE;
    }
    if (const uint16_t format = qmf::Get16(file->header + qmf::kFormatOffset); format != qmf::kFormat) {
        KVSetProgramFileProblem("format " + std::to_string(format) + " is not supported (only 32)");
        return KV_PF_FILE_FORMAT_NOT_SUPPORT;
    }
    if (int result = LoadBlocks(reader, file)) return result;
    const uint32_t trailingLength = KVTrailingLength(file);
    if (int result = reader.Reserve(file, trailingLength, &file->trailing)) return result;
    if (int result = reader.Take(file->trailing, trailingLength)) return result;
    uint8_t computed[qmf::kDigestSize], stored[qmf::kDigestSize];
    reader.Computed(computed);
    if (int result = reader.Take(stored, sizeof stored)) return result;
    if (std::memcmp(computed, stored, sizeof stored) == 0) return 0;
    KVSetProgramFileProblem("the SHA-256 digest does not match the content: the file is damaged");
    return KV_PF_INVALID_FILE;
}

}  // namespace

// A missing file reads as nothing, which has no magic.
int KVLoadQmf(ProgramFile** out, const char* path, uint8_t* fileDigest) {
    return programfile::Load(out, path, KV_PF_INVALID_FILE, ReadQmf, fileDigest);
}

int PF_LoadQmf(ProgramFile** out, const char* path) { return KVLoadQmf(out, path, nullptr); }
