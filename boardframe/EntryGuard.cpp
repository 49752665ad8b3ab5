/*
 * Logs the exception being handled, and swallows a throw from building the line, which would
 * otherwise end the program.
 */
#include "boardframe/EntryGuard.h"

#include "shared/common/ExceptionText.h"

void CKVEntryGuard::Failed(const char* entry) noexcept {
    try {
        OnEntryFailed(std::string(entry) + " failed with " + KVExceptionText() + "; it answers KV_BB_UNKNOWN_ERROR");
    } catch (...) {
    }
}
