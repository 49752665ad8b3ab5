// No exception crosses a board's interface: every slot of every frame
// answers KV_BB_UNKNOWN_ERROR (or null) when what it runs throws, and the
// board's log gets one line naming the slot the caller called.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "boardframe/AdbCtrlModuleFrame.h"
#include "boardframe/BoardFrame.h"
#include "boardframe/CommandModuleFrame.h"
#include "boardframe/GPIOModuleFrame.h"
#include "boardframe/GSOWModuleFrame.h"
#include "boardframe/I2CModuleFrame.h"
#include "boardframe/RegmapModuleFrame.h"
#include "tests/support/CaseName.h"

namespace {

// What every hook below throws, and where the guard's lines go.
struct SFault {
    // The default fault. A test may put another in its place, even after the modules are built,
    // because they hold a reference to this object.
    std::function<void()> raise = [] { throw std::runtime_error("the bus broke"); };
    std::vector<std::string> log;
    // The second throw keeps the noreturn promise if a raise function should return. That promise
    // is also what lets the hooks below have a return type and no return statement.
    [[noreturn]] void Raise() const {
        raise();
        throw std::logic_error("raise did not throw");
    }
};

// Defines one override that throws whatever the class's m_fault holds. The commas in a parameter
// list do not split the macro argument, since they stand inside parentheses.
#define THROWS(signature) signature override { m_fault.Raise(); }

// The byte and word shorthands have no override here, so a failure in them comes up from OnHLWrite
// or OnHLRead, two levels below the slot that was called.
class CThrowingI2C : public CKVI2CModuleFrame {
public:
    explicit CThrowingI2C(SFault& fault) : m_fault(fault) {}

protected:
    // The shorthands are the frame's, over the general transfers that throw.
    THROWS(int OnHLWrite(int, __I2CTRANSACTION*))
    THROWS(int OnHLRead(int, __I2CTRANSACTION*))
    THROWS(int OnMultiRw(int, I2CTRANSACTION_PACK*, int))
    THROWS(int OnGetCurrentFrequency(int, __EKVI2CFrequency*, unsigned int*))
    THROWS(int OnGetFrequencyCapability(int, unsigned long*, unsigned int*))
    THROWS(int OnSetFrequency(int, __EKVI2CFrequency, unsigned int))
    THROWS(int OnScanSlaveDevice(int, __I2CSLAVEADDR*))
    THROWS(int OnGetBusCount())
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    // A reference, so the fault must outlive the module; SModules sees to that by its member
    // order.
    SFault& m_fault;
};

// Each pin hook throws before it touches its output pointer, so a failing getter leaves the
// caller's number unwritten by the hook.
class CThrowingGPIO : public CKVGPIOModuleFrame {
public:
    explicit CThrowingGPIO(SFault& fault) : m_fault(fault) {}

protected:
    THROWS(int OnGetPinCount())
    THROWS(int OnGetDirection(int, int*))
    THROWS(int OnGetLevel(int, int*))
    THROWS(int OnReleaseAll())
    THROWS(int OnSetDirection(int, int))
    THROWS(int OnSetLevel(int, int))
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    SFault& m_fault;
};

// Send and receive throw without looking at their buffer, which is why the cases below can pass
// null.
class CThrowingGSOW : public CKVGSOWModuleFrame {
public:
    explicit CThrowingGSOW(SFault& fault) : m_fault(fault) {}

protected:
    THROWS(int OnSend(void*, int))
    THROWS(int OnReceive(void*, int))
    THROWS(int OnConfigure(int, int))
    THROWS(int OnGetConfiguration(int*, int*))
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    SFault& m_fault;
};

// The hooks for counting, listing and running commands all fail alike, and each answers through an
// int.
class CThrowingCommands : public CKVCommandModuleFrame {
public:
    explicit CThrowingCommands(SFault& fault) : m_fault(fault) {}

protected:
    THROWS(int OnGetSupportedCommandCount())
    THROWS(int OnGetSupportedCommand(int, unsigned int*))
    THROWS(int OnGetMaxDataLength())
    THROWS(int OnExecuteCommand(__SKVCustomizedCommand*))
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    SFault& m_fault;
};

// Push, pull and copy take the same two wide strings, so only the slot name in the log line tells
// their failures apart.
class CThrowingAdbCtrl : public CKVAdbCtrlModuleFrame {
public:
    explicit CThrowingAdbCtrl(SFault& fault) : m_fault(fault) {}

protected:
    THROWS(int OnRunAdbCmd(const wchar_t*))
    THROWS(int OnAdbPush(const wchar_t*, const wchar_t*))
    THROWS(int OnAdbPull(const wchar_t*, const wchar_t*))
    THROWS(int OnAdbCopy(const wchar_t*, const wchar_t*))
    THROWS(int OnAdbRemount())
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    SFault& m_fault;
};

// Mixes two kinds of answer: the hooks that return a wide string must fail with null, the others
// with the error code. OnGetBlockMode and OnGetCacheMode are each overridden in both forms, with
// an index and without.
class CThrowingRegmap : public CKVRegmapModuleFrame {
public:
    explicit CThrowingRegmap(SFault& fault) : m_fault(fault) {}

protected:
    THROWS(int OnSetBlockMode(unsigned char, const wchar_t*))
    THROWS(int OnSetCacheMode(unsigned char, const wchar_t*))
    THROWS(int OnScanBlockMode(unsigned char))
    THROWS(const wchar_t* OnGetBlockMode(int))
    THROWS(const wchar_t* OnGetBlockMode())
    THROWS(int OnScanCacheMode(unsigned char))
    THROWS(const wchar_t* OnGetCacheMode(int))
    THROWS(const wchar_t* OnGetCacheMode())
    THROWS(int OnForceEnableCache())
    THROWS(int OnForceDisableCache())
    THROWS(int OnGetBlockModeCount())
    THROWS(int OnGetCacheModeCount())
    THROWS(int OnEnableIOLog(unsigned char))
    THROWS(int OnDisableIOLog(unsigned char))
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    SFault& m_fault;
};

// The three module getters must answer null when their hook throws, while the firmware check
// answers the error code.
class CThrowingBoard : public CKVBoardFrame {
public:
    explicit CThrowingBoard(SFault& fault) : m_fault(fault) {}

protected:
    THROWS(IKVI2CModule* OnGetI2CModule())
    THROWS(IKVGPIOModule* OnGetGPIOModule())
    THROWS(IKVExtendedModule* OnGetExtendedModule(const char*))
    THROWS(int OnFirmwareCheck(unsigned int*, unsigned int*))
    void OnEntryFailed(const std::string& line) noexcept override { m_fault.log.push_back(line); }

private:
    SFault& m_fault;
};

#undef THROWS

// One of each module over a single shared fault. The fault is declared first because members are
// built in that order and destroyed in reverse, so it exists for as long as the modules refer to
// it.
struct SModules {
    SFault fault;
    CThrowingI2C i2c{fault};
    CThrowingGPIO gpio{fault};
    CThrowingGSOW gsow{fault};
    CThrowingCommands commands{fault};
    CThrowingAdbCtrl adb{fault};
    CThrowingRegmap regmap{fault};
    CThrowingBoard board{fault};
};

// One slot; true when it gave the failure's answer.
struct SSlotCase {
    const char* what;  // the slot, as the log line names it
    // Calls the slot on the modules it is given and judges the answer by the slot's own return
    // type.
    std::function<bool(SModules&)> call;
};
// Makes GoogleTest print the slot's name instead of the bytes of the struct.
void PrintTo(const SSlotCase& c, std::ostream* out) { *out << c.what; }

// The overload is chosen by what the slot returns. An int is compared with the error code; module
// pointers and wide strings convert to const void* and must be null.
bool Failed(int result) { return result == KV_BB_UNKNOWN_ERROR; }
bool Failed(const void* result) { return result == nullptr; }

// What the slots below are handed.
__I2CTRANSACTION g_transfer{};
// These objects live at namespace scope because the lambdas made by SLOT capture nothing and can
// still name them.
I2CTRANSACTION_PACK g_packs[1] = {};
__SKVCustomizedCommand g_command{};
int g_number = 0;
unsigned g_unsigned = 0;

// Builds a case from a module member, a slot name and the slot's arguments. SLOT(gpio,
// GPIOSetLevel, 33, 1) is labelled GPIOSetLevel and calls m.gpio.GPIOSetLevel(33, 1). The label
// doubles as the name expected in the log, so the two cannot drift apart.
#define SLOT(module, name, ...) \
    SSlotCase { #name, [](SModules& m) { return Failed(m.module.name(__VA_ARGS__)); } }

class EveryEntryPoint : public ::testing::TestWithParam<SSlotCase> {};

TEST_P(EveryEntryPoint, AnswersTheFailureAndLogsOneLine) {
    // Fresh modules for each case, so the log starts empty and holds just this slot's line.
    SModules modules;
    EXPECT_TRUE(GetParam().call(modules));
    // ElementsAre demands exactly one line. For I2CPutByteData that means the name of the
    // shorthand and no second line for the general write beneath it. Slots that answer null are
    // logged with the same wording.
    EXPECT_THAT(modules.fault.log, ::testing::ElementsAre(std::string(GetParam().what) +
                                                          " failed with the bus broke; it answers KV_BB_UNKNOWN_ERROR"));
}

// The list is kept by hand: a slot added to a frame is not covered until it has a line here, and
// its module's class above needs the matching throwing hook. GetBlockMode and GetCacheMode appear
// twice, once for each overload.
INSTANTIATE_TEST_SUITE_P(
    Frames, EveryEntryPoint,
    ::testing::Values(
        SLOT(i2c, I2CPutByteData, 0, 0x40, 0, 1), SLOT(i2c, I2CPutWordData, 0, 0x40, 0, 1),
        SLOT(i2c, I2CGetByteData, 0, 0x40, 0), SLOT(i2c, I2CGetWordData, 0, 0x40, 0), SLOT(i2c, I2CPutByte, 0, 0x40, 1),
        SLOT(i2c, I2CGetByte, 0, 0x40), SLOT(i2c, I2CHLWrite, 0, &g_transfer), SLOT(i2c, I2CHLRead, 0, &g_transfer),
        SLOT(i2c, I2CMultiRw, 0, g_packs, 1), SLOT(i2c, I2CGetCurrentFrequency, 0, nullptr, nullptr),
        SLOT(i2c, I2CGetFrqeuencyCapability, 0, nullptr, nullptr),
        SLOT(i2c, I2CSetFrequency, 0, KV_I2C_FREQUENCY_KHZ, 100), SLOT(i2c, I2CScanSlaveDevice, 0, nullptr),
        SLOT(i2c, I2CGetBusCount), SLOT(gpio, GPIOGetPinCount), SLOT(gpio, GPIOGetDirection, 33, &g_number),
        SLOT(gpio, GPIOGetLevel, 33, &g_number), SLOT(gpio, GPIOReleaseAll), SLOT(gpio, GPIOSetDirection, 33, 1),
        SLOT(gpio, GPIOSetLevel, 33, 1), SLOT(gsow, GSOWSend, nullptr, 0), SLOT(gsow, GSOWReceive, nullptr, 0),
        SLOT(gsow, GSOWConfigure, 16000, 2), SLOT(gsow, GSOWGetConfiguration, &g_number, &g_number),
        SLOT(commands, GetSupportedCommandCount), SLOT(commands, GetSupportedCommand, 0, &g_unsigned),
        SLOT(commands, GetMaxDataLength), SLOT(commands, ExecuteCommand, &g_command), SLOT(adb, RunAdbCmd, L"id"),
        SLOT(adb, AdbPush, L"a", L"b"), SLOT(adb, AdbPull, L"a", L"b"), SLOT(adb, AdbCopy, L"a", L"b"),
        SLOT(adb, AdbRemount), SLOT(regmap, SetBlockMode, 0x40, L"IO_BY_BYTE"),
        SLOT(regmap, SetCacheMode, 0x40, L"CACHE_DISABLE"), SLOT(regmap, ScanBlockMode, 0x40),
        SLOT(regmap, GetBlockMode, 0), SLOT(regmap, GetBlockMode), SLOT(regmap, ScanCacheMode, 0x40),
        SLOT(regmap, GetCacheMode, 0), SLOT(regmap, GetCacheMode), SLOT(regmap, ForceEnableCache),
        SLOT(regmap, ForceDisableCache), SLOT(regmap, GetBlockModeCount), SLOT(regmap, GetCacheModeCount),
        SLOT(regmap, EnableIOLog, 0x40), SLOT(regmap, DisableIOLog, 0x40), SLOT(board, GetI2CModule),
        SLOT(board, GetGPIOModule), SLOT(board, GetExtendedModule, "KVExtGSOWModule"),
        SLOT(board, FirmwareCheck, &g_unsigned, &g_unsigned)),
    CaseName());

#undef SLOT

struct SExceptionCase {
    const char* what;
    std::function<void()> raise;
    // The text expected between "failed with" and the semicolon.
    const char* said;
};
// Names the case by its description in GoogleTest's output.
void PrintTo(const SExceptionCase& c, std::ostream* out) { *out << c.what; }

class AnyException : public ::testing::TestWithParam<SExceptionCase> {};

TEST_P(AnyException, IsCaughtAndSaidInTheLine) {
    SModules modules;
    // Replaces the default fault after the modules were built; they see it through their
    // reference.
    modules.fault.raise = GetParam().raise;
    EXPECT_EQ(modules.i2c.I2CHLWrite(0, &g_transfer), KV_BB_UNKNOWN_ERROR);
    EXPECT_THAT(modules.fault.log,
                ::testing::ElementsAre(std::string("I2CHLWrite failed with ") + GetParam().said +
                                       "; it answers KV_BB_UNKNOWN_ERROR"));
}

// For a std::exception the line carries its what() text, so "index 9" appears as thrown. An int
// has no such text, and the guard has to catch it separately and use a fixed phrase.
INSTANTIATE_TEST_SUITE_P(
    Frames, AnyException,
    ::testing::Values(SExceptionCase{"no memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
                      SExceptionCase{"a standard exception", [] { throw std::out_of_range("index 9"); }, "index 9"},
                      SExceptionCase{"anything else", [] { throw 42; }, "an exception that is not a std::exception"}),
    CaseName());

// The default I2CMultiRw guards each element on its own: one that throws
// fails alone, and the others are performed.
class CThrowingOnOneSlave : public CThrowingI2C {
public:
    using CThrowingI2C::CThrowingI2C;
    // Counts the reads that were completed; the one that throws is not included.
    int reads = 0;

protected:
    // Replaces the throwing read of the base with one that fails for slave 0x41 and succeeds for
    // the others.
    int OnHLRead(int, __I2CTRANSACTION* t) override {
        if (t->slaveAddr == 0x41) throw std::runtime_error("the bus broke");
        ++reads;
        return KV_BB_SUCCESS;
    }
    // The base class made this hook throw. The qualified call goes back to the frame's own loop
    // over the elements, which is what the test is about.
    int OnMultiRw(int bus, I2CTRANSACTION_PACK* p, int count) override { return CKVI2CModuleFrame::OnMultiRw(bus, p, count); }
};

TEST(EntryGuard, AMultipleTransferFailsOnlyTheElementThatThrew) {
    SFault fault;
    CThrowingOnOneSlave module(fault);
    I2CTRANSACTION_PACK three[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Direction 1 is a read, so each element ends in OnHLRead. The slaves are 0x40, 0x41 and
        // 0x42, and the middle one throws.
        three[i].direction = 1;
        three[i].transaction.slaveAddr = static_cast<uint8_t>(0x40 + i);
    }
    // The call as a whole succeeds although an element failed, so a caller has to look at each
    // element's result.
    EXPECT_EQ(module.I2CMultiRw(0, three, 3), KV_BB_SUCCESS);
    EXPECT_EQ(three[0].result, KV_BB_SUCCESS);
    EXPECT_EQ(three[1].result, KV_BB_UNKNOWN_ERROR);
    EXPECT_EQ(three[2].result, KV_BB_SUCCESS);
    EXPECT_EQ(module.reads, 2);
    // The line names I2CHLRead and not I2CMultiRw, because the element's own guard caught the
    // exception before it could reach the outer slot.
    EXPECT_THAT(fault.log, ::testing::ElementsAre("I2CHLRead failed with the bus broke; it answers KV_BB_UNKNOWN_ERROR"));
}

}  // namespace
