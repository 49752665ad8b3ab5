/*
 * Converts a ROM file by one of two routes. HEX to HEX, and HEX to .bin while the addresses rise,
 * pass each record from the reader through a sink into the writer; everything else is loaded as a
 * ProgramFile and saved from there. The sinks remember whether the target side stopped the read,
 * because the reader returns a plain code for both sides. ConvertOutcome::loaded carries that
 * distinction to the caller, and a target is committed only after the whole source was read
 * without an error.
 */
#include "omniburn/core/image/ProgramFileConvert.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "omniburn/core/image/HexSpans.h"
#include "omniburn/core/image/ImageWriters.h"
#include "omniburn/core/image/IntelHex.h"
#include "omniburn/core/image/IntelHexReader.h"
#include "omniburn/core/image/ProgramFileExport.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/image/ProgramFileModel.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/image/QmfLayout.h"

namespace {

struct Closer {
    void operator()(ProgramFile* file) const { PF_Close(file); }
};
using FilePtr = std::unique_ptr<ProgramFile, Closer>;

std::string Address(uint64_t address) {
    char text[16];
    // The cast keeps the whole value, as the callers pass block or record starts, which have 32
    // bits.
    std::snprintf(text, sizeof text, "0x%08X", unsigned(address));
    return text;
}

std::string StartNote(uint64_t lowest, uint8_t fill) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the image starts at %s; the .bin file holds it from address 0, the bytes before it set to 0x%02X",
                  Address(lowest).c_str(), fill);
    return text;
}

// The source to read and the target to write, for a conversion that streams;
// false, with the outcome, when either cannot be opened.
bool OpenBoth(const std::string& source, const std::string& target, InputFile& in, KVAtomicFile& out,
              ConvertOutcome& outcome) {
    if (!programfile::OpenInput(in, source.c_str())) {
        outcome.result = KV_PF_LOAD_FAILED;
        return false;
    }
    // Cleared so that an errno left by an earlier call cannot pass for the reason this open
    // failed.
    errno = 0;
    if (!out.Open(target)) {
        // The source could be opened, so the failure counts as the target's and not as a failed
        // load.
        outcome.loaded = true;
        outcome.result = KVWriteFailure(out);
        return false;
    }
    return true;
}

// HEX records in address order, straight into the image.
class StreamSink : public HexRecordSink {
public:
    static constexpr int kOutOfOrder = 1;

    explicit StreamSink(FlatImageWriter& image) : m_image(image) {}

    int Data(uint32_t start, const uint8_t* bytes, size_t count) override {
        // An empty record holds no byte, so its address counts neither for the order nor for the
        // lowest start.
        if (count == 0) return 0;
        // The image is written front to back, so a record below the point already reached cannot
        // be placed. The positive code ends the read without reporting a problem, and the caller
        // takes the other route.
        if (start < m_image.End()) return kOutOfOrder;
        if (uint64_t(start) + count > FlatImageWriter::kLongest) {
            // The end is kept so that the caller can name it in the problem text once the read has
            // stopped.
            m_tooLong = uint64_t(start) + count;
            return KV_PF_SAVE_FAILED;
        }
        // Addresses rise here, so the first record with data sets this and later ones leave it
        // alone.
        if (m_lowest > start) m_lowest = start;
        if (!m_image.Put(start, bytes, count)) {
            m_writeFailed = true;
            return KV_PF_SAVE_FAILED;
        }
        return 0;
    }

    bool WriteFailed() const { return m_writeFailed; }
    // The end of the record that made the image too long for a .bin file; 0 when none did.
    uint64_t TooLong() const { return m_tooLong; }
    uint64_t Lowest() const { return m_lowest; }

private:
    // Borrowed: the writer must outlive the sink.
    FlatImageWriter& m_image;
    bool m_writeFailed = false;
    uint64_t m_tooLong = 0;
    // UINT64_MAX stands for no data yet; it lies above every 32-bit start, so the first comparison
    // replaces it.
    uint64_t m_lowest = UINT64_MAX;
};

