// Program, and the CRC word and margin verify it shares with Verify.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/frame/Format.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

using namespace ac912x;

namespace {

// A range of whole words to write: the words that hold the bytes of one or
// more runs, with the bytes no run holds left blank (0xFF).
struct SWordRun {
    // The block's base is already included, so the writer adds only the offset within the run.
    uint32_t first = 0;  // word address on the chip
    std::vector<uint8_t> bytes;

    uint32_t Words() const { return static_cast<uint32_t>(bytes.size() / WORD_BYTES); }
};

// Runs that share a word are written as one, so that no word is written twice.
std::vector<SWordRun> WordRunsOf(const CKVProgramImage& image, uint32_t base) {
    // Relies on runs that are not empty and come in ascending address order, since each is
    // compared with the last word run alone.
    std::vector<SWordRun> words;
    for (const SKVImageRun& run : image.Runs()) {
        const uint64_t s = uint64_t(run.start) + base;
        const uint32_t first = static_cast<uint32_t>(s / WORD_BYTES);
        const uint32_t last = static_cast<uint32_t>((s + run.bytes.size() - 1) / WORD_BYTES);
        // With base 0, bytes 0 to 5 fill words 0 and 1. A next run of bytes 6 to 9 starts in word
        // 1 and is merged, growing the buffer to 12 bytes; one starting at byte 8 would open a new
        // word run.
        if (words.empty() || first > words.back().first + words.back().Words() - 1) words.push_back({first, {}});
        SWordRun& into = words.back();
        into.bytes.resize(size_t(last - into.first + 1) * WORD_BYTES, 0xFF);
        std::memcpy(into.bytes.data() + (s - uint64_t(into.first) * WORD_BYTES), run.bytes.data(), run.bytes.size());
    }
    return words;
}

}  // namespace

// Only notes that a whole file is coming and then declines the walk. The blocks arrive through the
// image calls, which find the operation already begun and keep its one choice of OTP block.
int CKVACDCOTPProgram::OnBlockWalk(Operation operation) {
    m_operation.BeginFile(operation == Operation::Program ? CKVOtpOperation::Kind::Program
                                                          : CKVOtpOperation::Kind::Verify);
    return KV_BB_NOT_IMPLEMENTED;
}

bool CKVACDCOTPProgram::TargetOf(const CKVProgramImage& image, int block, Target& target) {
    const uint64_t base = uint64_t(block) * BLOCK_BYTES;
    if (base + image.End() > MEMORY_BYTES) {
        // The chip's word address would wrap onto cells the file does not name.
        Messages().SetError(KVFormat("Address 0x%llX-0x%llX lies outside the OTP memory",
                                     static_cast<unsigned long long>(base + image.First()),
                                     static_cast<unsigned long long>(base + image.End() - 1)));
        return false;
    }
    // The base turns image addresses into chip addresses, while the second value is the chip
    // address of the image's first byte, from which the CRC and verify offsets count.
    target = {static_cast<uint32_t>(base), static_cast<uint32_t>(base + image.First()), block};
    return true;
}

// Shared start of an image call. Continue comes before the refusal check, so a refusal must end
// the operation again or the pages would stay locked out.
int CKVACDCOTPProgram::BeginImage(CKVOtpOperation::Kind kind, const CKVProgramImage& image) {
    m_operation.Continue(kind);
    m_notes.clear();
    // The CRC lines of a long block stay for the short ones after it (a trim block).
    if (image.Bytes() > PAGE_BYTES) m_crcText.clear();
    const int refused = Refusal(kind);
    if (refused) m_operation.End();
    return refused;
}

int CKVACDCOTPProgram::OnProgramImage(const CKVProgramImage& image) {
    if (const int refused = BeginImage(CKVOtpOperation::Kind::Program, image)) return refused;
    CKVExitAction supply;
    int r = PowerUp(true, supply);
    int block = m_settings.block;
    if (r == 0 && m_settings.Automatic()) {
        // A later block of the same file takes the block chosen earlier without a new blank
        // search, which would reject it once the first data is burned.
        block = m_operation.ChosenBlock();
        if (block < 0) {
            r = FindBlankBlock(block);
            if (r == 0)
                m_operation.Choose(block);
            else if (r == KV_MP_VERIFY_FAILED)
                Messages().SetError("No Available Block: both OTP blocks are programmed");
        }
    }
    Target target;
    if (r == 0) r = TargetOf(image, block, target) ? ProgramTarget(image, target) : KV_BB_BAD_PARAMETER;
    // Runs on success and failure alike, before the messages are completed.
    supply.Run();
    AppendDetail(r);
    AppendNotes();
    // Success leaves the operation under way for the file's next block; a failure ends it, and
    // with it the chosen block.
    if (r) m_operation.End();
    return r;
}

