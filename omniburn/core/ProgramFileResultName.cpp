/*
 * Maps result codes to their constant names. The strings are literals, so the caller never frees
 * them and may keep the pointer. ProgrammingHost puts these names into its load failure messages.
 */
#include "omniburn/core/ProgramFile.h"

const char* PF_ResultName(int code) {
    switch (code) {
    case KV_PF_SUCCESS: return "KV_PF_SUCCESS";
    case KV_PF_INVALID_HANDLE: return "KV_PF_INVALID_HANDLE";
    case KV_PF_LOAD_FAILED: return "KV_PF_LOAD_FAILED";
    case KV_PF_SAVE_FAILED: return "KV_PF_SAVE_FAILED";
    case KV_PF_BLOCK_NAME_TOO_LONG: return "KV_PF_BLOCK_NAME_TOO_LONG";
    case KV_PF_BLOCK_HAS_EXIST: return "KV_PF_BLOCK_HAS_EXIST";
    case KV_PF_ADDR_OVERLAP: return "KV_PF_ADDR_OVERLAP";
    case KV_PF_BLOCK_NOT_EXIST: return "KV_PF_BLOCK_NOT_EXIST";
    case KV_PF_INVALID_FILE: return "KV_PF_INVALID_FILE";
    case KV_PF_FILE_FORMAT_NOT_SUPPORT: return "KV_PF_FILE_FORMAT_NOT_SUPPORT";
    case KV_PF_OUT_OF_MEM_RANGE: return "KV_PF_OUT_OF_MEM_RANGE";
    case KV_PF_BAD_PARAMETER: return "KV_PF_BAD_PARAMETER";
    case KV_PF_ID_MISMATCH: return "KV_PF_ID_MISMATCH";
    // A code added elsewhere needs its own case above, or it is reported under this name.
    default: return "KV_PF_UNKNOWN_ERROR";
    }
}
