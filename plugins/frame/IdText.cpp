/*
 * Builds an ID text from four bytes in hexadecimal and a name without its trailing 0x00 and 0xFF
 * bytes.
 */
#include "plugins/frame/IdText.h"

#include <cstdio>

std::string KVIdTextFrom20Bytes(const uint8_t answer[KV_ID_ANSWER_SIZE]) {
    size_t end = 4;  // one past the name's last byte
    for (size_t k = KV_ID_ANSWER_SIZE; k > 4; --k) {
        if (answer[k - 1] != 0x00 && answer[k - 1] != 0xFF) { end = k; break; }
    }
    char head[16];
    // Leading zeros are dropped: 0A 01 02 10 gives "A1210".
    std::snprintf(head, sizeof head, "%X%X%X%X", answer[0], answer[1], answer[2], answer[3]);
    std::string text = head;
    for (size_t i = 4; i < end; ++i) text += answer[i] == 0x00 ? ' ' : static_cast<char>(answer[i]);
    return text;
}
