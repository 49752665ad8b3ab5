#pragma once
// The bridge-board contract: the board, its I2C module, the extended
// modules fetched by name and the records they exchange. Boards, the core
// library, the tool and the plug-ins are built apart and meet only through
// these virtual tables, so the order of the virtual operations is binding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "shared/KVExport.h"
#include "shared/KVNames.h"
#include "shared/KVResult.h"

// One register transfer.
struct __I2CTRANSACTION {
    uint8_t slaveAddr;    // 7-bit address, right-aligned
    uint8_t regAddrLen;   // bytes of register address (0 = none)
    uint16_t dataLen;     // bytes to write or to read
    uint32_t regAddr;
    uint8_t data[256];
};

// One element of an I2CMultiRw array.
struct I2CTRANSACTION_PACK {
    int32_t direction;    // nonzero = read, 0 = write
    __I2CTRANSACTION transaction;
    int32_t result;       // written by the board
};

// 128-bit presence map: bit (a % 32) of word a / 32 is set when address a answers.
struct __I2CSLAVEADDR {
    uint32_t map[4];
};

inline bool KVSlavePresent(const __I2CSLAVEADDR& m, unsigned address) {
    return address < 128 && (m.map[address / 32] >> (address % 32)) & 1u;
}
inline void KVSetSlavePresent(__I2CSLAVEADDR& m, unsigned address) {
    if (address < 128) m.map[address / 32] |= 1u << (address % 32);
}

// Kind of bus frequency value.
enum __EKVI2CFrequency : int32_t {
    KV_I2C_FREQUENCY_PRESET = 0,  // a board-specific preset number
    KV_I2C_FREQUENCY_KHZ = 1,     // the value is in kHz (the kind used by this system)
};

// Description of one board, created and released by the library that lists
// the boards. Each text is a separate heap block of that library.
struct BRIDGEDEVICEINFO {
    char* vendor;
    char* boardName;
    char* libraryName;
    char* reserved;       // empty text
    char* versionText;
    char* devicePath;     // identity of the physical device (compared on removal)
    char* description;
    int32_t index;        // index of the board in its library's list
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t boardType;
    uint32_t reserved3;
    uint32_t reserved4;
    uint32_t flag;        // 1 | KV_BOARD_FLAG_SIMULATED for a simulated board
    uint32_t reserved5[5];
};

// The record's seven texts in field order, for the library that owns them
// to fill, check or free with its own allocator.
inline std::array<char*, 7> KVBridgeInfoTexts(const BRIDGEDEVICEINFO& info) {
    return {info.vendor, info.boardName, info.libraryName, info.reserved, info.versionText, info.devicePath,
            info.description};
}

static_assert(sizeof(__I2CTRANSACTION) == 264);
static_assert(offsetof(__I2CTRANSACTION, regAddrLen) == 1);
static_assert(offsetof(__I2CTRANSACTION, dataLen) == 2);
static_assert(offsetof(__I2CTRANSACTION, regAddr) == 4);
static_assert(offsetof(__I2CTRANSACTION, data) == 8);
static_assert(sizeof(I2CTRANSACTION_PACK) == 272);
static_assert(offsetof(I2CTRANSACTION_PACK, transaction) == 4);
static_assert(offsetof(I2CTRANSACTION_PACK, result) == 268);
static_assert(sizeof(__I2CSLAVEADDR) == 16);
static_assert(sizeof(__EKVI2CFrequency) == 4);
static_assert(offsetof(BRIDGEDEVICEINFO, devicePath) == 5 * sizeof(char*));
static_assert(offsetof(BRIDGEDEVICEINFO, index) == 7 * sizeof(char*));
static_assert(offsetof(BRIDGEDEVICEINFO, boardType) == 7 * sizeof(char*) + 12);
static_assert(offsetof(BRIDGEDEVICEINFO, flag) == 7 * sizeof(char*) + 24);
static_assert(sizeof(BRIDGEDEVICEINFO) == 7 * sizeof(char*) + 48);

// Set in BRIDGEDEVICEINFO::flag by a board that is a simulation: its chips
// are models, nothing it programs is real. Hosts say so wherever they name it.
#define KV_BOARD_FLAG_SIMULATED 0x2u

// Extended-module names, exact and case-sensitive.
#define KV_EXT_ADB_CTRL_MODULE "KVExtAdbCtrlModule"
#define KV_EXT_REGMAP_MODULE "KVExtRegmapModule"
#define KV_EXT_GSOW_MODULE "KVExtGSOWModule"
#define KV_EXT_CUSTOMIZED_COMMAND_MODULE "KVExtCustomizedCommandModule"