// False when the records do not come in address order (nothing is written then).
bool StreamHexToBin(const std::string& source, const std::string& target, const ConvertOptions& options,
                    ConvertOutcome& outcome) {
    InputFile in;
    KVAtomicFile out;
    // True means the outcome is settled, here as a failure, so the caller must not go on to the
    // in-memory route.
    if (!OpenBoth(source, target, in, out, outcome)) return true;
    FlatImageWriter image(out, options.fill);
    StreamSink sink(image);
    const int result = KVReadIntelHex(in, sink);
    // Returns before Commit and with the outcome untouched, so the caller can start afresh and
    // read the source a second time.
    if (result == StreamSink::kOutOfOrder) return false;
    // A read that the sink stopped still counts as loaded, because the source was not at fault; a
    // bad checksum, for example, leaves this false.
    outcome.loaded = result == 0 || sink.WriteFailed() || sink.TooLong();
    outcome.result = sink.WriteFailed() ? KVWriteFailure(out) : result;
    // Set after the read, so that this text replaces the one the reader gave for the line where it
    // stopped.
    if (sink.TooLong()) KVSetProgramFileProblem(FlatImageWriter::TooLong(sink.TooLong()));
    if (result == 0 && !out.Commit()) outcome.result = KVWriteFailure(out);
    // Data that starts at 0x1000 puts 4096 fill bytes in front, which the note tells the user; a
    // source without data gets no note.
    if (outcome.result == 0 && sink.Lowest() != UINT64_MAX && sink.Lowest() > 0)
        outcome.notes.push_back(StartNote(sink.Lowest(), options.fill));
    return true;
}

// HEX records straight into HEX records, in file order as the model would
// hold them as blocks.
class HexForward : public HexRecordSink {
public:
    explicit HexForward(HexRecordWriter& hex) : m_hex(hex) {}
    int Data(uint32_t start, const uint8_t* bytes, size_t count) override {
        // The cast is lossless, as a record carries at most 255 bytes.
        if (m_hex.Block(start, bytes, uint32_t(count))) return 0;
        // The reader passes on a negative code whether the source or the target failed; this flag
        // tells the two apart afterwards.
        m_failed = true;
        return KV_PF_SAVE_FAILED;
    }
    bool Failed() const { return m_failed; }

private:
    HexRecordWriter& m_hex;
    bool m_failed = false;
};

// The file KVSaveHex writes of the loaded file, without holding the image:
// the load's checks on the records' addresses, their bytes written as they come.
void StreamHexToHex(const std::string& source, const std::string& target, const ConvertOptions& options,
                    ConvertOutcome& outcome) {
    InputFile in;
    KVAtomicFile out;
    if (!OpenBoth(source, target, in, out, outcome)) return;
    HexRecordWriter hex(out, options.recordSize);
    HexForward forward(hex);
    // The address checks sit between the reader and the writer. Each object borrows the one
    // declared before it, so the order of these declarations matters.
    HexSpanSink checked(&forward);
    const int result = KVReadIntelHex(in, checked);
    outcome.loaded = result == 0 || forward.Failed();
    outcome.result = forward.Failed() ? KVWriteFailure(out) : result;
    // Finish has to succeed before Commit is tried, so a HEX file without its ending does not
    // replace the target.
    if (result == 0 && !(hex.Finish() && out.Commit())) outcome.result = KVWriteFailure(out);
}

// What a .bin or .hex target leaves out of the source.
std::vector<std::string> LostNotes(ProgramFile* file, const char* format) {
    std::vector<std::string> lost;
    bool id = false;
    // The range covers the ID and the mask together; one byte that is not zero in either makes
    // them worth a mention.
    for (size_t i = qmf::kIdOffset; i < qmf::kBlockCountOffset; ++i) id = id || file->header[i] != 0;
    if (id) lost.push_back("the chip ID and its mask");
    size_t named = 0;
    for (size_t i = 0; i < file->blockCount; ++i) named += file->blocks[i].name[0] != 0;
    if (named) lost.push_back(std::to_string(named) + (named == 1 ? " block name" : " block names"));
    if (KVTrailingLength(file)) lost.push_back(std::to_string(KVTrailingLength(file)) + " bytes of trailing data");
    if (lost.empty()) return {};
    std::string text = std::string("a .") + format + " file does not hold ";
    // Joins the items as a sentence: three of them read "the chip ID and its mask, 2 block names
    // and 16 bytes of trailing data".
    for (size_t i = 0; i < lost.size(); ++i) text += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
    return {text + "; they are left out"};
}

