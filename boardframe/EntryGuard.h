#pragma once
// The guard of every entry point of a board and its modules: no exception
// crosses the board's interface. One that would leaves the call answering
// KV_BB_UNKNOWN_ERROR (a null pointer where the slot hands out a module or
// a text) and the board's log one line, "<entry> failed with <what>; it
// answers KV_BB_UNKNOWN_ERROR". Each module frame derives from it; the
// board names where the line goes (OnEntryFailed).

#include <string>

#include "shared/KVResult.h"

// The frame's classes under a library's board classes are visible, so that
// a library whose board classes others link against (Droidpipe) can export
// what their inline entry points and a sanitizer's type checks reach in
// the frame; each library's export list keeps them in otherwise.
#define KV_FRAME_CLASS __attribute__((visibility("default")))

class KV_FRAME_CLASS CKVEntryGuard {
public:
    virtual ~CKVEntryGuard() = default;

protected:
    // Writes the line of an entry point that failed; its own failure is swallowed.
    virtual void OnEntryFailed(const std::string& line) noexcept = 0;

    template <typename Body>
    int Guard(const char* entry, Body&& body) noexcept {
        try {
            return body();
        } catch (...) {
            Failed(entry);
            return KV_BB_UNKNOWN_ERROR;
        }
    }
    template <typename Body>
    auto GuardPointer(const char* entry, Body&& body) noexcept -> decltype(body()) {
        try {
            return body();
        } catch (...) {
            Failed(entry);
            return nullptr;
        }
    }

private:
    // Only inside a catch block. The entry points above are inline and end
    // up in the code of whoever calls them.
    void Failed(const char* entry) noexcept;
};