// Burns the image, reports the CRC words and then verifies under the margin conditions. The first
// failure returns at once, and cells already burned stay so.
int CKVACDCOTPProgram::ProgramTarget(const CKVProgramImage& image, const Target& target) {
    const bool automatic = m_settings.Automatic();
    int r = 0;
    // A fixed block must be blank where each run goes, before anything burns.
    if (!automatic)
        for (const SKVImageRun& run : image.Runs())
            if ((r = m_link.RangeBlankTest(static_cast<int32_t>(run.start + target.base),
                                           static_cast<uint32_t>(m_settings.blankLength))))
                return r;
    // TrimWrite reads each register back, so a wrong trim stops the work before the first cell is
    // burned.
    if ((r = m_link.TrimWrite(0, TRIM0_NORMAL)) || (r = m_link.TrimWrite(2, TRIM2_PROGRAM))) return r;

    const std::vector<SWordRun> runs = WordRunsOf(image, target.base);
    const Window window = VerifyWindow(image);
    // Progress counts words: two margin passes over a 16-word window plus 100 words to write make
    // 132 steps. The total has to match the Advance calls below and in MarginVerify.
    uint64_t steps = uint64_t(MarginPasses()) * window.words.size();
    for (const SWordRun& run : runs) steps += run.Words();
    CKVOperationProgress progress(Manager(), steps);

    for (const SWordRun& run : runs) {
        const uint32_t words = run.Words();
        // Pages are counted from the run's first word. A run of PAGE_WORDS + 3 words goes out as
        // one page write and three word writes.
        const uint32_t pages = words / PAGE_WORDS;
        for (uint32_t p = 0; p < pages; ++p) {
            if ((r = m_link.PageWrite(run.first + PAGE_WORDS * p, run.bytes.data() + PAGE_BYTES * p,
                                      m_settings.writeDelay, m_settings.writeRetry)))
                return r;
            progress.Advance(PAGE_WORDS);
        }
        for (uint32_t w = pages * PAGE_WORDS; w < words; ++w) {
            if ((r = m_link.WordWrite(run.first + w, run.bytes.data() + WORD_BYTES * w))) return r;
            progress.Advance();
        }
    }

    const uint32_t crcAddress = CrcAddress(target);
    // With a fixed block, a CRC address of 0x1000 and an image starting at 0x200 give 0xE00. A CRC
    // word before the image wraps to a huge offset, which CrcWordInImage turns down as outside the
    // data.
    const uint32_t offset = crcAddress - target.s;
    if (CrcWordInImage(image, offset)) {
        uint8_t file[4], chip[4];
        // The file's word is read at its image address and the chip's at its chip address. Both
        // are reported here but not compared.
        image.Read(uint64_t(image.First()) + offset, 4, file);
        m_crcText = KVFormat("File CRC 0x%08X\r\n", WordOf(file));
        if ((r = m_link.WordRead(crcAddress / WORD_BYTES, chip))) return r;
        m_crcText += KVFormat("Read CRC 0x%08X\r\n", WordOf(chip));
        Messages().AppendInfo(m_crcText);
        Messages().AppendError(m_crcText);
    }
    // Noted before the verify, so that the message tells of a shortened window even when the
    // verify fails.
    NoteWindow(window);
    // The extra 4 bytes make the margin range end with the CRC word itself: offset 0xFFC gives a
    // range of 0x1000 bytes.
    if ((r = MarginVerifyAll(image, window, target, offset + 4, progress))) return r;
    if (automatic) Messages().AppendInfo(KVFormat("Write Block %d successfully", target.block));
    return 0;
}

// With a fixed block the setting is an absolute chip address; with automatic choice it counts from
// the image's first byte, wherever that landed.
uint32_t CKVACDCOTPProgram::CrcAddress(const Target& target) const {
    return m_settings.crc32ByteAddr + (m_settings.Automatic() ? target.s : 0);
}

void CKVACDCOTPProgram::AppendNotes() {
    if (m_notes.empty()) return;
    const std::wstring& info = Messages().Info();
    // Gives the notes a line of their own when the info text does not already end with a line
    // break.
    if (!info.empty() && info.back() != L'\n') Messages().AppendInfo("\r\n");
    Messages().AppendInfo(m_notes);
}

