// Verify: the CRC word and the margin verifies of the block the file went to.
#include "plugins/frame/Format.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

using namespace ac912x;

int CKVACDCOTPProgram::VerifyFile(const char* /*path*/) { return OfferFile(CKVOtpOperation::Kind::Verify); }

int CKVACDCOTPProgram::VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    auto lock = LockOperation();
    int r = 0;
    if (!StartBlock(CKVOtpOperation::Kind::Verify, length, data, r)) return r;

    r = PowerUp(false);
    if (r == 0) {
        int block = m_settings.block;
        if (m_settings.Automatic()) {
            block = m_operation.ChosenBlock();
            if (block < 0) {
                r = FindProgrammedBlock(block);
                if (r == 0) m_operation.Choose(block);
            }
            if (r == 0) {
                const std::string verified = KVFormat("Block %d is verified as", block);
                Messages().AppendInfo(verified);
                Messages().AppendError(verified);
            }
        }
        if (r == 0) r = VerifyTarget(start + static_cast<uint32_t>(block) * BLOCK_BYTES, length, data);
    }
    // A chip with nothing programmed has nothing that could fail.
    if (r == 0)
        Messages().AppendInfo("Success\r\n");
    else if (r != RESULT_NO_PROGRAMMED_BLOCK)
        Messages().AppendError("Fail\r\n");
    m_link.SupplyOff();
    Messages().AppendInfo(m_crcText);
    Messages().AppendError(m_crcText);
    AppendNotes();
    if (r) m_operation.End();
    return r;
}

int CKVACDCOTPProgram::VerifyTarget(uint32_t s, uint32_t length, const uint8_t* data) {
    const uint32_t crcAddress = m_settings.crc32ByteAddr + (m_settings.Automatic() ? s : 0);
    const uint32_t offset = crcAddress - s;
    if (CrcWordInData(offset, length)) {
        const uint32_t file = WordOf(data + offset);
        m_crcText = KVFormat("File CRC 0x%08X\r\n", file);
        uint8_t chip[4];
        const int r = m_link.WordRead(crcAddress / WORD_BYTES, chip);
        if (r) return r;
        m_crcText += KVFormat("Read CRC 0x%08X\r\n", WordOf(chip));
        if (WordOf(chip) != file) return KV_MP_VERIFY_FAILED;
    }
    return MarginVerifyAll(data, VerifyWindow(length), s, offset + 4);
}
