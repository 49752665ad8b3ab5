// Program and the margin verify it shares with Verify.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/frame/Format.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

using namespace ac912x;

int CKVACDCOTPProgram::ProgramFile(const char* /*path*/) { return OfferFile(CKVOtpOperation::Kind::Program); }

int CKVACDCOTPProgram::OfferFile(CKVOtpOperation::Kind kind) {
    auto lock = LockOperation();
    m_operation.BeginFile(kind);
    return KV_BB_NOT_IMPLEMENTED;
}

bool CKVACDCOTPProgram::StartBlock(CKVOtpOperation::Kind kind, uint32_t length, const uint8_t* data, int& result) {
    m_operation.Continue(kind);
    Messages().Clear();
    m_notes.clear();
    if (length > PAGE_BYTES) m_crcText.clear();
    result = 0;
    if (!IsReady())
        result = KV_MP_DETECT_ID_FAILED;
    else if (length && !data)
        result = KV_BB_BAD_PARAMETER;
    // Range blank tests choose an automatic block, and Program always runs one.
    else if (length && (kind == CKVOtpOperation::Kind::Program || m_settings.Automatic()) && RefuseBlankLength())
        result = KV_BB_BAD_PARAMETER;
    if (result) m_operation.End();
    return result == 0 && length > 0;
}

int CKVACDCOTPProgram::ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    auto lock = LockOperation();
    int r = 0;
    if (!StartBlock(CKVOtpOperation::Kind::Program, length, data, r)) return r;

    r = PowerUp(true);
    int block = m_settings.block;
    if (r == 0 && m_settings.Automatic()) {
        block = m_operation.ChosenBlock();
        if (block < 0) {
            r = FindBlankBlock(block);
            if (r == 0)
                m_operation.Choose(block);
            else
                Messages().SetError("No Available Block");
        }
    }
    if (r == 0) {
        const uint64_t s = start + static_cast<uint64_t>(block) * BLOCK_BYTES;
        if (s + length > MEMORY_BYTES) {
            // The chip's word address would wrap onto cells the file does not name.
            Messages().SetError(KVFormat("Address 0x%llX-0x%llX lies outside the OTP memory",
                                         static_cast<unsigned long long>(s), static_cast<unsigned long long>(s + length - 1)));
            r = KV_BB_BAD_PARAMETER;
        } else {
            r = ProgramTarget(static_cast<uint32_t>(s), length, data, block);
        }
    }
    m_link.SupplyOff();
    AppendNotes();
    if (r) m_operation.End();
    return r;
}

int CKVACDCOTPProgram::ProgramTarget(uint32_t s, uint32_t length, const uint8_t* data, int block) {
    const bool automatic = m_settings.Automatic();
    const uint32_t first = s / WORD_BYTES;
    const uint32_t words = (s + length - 1) / WORD_BYTES - first + 1;
    // Bytes of the first and last word outside the data stay blank (0xFF),
    // so that a neighbouring block can still program them.
    std::vector<uint8_t> image(static_cast<size_t>(words) * WORD_BYTES, 0xFF);
    std::memcpy(image.data() + s % WORD_BYTES, data, length);

    int r = 0;
    if (!automatic && (r = m_link.RangeBlankTest(static_cast<int32_t>(s), static_cast<uint32_t>(m_settings.blankLength))))
        return r;
    if ((r = m_link.TrimWrite(0, TRIM0_NORMAL)) || (r = m_link.TrimWrite(2, TRIM2_PROGRAM))) return r;

    const uint32_t pages = words / PAGE_WORDS;
    for (uint32_t p = 0; p < pages; ++p) {
        if ((r = m_link.PageWrite(first + PAGE_WORDS * p, image.data() + PAGE_BYTES * p, m_settings.writeDelay,
                                  m_settings.writeRetry)))
            return r;
        Progress(static_cast<double>(PAGE_WORDS * (p + 1)) / words);
    }
    for (uint32_t w = pages * PAGE_WORDS; w < words; ++w) {
        if ((r = m_link.WordWrite(first + w, image.data() + WORD_BYTES * w))) return r;
        Progress(static_cast<double>(w + 1) / words);
    }

    const uint32_t crcAddress = m_settings.crc32ByteAddr + (automatic ? s : 0);
    const uint32_t offset = crcAddress - s;
    if (CrcWordInData(offset, length)) {
        m_crcText = KVFormat("File CRC 0x%08X\r\n", WordOf(data + offset));
        uint8_t chip[4];
        if ((r = m_link.WordRead(crcAddress / WORD_BYTES, chip))) return r;
        m_crcText += KVFormat("Read CRC 0x%08X\r\n", WordOf(chip));
        Messages().AppendInfo(m_crcText);
        Messages().AppendError(m_crcText);
    }
    if ((r = MarginVerifyAll(data, VerifyWindow(length), s, offset + 4))) return r;
    if (automatic) Messages().AppendInfo(KVFormat("Write Block %d successfully", block));
    return 0;
}

