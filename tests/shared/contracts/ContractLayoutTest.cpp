// The contracts bind by virtual-table slot and by record layout. These tests
// pin both, so that a reordered declaration fails here and not on a bench.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/KVBridgeBoard.h"
#include "shared/KVMemProgram.h"
#include "shared/common/PrivateProfile.h"

namespace {

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset of
// its entry in the virtual table. A virtual destructor takes two entries.
template <typename M>
size_t Entry(M member) {
    // Under this ABI a member function pointer is two words: the function part, read below, and an
    // adjustment to the object pointer.
    static_assert(sizeof(M) == 2 * sizeof(void*));
    uintptr_t raw;
    // Copied as bytes because the language has no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof raw);
    // A non-virtual member would hold a function address here, from which no table entry could be
    // worked out.
    EXPECT_EQ(raw & 1u, 1u) << "not a virtual function";
    // With 8-byte pointers, entry 3 lies at byte offset 24 and is held as 25; (25 - 1) / 8 gives 3
    // again.
    return (raw - 1) / sizeof(void*);
}
// Slot numbers count the destructor as slot 0.
template <typename M>
size_t Slot(M member) { return Entry(member) - 1; }

// The first operation after a destructor is entry 2, as the destructor takes entries 0 and 1, and
// so comes out as slot 1. Inserting, removing or swapping a virtual function shifts the numbers
// behind it, which breaks callers built against the old order.
TEST(ContractLayout, PlugInSlots) {
    EXPECT_EQ(Slot(&IKVMemProgram::GetInterfaceVersion), 1u);
    EXPECT_EQ(Slot(&IKVMemProgram::GetLibraryInfo), 2u);
    EXPECT_EQ(Slot(&IKVMemProgram::GetMemoryMap), 3u);
    EXPECT_EQ(Slot(&IKVMemProgram::GetCapabilities), 4u);
    EXPECT_EQ(Slot(&IKVMemProgram::ReadID), 5u);
    EXPECT_EQ(Slot(&IKVMemProgram::GetErrorMessage), 6u);
    EXPECT_EQ(Slot(&IKVMemProgram::GetModule), 7u);
    EXPECT_EQ(Slot(&IKVMemProgram::GetInfoMessage), 8u);

    // IsModule takes slot 1 in the common base, so the modules' own operations start at slot 2. A
    // virtual function added to that base would move them all.
    EXPECT_EQ(Slot(&IKVMemProgramModuleBase::IsModule), 1u);
    EXPECT_EQ(Slot(&IKVMemProgramModule::BlankCheck), 2u);
    EXPECT_EQ(Slot(&IKVMemProgramModule::Erase), 3u);
    EXPECT_EQ(Slot(&IKVMemProgramModule::ProgramBlock), 4u);
    EXPECT_EQ(Slot(&IKVMemProgramModule::ProgramFile), 5u);
    EXPECT_EQ(Slot(&IKVMemProgramModule::VerifyBlock), 6u);
    EXPECT_EQ(Slot(&IKVMemProgramModule::VerifyFile), 7u);
    EXPECT_EQ(Slot(&IKVMemReadModule::Read), 2u);
    EXPECT_EQ(Slot(&IKVMemReadModule::ReadAll), 3u);
    EXPECT_EQ(Slot(&IKVMemReadModule::Dump), 4u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::BeginEdit), 2u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::Edit), 3u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::EndEdit), 4u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::LoadFile), 5u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::SaveFile), 6u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::ReadData), 7u);
    EXPECT_EQ(Slot(&IKVMemFileEditorModule::WriteData), 8u);
    EXPECT_EQ(Slot(&IKVMemCustomPageModule::GetPages), 2u);
    EXPECT_EQ(Slot(&IKVMemCustomPageModule::DestroyPages), 3u);

    // The manager has no destructor: its first operation is slot 0.
    EXPECT_EQ(Entry(&IKVMemProgramManager::GetBridgeBoard), 0u);
    EXPECT_EQ(Entry(&IKVMemProgramManager::GetWorkspacePath), 1u);
    EXPECT_EQ(Entry(&IKVMemProgramManager::GetProgramFile), 2u);
    // Reserved is pinned like the others because it holds a place in the table: without it
    // SetProgress would move from 4 to 3.
    EXPECT_EQ(Entry(&IKVMemProgramManager::Reserved), 3u);
    EXPECT_EQ(Entry(&IKVMemProgramManager::SetProgress), 4u);
}

