/*
 * Picks the first serial that is not empty, trying both hardware properties before the adb serial.
 */
#include "droidpipe/DeviceIdentity.h"

namespace droidpipe {

std::wstring DeviceIdentity(const std::wstring& serialno, const std::wstring& bootSerialno, const std::wstring& adbSerial) {
    if (!serialno.empty()) return serialno;
    if (!bootSerialno.empty()) return bootSerialno;
    return adbSerial;
}

}  // namespace droidpipe
