// Per-chip data: the CRC-32 word over the image made anew for each chip's
// serial, and the serial read back from the block Verify chooses.
#include <vector>

#include "plugins/frame/Format.h"
#include "plugins/fusemill/ACDCOTPProgram.h"
#include "plugins/fusemill/OtpChecksums.h"

using namespace ac912x;

namespace {

bool Overlap(uint64_t a, uint64_t aLength, uint64_t b, uint64_t bLength) { return a < b + bLength && b < a + aLength; }

}  // namespace

int CKVACDCOTPProgram::OnCanPatch(uint32_t address, uint32_t length) {
    // Where the CRC word lies for an image that starts at the block's first byte.
    const uint64_t crc = m_settings.Automatic() ? m_settings.crc32ByteAddr
                                                : m_settings.crc32ByteAddr - uint64_t(m_settings.block) * BLOCK_BYTES;
    if (Overlap(address, length, crc, WORD_BYTES)) {
        Messages().SetError(KVFormat("0x%X-0x%llX is the CRC-32 word (CRC32ByteAddr %u)", address,
                                     static_cast<unsigned long long>(uint64_t(address) + length - 1),
                                     m_settings.crc32ByteAddr));
        return KV_BB_BAD_PARAMETER;
    }
    if (uint64_t(address) + length > BLOCK_BYTES) {
        Messages().SetError(KVFormat("0x%X-0x%llX reaches past an OTP block of %u bytes", address,
                                     static_cast<unsigned long long>(uint64_t(address) + length - 1), BLOCK_BYTES));
        return KV_BB_BAD_PARAMETER;
    }
    return 0;
}

int CKVACDCOTPProgram::OnSealImage(const CKVProgramImage& image, uint32_t address, uint32_t length,
                                   std::vector<__SKVImageSeal>& seals) {
    if (image.Empty()) return 0;
    // The CRC word's offset from the image's first byte, as Program and Verify find it.
    const uint64_t first = image.First();
    const uint64_t offset = m_settings.Automatic()
                                ? m_settings.crc32ByteAddr
                                : uint64_t(m_settings.crc32ByteAddr) - (uint64_t(m_settings.block) * BLOCK_BYTES + first);
    // An image without the CRC word whole has nothing checked, and nothing to make anew.
    if (offset >= image.End() - first || !image.Holds(first + offset, WORD_BYTES)) return 0;
    if (Overlap(address, length, first + offset, WORD_BYTES)) {
        Messages().SetError(KVFormat("The serial at 0x%X-0x%llX lies on the CRC-32 word at 0x%llX", address,
                                     static_cast<unsigned long long>(uint64_t(address) + length - 1),
                                     static_cast<unsigned long long>(first + offset)));
        return KV_BB_BAD_PARAMETER;
    }
    // The chip's range CRC covers the words before the CRC word; cells the
    // image does not hold are written blank.
    std::vector<uint8_t> covered(offset, 0xFF);
    for (const SKVImageRun& run : image.Runs()) {
        if (run.start >= first + offset) break;
        const uint64_t end = std::min<uint64_t>(run.End(), first + offset);
        std::copy(run.bytes.begin(), run.bytes.begin() + (end - run.start), covered.begin() + (run.start - first));
    }
    const uint32_t crc = KVOtpCrc32(covered.data(), covered.size());
    __SKVImageSeal seal{};
    seal.address = static_cast<uint32_t>(first + offset);
    seal.length = WORD_BYTES;
    for (uint32_t i = 0; i < WORD_BYTES; ++i) seal.bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
    seals.push_back(seal);
    return 0;
}

int CKVACDCOTPProgram::OnReadBack(uint32_t address, uint32_t length, uint8_t* buffer) {
    int block = m_settings.block;
    if (m_settings.Automatic()) {
        if (RefuseBlankLength()) return KV_BB_BAD_PARAMETER;
        CKVExitAction supply;
        int r = PowerUp(false, supply);
        if (r == 0) r = FindProgrammedBlock(block);
        supply.Run();
        if (r == RESULT_NO_PROGRAMMED_BLOCK) Messages().SetError("No block is programmed: the chip is blank");
        if (r) return r;
    }
    const uint64_t at = uint64_t(block) * BLOCK_BYTES + address;
    if (at + length > MEMORY_BYTES) {
        Messages().SetError(KVFormat("Address 0x%llX-0x%llX lies outside the OTP memory", static_cast<unsigned long long>(at),
                                     static_cast<unsigned long long>(at + length - 1)));
        return KV_BB_BAD_PARAMETER;
    }
    return ReadMemory(static_cast<uint32_t>(at), length, buffer, &Messages());
}
