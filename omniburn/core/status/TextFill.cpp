/*
 * Copies the pattern in one pass, putting the next value at each "%s"; once the values run out a
 * "%s" is copied as it stands, and surplus values are ignored.
 */
#include "omniburn/core/status/TextFill.h"

std::wstring KVFill(std::wstring_view pattern, std::initializer_list<std::wstring_view> values) {
    std::wstring text;
    auto value = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L's' && value != values.end()) {
            text += *value++;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}
