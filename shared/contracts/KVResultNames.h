#pragma once
// The names of the result codes of shared/KVResult.h, one table for every
// library that names them: Hublane's Result2String, Droidpipe's logs and the
// host's result-name function. Each name is spelled through its enumerator,
// so a name cannot drift from its value.

#include <cstddef>

#include "shared/KVResult.h"

namespace kvresult {

struct SNamedCode {
    int code;
    const char* name;
};

#define KV_NAMED(code) SNamedCode{code, #code}

// Every bridge-board code from 0 down to -29, in order.
inline constexpr SNamedCode BRIDGE_BOARD_NAMES[] = {
    KV_NAMED(KV_BB_SUCCESS),
    KV_NAMED(KV_BB_BAD_PARAMETER),
    KV_NAMED(KV_BB_DEVICE_NOT_RUNNING),
    KV_NAMED(KV_BB_SLAVE_DEVICE_NOT_FOUND),
    KV_NAMED(KV_BB_DEVICE_OPEN_FAILED),
    KV_NAMED(KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED),
    KV_NAMED(KV_BB_SLAVE_OPENNING_FOR_READ_FAILED),
    KV_NAMED(KV_BB_ADDRESS_NACK),
    KV_NAMED(KV_BB_DATA_NACK),
    KV_NAMED(KV_BB_NOT_IMPLEMENTED),
    KV_NAMED(KV_BB_ARBITRATION_LOST),
    KV_NAMED(KV_BB_BUS_BUSY),
    KV_NAMED(KV_BB_TIMEOUT),
    KV_NAMED(KV_BB_INVALID_LENGTH),
    KV_NAMED(KV_BB_NO_RESPONSE),
    KV_NAMED(KV_BB_PIN_NOT_AVAILABLE),
    KV_NAMED(KV_BB_MODULE_NOT_AVAILABLE),
    KV_NAMED(KV_BB_COMMAND_FAILED),
    KV_NAMED(KV_BB_FUNCTION_UNAVAILABLE),
    KV_NAMED(KV_BB_FREQUENCY_NOT_SUPPORTED),
    KV_NAMED(KV_BB_BUS_NOT_EXIST),
    KV_NAMED(KV_BB_USB_TRANSFER_FAILED),
    KV_NAMED(KV_BB_FIRMWARE_TOO_OLD),
    KV_NAMED(KV_BB_OUT_OF_MEMORY),
    KV_NAMED(KV_BB_WRITE_FAILED),
    KV_NAMED(KV_BB_READ_FAILED),
    KV_NAMED(KV_BB_CHECKSUM_ERROR),
    KV_NAMED(KV_BB_DEVICE_BUSY),
    KV_NAMED(KV_BB_ACCESS_DENIED),
    KV_NAMED(KV_BB_UNKNOWN_ERROR),
};

inline constexpr SNamedCode PROGRAM_FILE_NAMES[] = {
    KV_NAMED(KV_PF_SUCCESS),
    KV_NAMED(KV_PF_INVALID_HANDLE),
    KV_NAMED(KV_PF_LOAD_FAILED),
    KV_NAMED(KV_PF_SAVE_FAILED),
    KV_NAMED(KV_PF_BLOCK_NAME_TOO_LONG),
    KV_NAMED(KV_PF_BLOCK_HAS_EXIST),
    KV_NAMED(KV_PF_ADDR_OVERLAP),
    KV_NAMED(KV_PF_BLOCK_NOT_EXIST),
    KV_NAMED(KV_PF_INVALID_FILE),
    KV_NAMED(KV_PF_FILE_FORMAT_NOT_SUPPORT),
    KV_NAMED(KV_PF_OUT_OF_MEM_RANGE),
    KV_NAMED(KV_PF_BAD_PARAMETER),
    KV_NAMED(KV_PF_ID_MISMATCH),
};

inline constexpr SNamedCode PLUGIN_NAMES[] = {
    KV_NAMED(KV_MP_SUCCESS),
    KV_NAMED(KV_MP_FILE_FORMAT_NOT_SUPPORT),
    KV_NAMED(KV_MP_DETECT_ID_FAILED),
    KV_NAMED(KV_MP_PROGRAM_FAILED),
    KV_NAMED(KV_MP_RAD_FAILED),
    KV_NAMED(KV_MP_VERIFY_FAILED),
    KV_NAMED(KV_MP_BLANK_CHECK_FAILED),
    KV_NAMED(KV_MP_ERASE_FAILED),
    KV_NAMED(KV_MP_ID_MISMATCH),
};

#undef KV_NAMED

constexpr bool Dense() {
    for (int i = 0; i < static_cast<int>(sizeof BRIDGE_BOARD_NAMES / sizeof BRIDGE_BOARD_NAMES[0]); ++i)
        if (BRIDGE_BOARD_NAMES[i].code != -i) return false;
    return true;
}
static_assert(Dense() && sizeof BRIDGE_BOARD_NAMES / sizeof BRIDGE_BOARD_NAMES[0] == 30,
              "the bridge-board table is indexed by -code");

template <std::size_t N>
constexpr const char* Find(const SNamedCode (&table)[N], int code, const char* otherwise) {
    for (const SNamedCode& entry : table)
        if (entry.code == code) return entry.name;
    return otherwise;
}

}  // namespace kvresult

// The KV_BB_* name of a code from -29 to 0, "KV_BB_POSITIVE_RESULT" for any
// positive value and "KV_BB_UNKNOWN_ERROR" below -29.
constexpr const char* KVBridgeBoardResultName(int code) {
    if (code > 0) return "KV_BB_POSITIVE_RESULT";
    if (code < KV_BB_UNKNOWN_ERROR) return "KV_BB_UNKNOWN_ERROR";
    return kvresult::BRIDGE_BOARD_NAMES[-code].name;
}

// The KV_PF_* name of a program-file code; "KV_PF_UNKNOWN_ERROR" for any other.
constexpr const char* KVProgramFileResultName(int code) {
    return kvresult::Find(kvresult::PROGRAM_FILE_NAMES, code, "KV_PF_UNKNOWN_ERROR");
}

// The KV_MP_* name of a plug-in code; "KV_MP_UNKNOWN_ERROR" for any other.
constexpr const char* KVPluginResultName(int code) {
    return kvresult::Find(kvresult::PLUGIN_NAMES, code, "KV_MP_UNKNOWN_ERROR");
}
