/*
 * Compares an ID text with the product's at the positions a mask selects; characters from position
 * 256 on are not compared.
 */
#include "plugins/frame/IdCheck.h"

void KVBuildIdCompareMask(std::string_view maskText, uint8_t mask[KV_ID_COMPARE_WIDTH]) {
    for (size_t i = 0; i < KV_ID_COMPARE_WIDTH; ++i)
        mask[i] = i < maskText.size() ? (maskText[i] == '1' ? 1 : 0) : 1;
}

bool KVIdMatches(std::string_view idText, std::string_view detectId, const uint8_t mask[KV_ID_COMPARE_WIDTH]) {
    for (size_t i = 0; i < KV_ID_COMPARE_WIDTH; ++i) {
        if (!mask[i]) continue;
        // "AB" against "ABC" fails at position 2 unless the mask clears it.
        if (i < idText.size()) {
            if (i >= detectId.size() || detectId[i] != idText[i]) return false;
        } else if (i < detectId.size()) {
            return false;
        }
    }
    return true;
}