class KV_INTERFACE IKVI2CModule {
public:
    virtual ~IKVI2CModule() = default;
    virtual int I2CPutByteData(int bus, unsigned char slave, unsigned char reg, unsigned char value) = 0;
    // Writes the high byte first.
    virtual int I2CPutWordData(int bus, unsigned char slave, unsigned char reg, unsigned short value) = 0;
    // A negative result is a failure code, else the byte (0..255).
    virtual int I2CGetByteData(int bus, unsigned char slave, unsigned char reg) = 0;
    // A negative result is a failure code, else first byte * 256 + second byte.
    virtual int I2CGetWordData(int bus, unsigned char slave, unsigned char reg) = 0;
    virtual int I2CPutByte(int bus, unsigned char slave, unsigned char value) = 0;
    virtual int I2CGetByte(int bus, unsigned char slave) = 0;
    virtual int I2CHLWrite(int bus, __I2CTRANSACTION* t) = 0;
    virtual int I2CHLRead(int bus, __I2CTRANSACTION* t) = 0;
    // Performs every element in order, storing each one's result; returns 0.
    virtual int I2CMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) = 0;
    virtual int I2CGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) = 0;
    virtual int I2CGetFrqeuencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) = 0;
    virtual int I2CSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) = 0;
    virtual int I2CScanSlaveDevice(int bus, __I2CSLAVEADDR* map) = 0;
    virtual int I2CGetBusCount() = 0;
};

// General-purpose pins. The plug-ins drive pins 32, 33 and 34.
class KV_INTERFACE IKVGPIOModule {
public:
    virtual ~IKVGPIOModule() = default;
    // Number of pins the board offers; pins are numbered from 0.
    virtual int GPIOGetPinCount() = 0;
    // Stores 1 when the board drives the pin, 0 when it is released.
    virtual int GPIOGetDirection(int pin, int* direction) = 0;
    // Stores the pin's level: the driven level, or the level read on a released pin.
    virtual int GPIOGetLevel(int pin, int* level) = 0;
    // Releases every pin and sets every driven level to 0.
    virtual int GPIOReleaseAll() = 0;
    // direction 1 = drive the pin, 0 = release it.
    virtual int GPIOSetDirection(int pin, int direction) = 0;
    // level 1 = high, 0 = low.
    virtual int GPIOSetLevel(int pin, int level) = 0;
};

// Modules of other kinds; no part of this system uses their operations.
class KV_INTERFACE IKVSPIModule { public: virtual ~IKVSPIModule() = default; };
class KV_INTERFACE IKVGPIOExtModule { public: virtual ~IKVGPIOExtModule() = default; };
class KV_INTERFACE IKVPWMModule { public: virtual ~IKVPWMModule() = default; };
class KV_INTERFACE IKVLEDModule { public: virtual ~IKVLEDModule() = default; };
class KV_INTERFACE IKVADCModule { public: virtual ~IKVADCModule() = default; };
class KV_INTERFACE IKVDACModule { public: virtual ~IKVDACModule() = default; };
class KV_INTERFACE IKVUARTModule { public: virtual ~IKVUARTModule() = default; };
class KV_INTERFACE IKVComboCommandModule { public: virtual ~IKVComboCommandModule() = default; };

// Base of every module fetched with IKVBridgeBoard::GetExtendedModule.
class KV_INTERFACE IKVExtendedModule {
public:
    virtual ~IKVExtendedModule() = default;
    // Nonzero when name equals the module's own name exactly.
    virtual int IsModule(const char* /*name*/) { return 0; }
};

// Android device control ("KVExtAdbCtrlModule").
class KV_INTERFACE IKVExtAdbCtrlModule : public IKVExtendedModule {
public:
    ~IKVExtAdbCtrlModule() override { delete[] m_pResult; }
    int IsModule(const char* name) override { return KVSameName(name, KV_EXT_ADB_CTRL_MODULE); }
    virtual int RunAdbCmd(const wchar_t* command) = 0;
    // Output of the last successful RunAdbCmd, owned by the module.
    virtual const wchar_t* GetAdbCmdResult() { return m_pResult; }
    virtual int AdbPush(const wchar_t* localPath, const wchar_t* remotePath) = 0;
    virtual int AdbPull(const wchar_t* remotePath, const wchar_t* localPath) = 0;
    virtual int AdbCopy(const wchar_t* source, const wchar_t* destination) = 0;
    virtual int AdbRemount() = 0;

protected:
    wchar_t* m_pResult = nullptr;  // allocated with new[]; freed here
};