TEST(ContractLayout, BoardSlots) {
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetI2CModule), 1u);
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetGPIOModule), 2u);
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetSPIModule), 3u);
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetExtendedModule), 4u);
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetGPIOExtModule), 5u);
    // The number jumps from 5 to 11, so this check also fixes that exactly five slots, 6 to 10,
    // lie between the two modules.
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetComboCommandModule), 11u);
    EXPECT_EQ(Slot(&IKVBridgeBoard::FirmwareCheck), 12u);
    EXPECT_EQ(Slot(&IKVBridgeBoard::GetBridgeboardInfo), 13u);

    EXPECT_EQ(Slot(&IKVI2CModule::I2CPutByteData), 1u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CPutWordData), 2u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CGetByteData), 3u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CGetWordData), 4u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CPutByte), 5u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CGetByte), 6u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CHLWrite), 7u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CHLRead), 8u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CMultiRw), 9u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CGetCurrentFrequency), 10u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CGetFrqeuencyCapability), 11u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CSetFrequency), 12u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CScanSlaveDevice), 13u);
    EXPECT_EQ(Slot(&IKVI2CModule::I2CGetBusCount), 14u);

    // Checking slots 5 and 6 also pins how many entries come before them, though not the order of
    // those entries.
    EXPECT_EQ(Slot(&IKVGPIOModule::GPIOSetDirection), 5u);
    EXPECT_EQ(Slot(&IKVGPIOModule::GPIOSetLevel), 6u);
    EXPECT_EQ(Slot(&IKVExtendedModule::IsModule), 1u);
    EXPECT_EQ(Slot(&IKVExtGSOWModule::GSOWSend), 2u);
    EXPECT_EQ(Slot(&IKVExtGSOWModule::GSOWConfigure), 4u);
    EXPECT_EQ(Slot(&IKVExtCustomizedCommandModule::ExecuteCommand), 5u);

    EXPECT_EQ(Slot(&IKVExtAdbCtrlModule::RunAdbCmd), 2u);
    EXPECT_EQ(Slot(&IKVExtAdbCtrlModule::GetAdbCmdResult), 3u);
    EXPECT_EQ(Slot(&IKVExtAdbCtrlModule::AdbPush), 4u);
    EXPECT_EQ(Slot(&IKVExtAdbCtrlModule::AdbPull), 5u);
    EXPECT_EQ(Slot(&IKVExtAdbCtrlModule::AdbCopy), 6u);
    EXPECT_EQ(Slot(&IKVExtAdbCtrlModule::AdbRemount), 7u);

    using R = IKVExtRegmapModule;
    EXPECT_EQ(Slot(&R::SetBlockMode), 2u);
    EXPECT_EQ(Slot(&R::SetCacheMode), 3u);
    EXPECT_EQ(Slot(&R::ScanBlockMode), 4u);
    // GetBlockMode is overloaded, so its plain address would be ambiguous; the cast picks one
    // signature. The form taking an int comes first, at slot 5, and the one without arguments
    // follows at 6. GetCacheMode is laid out the same way.
    EXPECT_EQ(Slot(static_cast<const wchar_t* (R::*)(int)>(&R::GetBlockMode)), 5u);
    EXPECT_EQ(Slot(static_cast<const wchar_t* (R::*)()>(&R::GetBlockMode)), 6u);
    EXPECT_EQ(Slot(&R::ScanCacheMode), 7u);
    EXPECT_EQ(Slot(static_cast<const wchar_t* (R::*)(int)>(&R::GetCacheMode)), 8u);
    EXPECT_EQ(Slot(static_cast<const wchar_t* (R::*)()>(&R::GetCacheMode)), 9u);
    EXPECT_EQ(Slot(&R::ForceEnableCache), 10u);
    EXPECT_EQ(Slot(&R::ForceDisableCache), 11u);
    EXPECT_EQ(Slot(&R::GetBlockModeCount), 12u);
    EXPECT_EQ(Slot(&R::GetCacheModeCount), 13u);
    EXPECT_EQ(Slot(&R::EnableIOLog), 14u);
    EXPECT_EQ(Slot(&R::DisableIOLog), 15u);
}

