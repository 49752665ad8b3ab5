/*
 * Steps back over at most three bytes to find the last character's lead byte.
 */
#include "droidpipe/Utf8Pieces.h"

namespace droidpipe {

size_t CompleteUtf8Length(std::string_view bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        // For a final E2 82, need is 3 and back is 2, so both bytes are held back.
        return need > back ? n - back : n;
    }
    return n;
}

}  // namespace droidpipe
