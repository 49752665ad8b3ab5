#include "hublane/ResultNames.h"

#include "shared/KVResult.h"

namespace hublane {
namespace {

// Spelled through the enumerator itself, so a name cannot drift from its value.
#define KV_NAMED(code) {code, #code}
struct SNamedCode {
    int code;
    const char* name;
};
constexpr SNamedCode kNames[] = {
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
#undef KV_NAMED

// Every code from 0 down to -29 in order, so the table is indexed by -code.
constexpr bool Dense() {
    for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i)
        if (kNames[i].code != -i) return false;
    return true;
}
static_assert(Dense() && sizeof kNames / sizeof kNames[0] == 30);

}  // namespace

const char* ResultName(int code) {
    if (code > 0) return "KV_BB_POSITIVE_RESULT";
    if (code < KV_BB_UNKNOWN_ERROR) return kNames[-KV_BB_UNKNOWN_ERROR].name;
    return kNames[-code].name;
}

}  // namespace hublane