// Kernel register-map driver control ("KVExtRegmapModule").
class KV_INTERFACE IKVExtRegmapModule : public IKVExtendedModule {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_EXT_REGMAP_MODULE); }
    virtual int SetBlockMode(unsigned char slave, const wchar_t* mode) = 0;
    virtual int SetCacheMode(unsigned char slave, const wchar_t* mode) = 0;
    virtual int ScanBlockMode(unsigned char slave) = 0;
    virtual const wchar_t* GetBlockMode(int index) = 0;
    virtual const wchar_t* GetBlockMode() = 0;
    virtual int ScanCacheMode(unsigned char slave) = 0;
    virtual const wchar_t* GetCacheMode(int index) = 0;
    virtual const wchar_t* GetCacheMode() = 0;
    virtual int ForceEnableCache() = 0;
    virtual int ForceDisableCache() = 0;
    virtual int GetBlockModeCount() = 0;
    virtual int GetCacheModeCount() = 0;
    virtual int EnableIOLog(unsigned char slave) = 0;
    virtual int DisableIOLog(unsigned char slave) = 0;
};

// Single-wire pattern buffer handed to GSOWSend: a 16-bit little-endian
// count, then the pattern bytes.
enum : size_t { KV_GSOW_PATTERN_BUFFER_SIZE = 8196 };

// General single-wire output ("KVExtGSOWModule").
class KV_INTERFACE IKVExtGSOWModule : public IKVExtendedModule {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_EXT_GSOW_MODULE); }
    // Sends the pattern before returning; flags 0.
    virtual int GSOWSend(void* pattern, int flags) = 0;
    // Copies up to size bytes the wire answered since the last send; returns the count or a failure.
    virtual int GSOWReceive(void* buffer, int size) = 0;
    // value: bit timing (16000 at set-up, 4411 for MTP entry); mode 2.
    virtual int GSOWConfigure(int value, int mode) = 0;
    // Stores the configuration of the last GSOWConfigure.
    virtual int GSOWGetConfiguration(int* value, int* mode) = 0;
};

// A command for IKVExtCustomizedCommandModule::ExecuteCommand.
struct __SKVCustomizedCommand {
    uint32_t code;
    uint32_t length;      // data bytes that follow
    uint8_t data[258];    // for a read command the module writes the bytes read here
};
static_assert(offsetof(__SKVCustomizedCommand, data) == 8);

// Board-specific commands ("KVExtCustomizedCommandModule").
class KV_INTERFACE IKVExtCustomizedCommandModule : public IKVExtendedModule {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_EXT_CUSTOMIZED_COMMAND_MODULE); }
    // Number of command codes the board understands.
    virtual int GetSupportedCommandCount() = 0;
    // Stores the index-th supported command code.
    virtual int GetSupportedCommand(int index, unsigned int* code) = 0;
    // Largest data length one command may carry.
    virtual int GetMaxDataLength() = 0;
    virtual int ExecuteCommand(__SKVCustomizedCommand* command) = 0;
};

// The board.
class KV_INTERFACE IKVBridgeBoard {
public:
    virtual ~IKVBridgeBoard() = default;
    virtual IKVI2CModule* GetI2CModule() = 0;
    virtual IKVGPIOModule* GetGPIOModule() = 0;
    virtual IKVSPIModule* GetSPIModule() { return nullptr; }
    virtual IKVExtendedModule* GetExtendedModule(const char* name) = 0;
    virtual IKVGPIOExtModule* GetGPIOExtModule() { return nullptr; }
    virtual IKVPWMModule* GetPWMModule() { return nullptr; }
    virtual IKVLEDModule* GetLEDModule() { return nullptr; }
    virtual IKVADCModule* GetADCModule() { return nullptr; }
    virtual IKVDACModule* GetDACModule() { return nullptr; }
    virtual IKVUARTModule* GetUARTModule() { return nullptr; }
    virtual IKVComboCommandModule* GetComboCommandModule() { return nullptr; }
    // Stores the board's firmware value in *current; 1 when *required is at most that.
    virtual int FirmwareCheck(unsigned int* required, unsigned int* current) = 0;
    // The board's own record; released with the board.
    virtual BRIDGEDEVICEINFO* GetBridgeboardInfo() = 0;
};

// Utility information interface; no board of this system implements it.
class KV_INTERFACE IKVBBUtilInfo {
public:
    virtual ~IKVBBUtilInfo() = default;
    virtual int GetUtilInfoCount() = 0;
    virtual const char* GetUtilInfoName(int index) = 0;
    virtual int GetUtilInfoValue(int index, char* buffer, int size) = 0;
};

// Lets a board library's resource manager destroy boards nobody released.
class KV_INTERFACE IManagedResource {
public:
    virtual ~IManagedResource() = default;
};
