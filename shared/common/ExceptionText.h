#pragma once
// What the exception being handled says, for the report of a call that
// caught it where it must not cross: a library's export, a module call, a
// thread's body. Call it only inside a catch block; the text lives as long
// as that block.

#include <exception>

inline const char* KVExceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}