void CKVACDCOTPProgram::AppendNotes() {
    if (m_notes.empty()) return;
    const std::wstring& info = Messages().Info();
    if (!info.empty() && info.back() != L'\n') Messages().AppendInfo("\r\n");
    Messages().AppendInfo(m_notes);
}

bool CKVACDCOTPProgram::CrcWordInData(uint32_t offset, uint32_t length) {
    if (offset >= length) return false;
    if (static_cast<uint64_t>(offset) + WORD_BYTES <= length) return true;
    m_notes += KVFormat("CRC word at data offset 0x%X reaches beyond the data: CRC not checked\r\n", offset);
    return false;
}

CKVACDCOTPProgram::Window CKVACDCOTPProgram::VerifyWindow(uint32_t length) {
    Window window;
    window.wanted = m_settings.readVerifySize / WORD_BYTES;
    const uint64_t begin = m_settings.readVerifyAddr;
    const uint64_t fits = begin < length ? (length - begin) / WORD_BYTES : 0;
    window.words = static_cast<uint32_t>(std::min<uint64_t>(window.wanted, fits));
    if (window.words < window.wanted)
        m_notes += KVFormat("Verify window 0x%X-0x%llX reaches beyond the data: %u of %u words compared\r\n",
                            m_settings.readVerifyAddr,
                            static_cast<unsigned long long>(begin + uint64_t(window.wanted) * WORD_BYTES - 1),
                            window.words, window.wanted);
    return window;
}

int CKVACDCOTPProgram::MarginVerifyAll(const uint8_t* data, const Window& window, uint32_t s, uint32_t rangeLength) {
    for (int i = 0; i < 3; ++i) {
        if (i == MARGIN_SKIPPABLE && m_settings.skipCrc8) continue;
        const int r = MarginVerify(data, window, s, rangeLength, MARGIN_CONDITIONS[i]);
        if (r) return r;
    }
    return 0;
}

int CKVACDCOTPProgram::MarginVerify(const uint8_t* data, const Window& window, uint32_t s, uint32_t rangeLength,
                                    const MarginCondition& condition) {
    // A chip that never settles fails the verify, yet the window is still compared.
    const int settled = m_link.EnterMargin(static_cast<int32_t>(s), rangeLength, condition);
    if (settled && settled != KV_MP_VERIFY_FAILED) return settled;
    const uint32_t chipStart = m_settings.readVerifyAddr + (m_settings.Automatic() ? s : 0);
    for (uint32_t j = 0; j < window.words; ++j) {
        uint8_t chip[4];
        const int r = m_link.WordRead(chipStart / WORD_BYTES + j, chip);
        if (r) return r;
        if (std::memcmp(chip, data + m_settings.readVerifyAddr + WORD_BYTES * j, WORD_BYTES) != 0)
            return KV_MP_VERIFY_FAILED;
    }
    return settled;
}