bool CKVACDCOTPProgram::CrcWordInImage(const CKVProgramImage& image, uint32_t offset) {
    const uint64_t length = image.End() - image.First();
    // A CRC word wholly past the data is passed over silently. One that starts inside but is not
    // held whole gets a note: with 0x1002 bytes of data, offset 0x1000 has only two of its four
    // bytes.
    if (offset >= length) return false;
    if (image.Holds(uint64_t(image.First()) + offset, WORD_BYTES)) return true;
    m_notes += KVFormat("CRC word at data offset 0x%X reaches beyond the data: CRC not checked\r\n", offset);
    return false;
}

// Keeps word indices and not addresses, because the chip and the image add different starts to
// them. A size of 10 bytes rounds down to 2 words, and words the image does not hold whole are
// left out.
CKVACDCOTPProgram::Window CKVACDCOTPProgram::VerifyWindow(const CKVProgramImage& image) {
    Window window;
    window.wanted = m_settings.readVerifySize / WORD_BYTES;
    for (uint32_t j = 0; j < window.wanted; ++j)
        if (image.Holds(uint64_t(image.First()) + m_settings.readVerifyAddr + uint64_t(WORD_BYTES) * j, WORD_BYTES))
            window.words.push_back(j);
    return window;
}

void CKVACDCOTPProgram::NoteWindow(const Window& window) {
    if (window.words.size() < window.wanted)
        m_notes += KVFormat("Verify window 0x%X-0x%llX reaches beyond the data: %zu of %u words compared\r\n",
                            m_settings.readVerifyAddr,
                            static_cast<unsigned long long>(m_settings.readVerifyAddr + uint64_t(window.wanted) * WORD_BYTES - 1),
                            window.words.size(), window.wanted);
}

int CKVACDCOTPProgram::MarginVerifyAll(const CKVProgramImage& image, const Window& window, const Target& target,
                                       uint32_t rangeLength, CKVOperationProgress& progress) {
    for (int i = 0; i < 3; ++i) {
        // MarginPasses has to count the same skip, or the progress total would not be reached.
        if (i == MARGIN_SKIPPABLE && m_settings.skipCrc8) continue;
        const int r = MarginVerify(image, window, target, rangeLength, MARGIN_CONDITIONS[i], progress);
        if (r) return r;
    }
    return 0;
}

int CKVACDCOTPProgram::MarginVerify(const CKVProgramImage& image, const Window& window, const Target& target,
                                    uint32_t rangeLength, const MarginCondition& condition,
                                    CKVOperationProgress& progress) {
    // A chip that never settles fails the verify, yet the window is still compared.
    const int settled = m_link.EnterMargin(static_cast<int32_t>(target.s), rangeLength, condition);
    // Transfer failures return here; the code for a chip that did not settle is carried on to the
    // end.
    if (settled && settled != KV_MP_VERIFY_FAILED) return settled;
    const uint32_t chipStart = m_settings.readVerifyAddr + (m_settings.Automatic() ? target.s : 0);
    // Every word of the window is compared, so that the failure says how much differs.
    CKVDifferenceCount differences;
    for (uint32_t j : window.words) {
        uint8_t chip[4], file[4];
        const int r = m_link.WordRead(chipStart / WORD_BYTES + j, chip);
        if (r) return r;
        image.Read(uint64_t(image.First()) + m_settings.readVerifyAddr + uint64_t(WORD_BYTES) * j, WORD_BYTES, file);
        // Must run before Compare, which makes Any() true: this way the detail describes the first
        // differing word and is not overwritten by later ones.
        if (std::memcmp(chip, file, WORD_BYTES) != 0 && !differences.Any())
            m_detail = KVFormat("margin verify (trim 0x%02X, command 0x%02X): word 0x%X reads 0x%08X, the image "
                                "holds 0x%08X",
                                condition.trim0, condition.command, chipStart / WORD_BYTES + j, WordOf(chip),
                                WordOf(file));
        differences.Compare(uint64_t(chipStart / WORD_BYTES + j) * WORD_BYTES, file, chip, WORD_BYTES);
        progress.Advance();
    }
    // A difference takes precedence over a chip that did not settle. With an empty window, the
    // settling result alone decides.
    if (differences.Any()) {
        m_difference = differences.First();
        return KV_MP_VERIFY_FAILED;
    }
    if (settled)
        m_detail = KVFormat("margin verify (trim 0x%02X, command 0x%02X): the chip did not settle", condition.trim0,
                            condition.command);
    return settled;
}