uint64_t Lowest(ProgramFile* file) {
    uint64_t lowest = UINT64_MAX;
    // Empty blocks are skipped, as their start says nothing about where data begins; UINT64_MAX
    // comes back when no block holds data.
    for (size_t i = 0; i < file->blockCount; ++i)
        if (file->blocks[i].length > 0 && file->blocks[i].start < lowest) lowest = file->blocks[i].start;
    return lowest;
}

}  // namespace

ConvertOutcome KVConvertProgramFile(const std::string& source, const std::string& target, const ConvertOptions& options) {
    KVClearProgramFileProblem();
    ConvertOutcome outcome;
    const ProgramFileFormat from = KVProgramFileFormat(source), to = KVProgramFileFormat(target);
    if (to == ProgramFileFormat::None || options.recordSize < 1 || options.recordSize > 255) {
        // The source has not been looked at yet; loaded is set so that the code is not taken for
        // the load's.
        outcome.loaded = true;
        outcome.result = KV_PF_BAD_PARAMETER;
        return outcome;
    }
    // When the records are out of order this condition is false and control falls through to the
    // load below, where KVSaveBin sorts the blocks.
    if (from == ProgramFileFormat::Hex && to == ProgramFileFormat::Bin &&
        StreamHexToBin(source, target, options, outcome))
        return outcome;
    if (from == ProgramFileFormat::Hex && to == ProgramFileFormat::Hex) {
        StreamHexToHex(source, target, options, outcome);
        return outcome;
    }

    ProgramFile* raw = nullptr;
    if (from == ProgramFileFormat::Hex && to == ProgramFileFormat::Qmf) {
        // Refused at the first block too many, whatever the rest holds.
        HexBlockLimit limit;
        limit.maxBlocks = qmf::kMaxBlocks;
        outcome.result = KVLoadHex(&raw, source.c_str(), limit, nullptr);
        // Both conditions are needed: a load that failed with another code keeps that code. Here
        // the source is sound as far as it was read and the target format is what cannot hold it,
        // hence the save's code.
        if (limit.exceeded && outcome.result == KV_PF_LOAD_FAILED) {
            KVSetProgramFileProblem(KVQmfBlockLimitText(limit.dataRecords));
            outcome.loaded = true;
            outcome.result = KV_PF_SAVE_FAILED;
            return outcome;
        }
    } else {
        outcome.result = KVLoadProgramFile(source, &raw);
    }
    // Takes ownership before the first return below; a failed load leaves null, for which the
    // deleter is not called.
    FilePtr file(raw);
    if (outcome.result != 0) return outcome;
    outcome.loaded = true;

    switch (to) {
    case ProgramFileFormat::Qmf:
        outcome.result = PF_SaveQmf(file.get(), target.c_str());
        break;
    case ProgramFileFormat::Bin:
        outcome.notes = LostNotes(file.get(), "bin");
        if (const uint64_t lowest = Lowest(file.get()); lowest != UINT64_MAX && lowest > 0)
            outcome.notes.push_back(StartNote(lowest, options.fill));
        outcome.result = KVSaveBin(file.get(), target.c_str(), options.fill);
        break;
    case ProgramFileFormat::Hex:
        outcome.notes = LostNotes(file.get(), "hex");
        outcome.result = KVSaveHex(file.get(), target.c_str(), options.recordSize);
        break;
    // Refused at the top; the case is here to complete the switch.
    case ProgramFileFormat::None:
        break;
    }
    // The notes describe a target that was not written, so they go when the save fails.
    if (outcome.result != 0) outcome.notes.clear();
    return outcome;
}
