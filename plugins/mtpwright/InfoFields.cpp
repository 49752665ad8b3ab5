/*
 * Reads each field through a caller's callback and formats it as hex text, so file and chip values
 * share one path.
 */
#include "plugins/mtpwright/InfoFields.h"

#include "plugins/frame/Format.h"

namespace mtp4631 {

std::string InfoFieldText(const SInfoField& field, const uint8_t* bytes) {
    if (field.bytes == 1) return KVFormat("0x%02X", bytes[0]);
    // The cast keeps a top byte of 0x80 or more from overflowing a signed int; 78 56 34 12 gives
    // 0x12345678.
    const uint32_t word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
    return KVFormat("0x%08X", word);
}

InfoFieldTexts ReadInfoFields(const InfoFieldReader& read) {
    InfoFieldTexts texts;
    for (size_t i = 0; i < INFO_FIELDS.size(); ++i) {
        uint8_t bytes[4] = {};
        if (read(INFO_FIELDS[i].address, INFO_FIELDS[i].bytes, bytes) == 0)
            texts[i] = InfoFieldText(INFO_FIELDS[i], bytes);
    }
    return texts;
}

}  // namespace mtp4631
