#pragma once
// The guard of every entry point of a board and its modules: no exception
// crosses the board's interface. One that would leaves the call answering
// KV_BB_UNKNOWN_ERROR (a null pointer where the slot hands out a module or
// a text) and the board's log one line, "<entry> failed with <what>; it
// answers KV_BB_UNKNOWN_ERROR". Each module frame derives from it; the
// board names where the line goes (OnEntryFailed).

#include <string>

#include "shared/KVResult.h"

// The frame's classes keep their type information and the guard's one
// function visible, so that a library whose board classes others link
// (Droidpipe) can export them: the entry points are inline and end up in
// the caller's code, and a sanitizer's type checks there need the bases'
// type information. Every other board library keeps them local through
// its version script.
#define KV_BOARD_FRAME_CLASS __attribute__((visibility("default")))

class KV_BOARD_FRAME_CLASS CKVEntryGuard {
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
    // Only inside a catch block.
    void Failed(const char* entry) noexcept;
};
