/*
 * Describes a program file by one of two routes, chosen by its format. Hex records go to a span
 * sink, while the other formats are loaded as a model whose ID, spans and names are copied before
 * it is closed. Both routes fill the same summary, and a comparison of the file's identity around
 * the read ties the digest to one state of the file.
 */
#include "omniburn/core/image/ProgramFileSummary.h"

#include <cstring>

#include "omniburn/core/image/FileDigest.h"
#include "omniburn/core/image/HexSpans.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/image/ProgramFileModel.h"
#include "omniburn/core/image/ProgramFileProblem.h"

namespace {

std::string HexText(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // The high four bits come first: 0xA5 gives "a5".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Intel HEX without the model: the reader's checks and the clash rule on the records' addresses.
int SummarizeHex(const std::string& path, KVProgramFileSummary& summary) {
    uint8_t digest[32];
    ProgramFile* file = nullptr;
    HexSpanSink spans;
    const int result = programfile::Load(
        &file, path.c_str(), KV_PF_LOAD_FAILED, [&](InputFile& in, ProgramFile*) { return KVReadIntelHex(in, spans); },
        digest);
    // The records went to the sink, so the file object Load made is of no further use.
    PF_Close(file);
    if (result != 0) return result;
    // idInfo and names keep their defaults here, zeros and none.
    summary.blocks = spans.Spans();
    summary.sha256 = HexText(digest, sizeof digest);
    return 0;
}

int SummarizeLoaded(const std::string& path, KVProgramFileSummary& summary) {
    ProgramFile* file = nullptr;
    const int result = KVLoadProgramFile(path, &file, &summary.sha256);
    if (result != 0) return result;
    PF_GetIdInfo(file, summary.idInfo);
    bool named = false;
    for (size_t i = 0; i < file->blockCount; ++i) {
        const __SKVProgramBlock& block = file->blocks[i];
        summary.blocks.push_back({block.start, block.length});
        named = named || block.name[0];
    }
    // One named block is enough to give every block an entry, so that an index means the same
    // block in both vectors: with three blocks and only the second named, names has three entries,
    // two of them empty.
    if (named) {
        summary.names.resize(file->blockCount);
        for (size_t i = 0; i < file->blockCount; ++i) std::memcpy(summary.names[i].data(), file->blocks[i].name, 32);
    }
    PF_Close(file);
    return 0;
}

}  // namespace

// The length scan stops at the field's 32 bytes, so a name without a terminator still ends there.
std::string KVProgramFileSummary::Name(size_t block) const {
    if (block >= names.size()) return "";
    return std::string(names[block].data(), strnlen(names[block].data(), names[block].size()));
}

int KVSummarizeProgramFile(const std::string& path, KVProgramFileSummary& summary) {
    // SummarizeLoaded appends its blocks, so a summary used before must be emptied first.
    summary = KVProgramFileSummary();
    KVClearProgramFileProblem();
    // The digest is of the bytes read: the file must be the same before the read and after it.
    FileIdentity before, after;
    const bool examined = KVFileIdentityOf(path, before);
    const int result = KVProgramFileFormat(path) == ProgramFileFormat::Hex ? SummarizeHex(path, summary)
                                                                           : SummarizeLoaded(path, summary);
    if (result != 0) {
        summary = KVProgramFileSummary();
        return result;
    }
    // An identity that could not be taken, before or after, counts as a change.
    if (!(examined && KVFileIdentityOf(path, after) && before == after)) {
        summary = KVProgramFileSummary();
        KVSetProgramFileProblem("The file changed while it was loaded: its digest is unknown.");
        return KV_PF_LOAD_FAILED;
    }
    return 0;
}
