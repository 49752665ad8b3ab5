/*
 * Turns the chip's and the file's ID fields into bounded texts and compares them position by
 * position under the file's mask.
 */
#include "omniburn/core/runner/ChipIdCheck.h"

#include <cstring>

#include "shared/KVResult.h"

std::string KVDeviceIdText(const char* id) {
    if (!id) return {};
    return std::string(id, strnlen(id, KV_DEVICE_ID_MAX_LENGTH));
}

std::string KVFileIdText(const uint8_t idInfo[512]) {
    const char* id = reinterpret_cast<const char*>(idInfo);
    return std::string(id, strnlen(id, KV_ID_WIDTH));
}

int KVCompareChipId(const uint8_t idInfo[512], const std::string& deviceId) {
    const std::string fileId = KVFileIdText(idInfo);
    const std::string device = deviceId.substr(0, KV_DEVICE_ID_MAX_LENGTH);
    const uint8_t* mask = idInfo + KV_ID_WIDTH;
    for (size_t i = 0; i < KV_ID_WIDTH; ++i) {
        if (!mask[i]) continue;
        // File "AB" against device "ABC" differs at position 2, 0 against 'C', which counts only
        // if mask byte 2 is non-zero.
        const char fileChar = i < fileId.size() ? fileId[i] : '\0';
        const char deviceChar = i < device.size() ? device[i] : '\0';
        if (fileChar != deviceChar) return KV_MP_ID_MISMATCH;
    }
    return 0;
}
