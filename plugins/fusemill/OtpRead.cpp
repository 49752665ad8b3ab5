// Read: whole pages, then single words, after the chip's VRR0 check.
#include <cstring>
#include <vector>

#include "plugins/frame/Format.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

using namespace ac912x;

int CKVACDCOTPProgram::OnRead(uint32_t start, uint32_t length, uint8_t* buffer) {
    m_operation.Continue(CKVOtpOperation::Kind::Read);
    return ReadMemory(start, length, buffer, &Messages());
}

// Takes the operation lock itself and passes no report, so this read leaves the host's messages
// and progress alone.
int CKVACDCOTPProgram::ReadChip(uint32_t start, uint32_t length, uint8_t* buffer) {
    auto lock = LockOperation();
    return ReadMemory(start, length, buffer, nullptr);
}

int CKVACDCOTPProgram::ReadMemory(uint32_t start, uint32_t length, uint8_t* buffer, CKVPluginMessages* report) {
    if (!IsReady()) return KV_MP_DETECT_ID_FAILED;
    if (length == 0) return 0;
    if (!buffer) return KV_BB_BAD_PARAMETER;
    const uint32_t first = start / WORD_BYTES;
    // Start 6 and length 5 touch bytes 6 to 10, so words 1 and 2 are read. The 64-bit sum keeps a
    // range near the top of the address space from wrapping.
    const uint32_t words = static_cast<uint32_t>((uint64_t(start) + length - 1) / WORD_BYTES) - first + 1;

    CKVExitAction supply;
    int r = PowerUp(false, supply);
    if (r == 0) r = m_link.WakeWrite();
    uint8_t vrr0[2] = {};
    if (r == 0) r = m_link.ReadVrr0Status(vrr0);
    // Only the second status byte is tested, and before any cell is read.
    if (r == 0 && (vrr0[1] & VRR0_ERROR_BITS)) {
        supply.Run();
        if (report) report->SetError("Set VRR0 failed");
        return KV_MP_RAD_FAILED;
    }
    if (r != 0) return r;

    CKVOperationProgress progress(report ? Manager() : nullptr, words);
    std::vector<uint8_t> image(static_cast<size_t>(words) * WORD_BYTES);
    const uint32_t pages = words / PAGE_WORDS;
    // The first failing page ends this loop and also keeps the word loop from starting, so the
    // error names the address that failed.
    for (uint32_t p = 0; p < pages && r == 0; ++p) {
        const uint32_t address = first + PAGE_WORDS * p;
        if ((r = m_link.PageRead(address, image.data() + PAGE_BYTES * p))) {
            if (report) report->SetError(KVFormat("Word address 0x%0X page read failed", address));
        } else {
            progress.Advance(PAGE_WORDS);
        }
    }
    for (uint32_t w = pages * PAGE_WORDS; w < words && r == 0; ++w) {
        if ((r = m_link.WordRead(first + w, image.data() + WORD_BYTES * w))) {
            if (report) report->SetError(KVFormat("Word address 0x%0X word read failed", first + w));
        } else {
            progress.Advance();
        }
    }
    // The caller's buffer is written only after every word was read. The offset drops the leading
    // bytes of an unaligned start: 2 bytes for start 6.
    if (r == 0) std::memcpy(buffer, image.data() + start % WORD_BYTES, length);
    if (report) AppendDetail(r);
    return r;
}
