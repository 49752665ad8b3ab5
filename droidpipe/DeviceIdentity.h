#pragma once
// What tells one Android device from another, however adb reaches it: its
// hardware serial, `ro.serialno`, else `ro.boot.serialno`, else (a device
// that tells neither) its adb serial. A phone on USB and over `adb tcpip`
// has two adb serials and one identity: one board, one transfer lock, one
// connection count.

#include <string>

namespace droidpipe {

std::wstring DeviceIdentity(const std::wstring& serialno, const std::wstring& bootSerialno, const std::wstring& adbSerial);

}  // namespace droidpipe
