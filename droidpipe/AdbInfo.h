#pragma once
// One Android device as `adb devices` lists it, with what the probes
// learnt of it: its state, how it is connected, its properties and
// network address, its identity, whether the register tunnel can be set
// up on it, and the one-line description made from all of that. As a
// board of the list it may stand for several adb serials of one device,
// for a pinned device adb does not list, or for a number nobody takes.

#include <string>
#include <vector>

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

// What the listing found of a board: whether it can be connected, and if not, why.
enum EBoardCondition {
    BOARD_USABLE = 0,          // the register tunnel was set up on it
    BOARD_NOT_RESPONDING = 1,  // listed as "device" but did not answer in time (slow, frozen, gone meanwhile)
    BOARD_STATE = 2,           // listed in another state: offline, unauthorized, recovery, ...
    BOARD_REFUSED = 3,         // it answered, but has no root, no debug file system or no driver folder
    BOARD_ABSENT = 4,          // pinned in the settings, but adb does not list it
    BOARD_FREE = 5,            // a number between pinned ones that no device takes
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
    // Why the board cannot be connected ("not responding", "offline",
    // "unauthorized", "not usable: Switching to root failed", ...); empty
    // for a usable one.
    std::wstring ConditionText() const;
    // The board in one line for its record: the description without its
    // tab, the further serials of the device, or the condition.
    std::wstring Summary() const;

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

    std::wstring bootSerialNumber;           // ro.boot.serialno
    std::wstring identity;                   // DeviceIdentity.h; the adb serial until it is known
    bool identityAsked = false;              // the device told its properties in this listing
    std::vector<std::wstring> otherSerials;  // further adb serials of the same device
    int condition = BOARD_NOT_RESPONDING;
    std::wstring problem;                    // what a device that refused said
};

}  // namespace droidpipe
