#pragma once
// One Android device as `adb devices` lists it, with what the probes
// learnt of it: its state, how it is connected, its properties and
// network address, whether the register tunnel can be set up on it, and
// the one-line description made from all of that.

#include <string>

namespace droidpipe {

enum EAdbConnection { ADB_CONN_USB = 0, ADB_CONN_NETWORK = 1, ADB_CONN_WIFI = 2, ADB_CONN_ETHERNET = 3, ADB_CONN_EMU = 4 };
enum EAdbState {
    ADB_STATE_DEVICE = 0,
    ADB_STATE_OFFLINE = 1,
    ADB_STATE_SIDELOAD = 2,
    ADB_STATE_UNAUTHORIZED = 3,
    ADB_STATE_UNKNOWN = 4,
    ADB_STATE_OTHER = 5,
};

class CKVAdbInfo {
public:
    static constexpr const wchar_t* DESCRIPTION_FORMAT = L"%v %m - %s \t (%conn, %ip)";
    static constexpr const wchar_t* UNASKABLE_FORMAT = L"%n - unatutherorized";

    // "USB", "Network", "WIFI", "ETHERNET", "EMU".
    static const wchar_t* ConnectionName(int connection);
    // The state's index among "device", "offline", "sideload",
    // "unauthorized", "unknown" in any letter case; 5 for any other text.
    static int StateOf(const std::wstring& stateText);
    // Network for "a.b.c.d" with an optional ":port", EMU for a serial
    // with "emulator-", USB otherwise.
    static int ConnectionOf(const std::wstring& serial);
    // Fills `description` from its format and the fields.
    void Describe();

    int connection = ADB_CONN_USB;
    int state = ADB_STATE_OTHER;
    std::wstring manufacturer;
    std::wstring serial;        // the adb serial
    std::wstring serialNumber;  // ro.serialno
    std::wstring model;
    std::wstring address;
    std::wstring description;
    std::wstring stateText;
    std::wstring build;
    std::wstring kernel;
    bool usable = false;
};

}  // namespace droidpipe
