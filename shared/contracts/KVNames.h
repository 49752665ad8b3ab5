#pragma once
// Exact, case-sensitive comparison of module names; a null name matches nothing.

inline bool KVSameName(const char* a, const char* b) {
    if (!a || !b) return false;
    while (*a && *a == *b) { ++a; ++b; }
    return *a == *b;
}
