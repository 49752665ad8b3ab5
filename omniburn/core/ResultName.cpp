/*
 * Gives a result code its constant's name by passing each range of codes to the table that knows
 * it.
 */
#include "omniburn/core/ResultName.h"

#include "omniburn/core/ProgramFile.h"
#include "shared/Hublane.h"
#include "shared/KVResult.h"

namespace {

const char* PluginCodeName(int code) {
    switch (code) {
    case KV_MP_FILE_FORMAT_NOT_SUPPORT: return "KV_MP_FILE_FORMAT_NOT_SUPPORT";
    case KV_MP_DETECT_ID_FAILED: return "KV_MP_DETECT_ID_FAILED";
    case KV_MP_PROGRAM_FAILED: return "KV_MP_PROGRAM_FAILED";
    case KV_MP_RAD_FAILED: return "KV_MP_RAD_FAILED";
    case KV_MP_VERIFY_FAILED: return "KV_MP_VERIFY_FAILED";
    case KV_MP_BLANK_CHECK_FAILED: return "KV_MP_BLANK_CHECK_FAILED";
    case KV_MP_ERASE_FAILED: return "KV_MP_ERASE_FAILED";
    case KV_MP_ID_MISMATCH: return "KV_MP_ID_MISMATCH";
    default: return "KV_MP_UNKNOWN_ERROR";
    }
}

}  // namespace

const char* KVResultName(int code) {
    if (code == 0) return "KV_MP_SUCCESS";
    // Result2String takes positive codes and -1 to -29; a null from it becomes a fixed name, so
    // callers can convert the result without a test.
    if (code > 0 || code >= -29) {
        const char* name = Result2String(code);
        return name ? name : "KV_BB_UNKNOWN_ERROR";
    }
    // Both ends belong to PF_ResultName; -63 and below fall through to PluginCodeName, whose
    // default names the rest.
    if (code >= -62 && code <= -30) return PF_ResultName(code);
    return PluginCodeName(code);
}