TEST(ContractLayout, ProfileSlots) {
    using P = IKVPrivateProfile;
    using W = const wchar_t*;
    EXPECT_EQ(Slot(&P::SetFileName), 1u);
    EXPECT_EQ(Slot(&P::SetSection), 2u);
    EXPECT_EQ(Slot(&P::SetPrecision), 3u);
    // The casts select overloads by signature. From here on each operation has its long form, with
    // a section, on an even slot and its short form on the odd slot after it.
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, W, W)>(&P::WriteString)), 4u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, W)>(&P::WriteString)), 5u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, W, int)>(&P::WriteInt)), 6u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, int)>(&P::WriteInt)), 7u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, W, double)>(&P::WriteDouble)), 8u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, double)>(&P::WriteDouble)), 9u);
    EXPECT_EQ(Slot(static_cast<std::wstring (P::*)(W, W, W)>(&P::GetString)), 10u);
    EXPECT_EQ(Slot(static_cast<std::wstring (P::*)(W, W)>(&P::GetString)), 11u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, W, int)>(&P::GetInt)), 12u);
    EXPECT_EQ(Slot(static_cast<int (P::*)(W, int)>(&P::GetInt)), 13u);
    EXPECT_EQ(Slot(static_cast<double (P::*)(W, W, double)>(&P::GetDouble)), 14u);
    EXPECT_EQ(Slot(static_cast<double (P::*)(W, double)>(&P::GetDouble)), 15u);
}

// Address / 32 selects the word and address % 32 the bit: 0x11 is 17, bit 17 of word 0; 0x40 is
// 64, bit 0 of word 2; 127 is bit 31 of word 3.
TEST(ContractLayout, SlaveMapBits) {
    __I2CSLAVEADDR map{};
    KVSetSlavePresent(map, 0x11);
    KVSetSlavePresent(map, 0x40);
    KVSetSlavePresent(map, 127);
    EXPECT_EQ(map.map[0], 1u << 0x11);
    EXPECT_EQ(map.map[2], 1u);
    EXPECT_EQ(map.map[3], 1u << 31);
    EXPECT_TRUE(KVSlavePresent(map, 0x40));
    EXPECT_FALSE(KVSlavePresent(map, 0x41));
    // Address 200 would select word 6, past the last word of a 128-address map, so the answer has
    // to be false without such a lookup.
    EXPECT_FALSE(KVSlavePresent(map, 200));
}

// The structs override nothing, so the calls reach the interfaces' own bodies. That they can be
// created at all shows that none of these functions is pure virtual; making one pure would break
// modules that leave it out.
TEST(ContractLayout, ModuleDefaults) {
    struct Program : IKVMemProgramModule {} program;
    struct Editor : IKVMemFileEditorModule {} editor;
    struct Pages : IKVMemCustomPageModule {} pages;
    EXPECT_EQ(program.BlankCheck(), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(program.ProgramFile("x"), KV_BB_NOT_IMPLEMENTED);
    // BeginEdit and EndEdit answer 0 when not overridden, so an editor with nothing to prepare or
    // finish can leave them out. Edit itself reports that it is not implemented.
    EXPECT_EQ(editor.BeginEdit(nullptr), 0);
    EXPECT_EQ(editor.Edit(nullptr), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(editor.EndEdit(nullptr), 0);
    EXPECT_EQ(pages.GetPages(), nullptr);
    EXPECT_EQ(program.IsModule("KVMemProgramModule"), 1);
    // Module names match exactly: another case or a missing last letter gives 0, and so does a
    // null name.
    EXPECT_EQ(program.IsModule("kvmemprogrammodule"), 0);
    EXPECT_EQ(program.IsModule("KVMemProgramModul"), 0);
    EXPECT_EQ(editor.IsModule("KVMemProgramModule"), 0);
    EXPECT_EQ(program.IsModule(nullptr), 0);
}

}  // namespace
