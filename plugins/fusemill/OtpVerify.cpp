// Verify: the CRC word and the margin verifies of the block the image went to.
#include "plugins/frame/Format.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

using namespace ac912x;

// Powers the chip up, settles which block to check, hands it to VerifyTarget and then reports.
// Each step runs only while r is still 0, so the first failure carries through to the messages and
// the return value.
int CKVACDCOTPProgram::OnVerifyImage(const CKVProgramImage& image) {
    if (const int refused = BeginImage(CKVOtpOperation::Kind::Verify, image)) return refused;
    CKVExitAction supply;
    int r = PowerUp(false, supply);
    if (r == 0) {
        int block = m_settings.block;
        if (m_settings.Automatic()) {
            block = m_operation.ChosenBlock();
            // A block the operation already holds is used as it is. A negative value means none
            // was chosen, so the chip is searched and the result remembered.
            if (block < 0) {
                r = FindProgrammedBlock(block);
                if (r == 0) m_operation.Choose(block);
            }
            if (r == 0) {
                const std::string verified = KVFormat("Block %d is verified as", block);
                // The outcome is not known yet, so the line goes into both texts.
                Messages().AppendInfo(verified);
                Messages().AppendError(verified);
            }
        }
        Target target;
        if (r == 0) r = TargetOf(image, block, target) ? VerifyTarget(image, target) : KV_BB_BAD_PARAMETER;
    }
    // A chip with nothing programmed has nothing that could fail.
    if (r == 0)
        Messages().AppendInfo("Success\r\n");
    else if (r == RESULT_NO_PROGRAMMED_BLOCK)
        Messages().SetError("No block is programmed: the chip is blank\r\n");
    else
        Messages().AppendError("Fail\r\n");
    supply.Run();
    Messages().AppendInfo(m_crcText);
    Messages().AppendError(m_crcText);
    AppendDetail(r);
    AppendNotes();
    if (r) m_operation.End();
    return r;
}

// Compares the CRC word first, if the image holds one; a mismatch returns before any margin pass
// is run.
int CKVACDCOTPProgram::VerifyTarget(const CKVProgramImage& image, const Target& target) {
    const uint32_t crcAddress = CrcAddress(target);
    const uint32_t offset = crcAddress - target.s;
    const Window window = VerifyWindow(image);
    // The extra step stands for the CRC check: 2 passes over 100 words would make 201 steps.
    CKVOperationProgress progress(Manager(), uint64_t(MarginPasses()) * window.words.size() + 1);
    if (CrcWordInImage(image, offset)) {
        uint8_t bytes[4];
        image.Read(uint64_t(image.First()) + offset, 4, bytes);
        const uint32_t file = WordOf(bytes);
        // Set before the chip is read, so that the file's value is still reported when the read
        // fails.
        m_crcText = KVFormat("File CRC 0x%08X\r\n", file);
        uint8_t chip[4];
        // WordRead counts in words, hence the division of the byte address.
        const int r = m_link.WordRead(crcAddress / WORD_BYTES, chip);
        if (r) return r;
        m_crcText += KVFormat("Read CRC 0x%08X\r\n", WordOf(chip));
        if (WordOf(chip) != file) {
            CKVDifferenceCount differences;
            differences.Compare(crcAddress, bytes, chip, WORD_BYTES);
            m_difference = differences.First();
            return KV_MP_VERIFY_FAILED;
        }
    }
    NoteWindow(window);
    progress.Advance();
    return MarginVerifyAll(image, window, target, offset + 4, progress);
}
