// The frame's answers, through a plug-in built on it and loaded as the host
// loads one.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/plugins/frame/HandMadeFile.h"

#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kPlugin = OMNIBURN_TEST_BIN_DIR "/plugins/libkvframeplugin.so";

class PluginFrame : public ::testing::Test {
protected:
    // Writes the product file. The fixture plug-in takes its behaviour from the [Test] keys in it,
    // so this text is how a test steers the plug-in.
    std::string Product(const std::string& content) { return m_dir.Write("ProductList/Test.ini", content); }

    TempDir m_dir;
    TestManager m_manager;
};

// Ready is absent and counts as 0, so the plug-in is created but not ready. Program and Read are
// withheld, while the file editor and the pages, which need no chip, can still be had.
TEST_F(PluginFrame, NotReadyWithholdsProgramAndReadModules) {
    LoadedPlugin plugin(kPlugin, &m_manager, Product("[Config]\nDetectID=AC9121\n"));
    ASSERT_NE(plugin.Get(), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_PROGRAM), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_READ), nullptr);
    EXPECT_NE(plugin.ModuleAs<IKVMemFileEditorModule>(KV_MODULE_FILE_EDITOR), nullptr);
    EXPECT_NE(plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE), nullptr);
    // Starts at a known text, so that a failed Read ID writing to the caller's pointer would show.
    const char* id = "untouched";
    EXPECT_EQ(plugin->ReadID(&id), KV_MP_DETECT_ID_FAILED);
    EXPECT_STREQ(id, "untouched");
}

// A name in another case, one with a trailing space, an unknown one and a null pointer each get a
// null answer instead of a near match.
TEST_F(PluginFrame, ModulesAreFoundByExactName) {
    LoadedPlugin plugin(kPlugin, &m_manager, Product("[Test]\nReady=1\n"));
    auto* program = plugin.ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM);
    auto* read = plugin.ModuleAs<IKVMemReadModule>(KV_MODULE_READ);
    auto* editor = plugin.ModuleAs<IKVMemFileEditorModule>(KV_MODULE_FILE_EDITOR);
    auto* pages = plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
    // Stops the test here if a module is missing, because the loop below calls through all four
    // pointers.
    ASSERT_TRUE(program && read && editor && pages);
    EXPECT_EQ(plugin->GetModule("kvmemprogrammodule"), nullptr);
    EXPECT_EQ(plugin->GetModule("KVMemProgramModule "), nullptr);
    EXPECT_EQ(plugin->GetModule("KVExtGSOWModule"), nullptr);
    EXPECT_EQ(plugin->GetModule(nullptr), nullptr);
    // Each part names itself and only itself.
    const char* names[] = {KV_MODULE_PROGRAM, KV_MODULE_READ, KV_MODULE_FILE_EDITOR, KV_MODULE_CUSTOM_PAGE};
    IKVMemProgramModuleBase* parts[] = {program, read, editor, pages};
    for (int p = 0; p < 4; ++p)
        for (int n = 0; n < 4; ++n) EXPECT_EQ(parts[p]->IsModule(names[n]), p == n ? 1 : 0) << p << " " << n;
}

// Fixes what a plug-in answers when it overrides only the frame's hooks. The name, the
// capabilities and the two memory regions come from the fixture's constructor.
TEST_F(PluginFrame, StandardAnswersOfTheSlots) {
    LoadedPlugin plugin(kPlugin, &m_manager, Product("[Test]\nReady=1\n"));
    EXPECT_EQ(plugin->GetInterfaceVersion(), 0x0101);
    EXPECT_EQ(plugin->GetCapabilities(), 0x5Cu);
    const __SKVProgramInfo* info = plugin->GetLibraryInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "FrameTest");
    EXPECT_EQ(info->version, 0x2047u);
    EXPECT_STREQ(info->text1, "");
    EXPECT_STREQ(info->text2, "");
    EXPECT_EQ(info->value, 256u);
    // The map carries no count. The entry after the two regions, with an empty name and zero start
    // and length, tells a reader where to stop.
    const __SKVMemoryMapEntry* map = plugin->GetMemoryMap();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map[0].name, "Region A");
    EXPECT_EQ(map[1].start, 0x100u);
    EXPECT_EQ(map[1].length, 32u);
    EXPECT_STREQ(map[2].name, "");
    EXPECT_EQ(map[2].start, 0u);
    EXPECT_EQ(map[2].length, 0u);

    auto* program = plugin.ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM);
    auto* read = plugin.ModuleAs<IKVMemReadModule>(KV_MODULE_READ);
    auto* editor = plugin.ModuleAs<IKVMemFileEditorModule>(KV_MODULE_FILE_EDITOR);
    uint8_t byte = 0;
    EXPECT_EQ(program->Erase(), KV_BB_NOT_IMPLEMENTED);
    // Without a file from the host, the file offer leaves the host to walk its blocks.
    EXPECT_EQ(program->ProgramFile("x.qmf"), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(program->VerifyFile("x.qmf"), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(read->ReadAll(), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(read->Dump("dump.bin"), KV_BB_NOT_IMPLEMENTED);
    // Beginning and ending an edit answer 0 even with a null argument, while the editor slots
    // between them that would edit, load, save or move data answer not implemented.
    EXPECT_EQ(editor->BeginEdit(nullptr), 0);
    EXPECT_EQ(editor->Edit(nullptr), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(editor->EndEdit(nullptr), 0);
    EXPECT_EQ(editor->LoadFile("a"), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(editor->SaveFile("a"), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(editor->ReadData(0, 1, &byte), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(editor->WriteData(0, 1, &byte), KV_BB_NOT_IMPLEMENTED);
}

// One program file and the answer expected when it is offered for Program and for Verify.
struct ImageCase {
    const char* what;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
    // Written as Program's code; the test turns KV_MP_PROGRAM_FAILED into KV_MP_VERIFY_FAILED for
    // the Verify pass.
    int result;
    const char* message;  // the info message (the runs), or the error message on a failure; %s the verb
    friend void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.what; }
};

// Takes WithParamInterface because PluginFrame already derives from Test; TestWithParam would
// bring in a second Test base.
class PluginFrameImage : public PluginFrame, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(PluginFrameImage, TheFileOfferHandsTheWholeFileOverAsRuns) {
    LoadedPlugin plugin(kPlugin, &m_manager, Product("[Test]\nReady=1\n"));
    auto* program = plugin.ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM);
    // The blocks point into bytes this object owns, so it must outlive the calls that use the
    // file.
    HandMadeFile file(GetParam().blocks);
    m_manager.SetProgramFile(file.Get());
    // Program and Verify run on the same plug-in object, one after the other, and must describe
    // the file alike.
    for (bool verify : {false, true}) {
        int expected = GetParam().result;
        if (verify && expected == KV_MP_PROGRAM_FAILED) expected = KV_MP_VERIFY_FAILED;
        EXPECT_EQ(verify ? program->VerifyFile("f") : program->ProgramFile("f"), expected) << verify;
        // On success the fixture's info message lists the runs it was given; on failure the error
        // message says why the file was refused.
        const std::string message = expected ? plugin->GetErrorMessage() : plugin->GetInfoMessage();
        std::string wanted = GetParam().message;
        if (const size_t verb = wanted.find("%s"); verb != std::string::npos)
            wanted.replace(verb, 2, verify ? "verify" : "program");
        EXPECT_EQ(message, wanted) << (verify ? "Verify" : "Program");
    }
}

// The content does not matter, since the messages checked show only addresses and lengths.
std::vector<uint8_t> Bytes(size_t n) { return std::vector<uint8_t>(n, 0x5A); }

// A run is printed as start+length, so touching blocks of 16, 16 and 8 bytes read 0x0+40 in
// whatever order the file has them. Blocks covering 0 to 15 and 8 to 23 first meet at 0x8, the
// address reported. A block of 32 bytes at 0xFFFFFFF0 would end 16 bytes past the 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginFrameImage,
    ::testing::Values(
        ImageCase{"records that touch are one run", {{0, Bytes(16)}, {16, Bytes(16)}, {32, Bytes(8)}}, 0, "0x0+40"},
        ImageCase{"gaps are kept", {{0, Bytes(16)}, {0x20, Bytes(8)}}, 0, "0x0+16 0x20+8"},
        ImageCase{"in address order, whatever the file's", {{0x20, Bytes(8)}, {0x10, Bytes(16)}, {0, Bytes(16)}}, 0,
                  "0x0+40"},
        ImageCase{"empty blocks add nothing", {{0, Bytes(4)}, {4, {}}, {4, Bytes(4)}}, 0, "0x0+8"},
        ImageCase{"no bytes at all", {{0, {}}}, KV_MP_PROGRAM_FAILED, "The program file holds no bytes: nothing to %s"},
        ImageCase{"no blocks", {}, KV_MP_PROGRAM_FAILED, "The program file holds no bytes: nothing to %s"},
        ImageCase{"blocks that share an address", {{0, Bytes(16)}, {8, Bytes(16)}}, KV_MP_PROGRAM_FAILED,
                  "Blocks share the address 0x8"},
        ImageCase{"beyond the address space", {{0xFFFFFFF0u, Bytes(32)}}, KV_MP_PROGRAM_FAILED,
                  "A block at 0xFFFFFFF0 of 32 bytes reaches beyond the address space"}),
    CaseName());

// With no file set in the manager, the file offer is declined and the blocks come one by one.
// ProgramBlock reaches the same hook as the file offer, with an image of a single run, hence
// 0x40+12.
TEST_F(PluginFrame, WithoutAFileFromTheHostTheBlocksAreWalked) {
    LoadedPlugin plugin(kPlugin, &m_manager, Product("[Test]\nReady=1\n"));
    auto* program = plugin.ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM);
    EXPECT_EQ(program->ProgramFile("f"), KV_BB_NOT_IMPLEMENTED);
    const std::vector<uint8_t> data = Bytes(12);
    EXPECT_EQ(program->ProgramBlock(0x40, 12, data.data()), 0);
    EXPECT_STREQ(plugin->GetInfoMessage(), "0x40+12");
    // A null pointer is accepted with length 0 and refused with length 12, where the error names
    // the block.
    EXPECT_EQ(program->VerifyBlock(0x40, 0, nullptr), 0) << "an empty block holds nothing to do";
    EXPECT_EQ(program->VerifyBlock(0x40, 12, nullptr), KV_BB_BAD_PARAMETER);
    EXPECT_STREQ(plugin->GetErrorMessage(), "The host handed over no bytes for the block at 0x40 of 12 bytes");
}

// The operations made to throw. Program is entered through the file offer and Verify through a
// single block, so both ways in are covered.
enum class Slot { ReadID, BlankCheck, ProgramFile, VerifyBlock, Read };

struct ThrowCase {
    const char* what;
    Slot slot;
    // Appended right after Ready=1, so it falls into the [Test] section.
    const char* key;  // [Test] line
    const char* message;
    friend void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.what; }
};

class PluginFrameThrow : public PluginFrame, public ::testing::WithParamInterface<ThrowCase> {};

// An exception thrown in a hook must end inside the plug-in. The caller gets KV_MP_UNKNOWN_ERROR,
// and the error message names the operation and, for a std::exception, its text.
TEST_P(PluginFrameThrow, NothingCrossesTheBoundary) {
    LoadedPlugin plugin(kPlugin, &m_manager, Product(std::string("[Test]\nReady=1\n") + GetParam().key));
    auto* program = plugin.ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM);
    auto* read = plugin.ModuleAs<IKVMemReadModule>(KV_MODULE_READ);
    HandMadeFile file({{0, Bytes(4)}});
    m_manager.SetProgramFile(file.Get());
    const char* id = nullptr;
    uint8_t byte = 0;
    int result = 0;
    switch (GetParam().slot) {
    case Slot::ReadID: result = plugin->ReadID(&id); break;
    case Slot::BlankCheck: result = program->BlankCheck(); break;
    case Slot::ProgramFile: result = program->ProgramFile("f"); break;
    case Slot::VerifyBlock: result = program->VerifyBlock(0, 1, &byte); break;
    case Slot::Read: result = read->Read(0, 1, &byte); break;
    }
    EXPECT_EQ(result, KV_MP_UNKNOWN_ERROR);
    EXPECT_STREQ(plugin->GetErrorMessage(), GetParam().message);
    // Read serves as proof that the plug-in still works after the failure. In the Read case the
    // key is still in the product file, so a second Read would throw again.
    if (GetParam().slot != Slot::Read) {
        EXPECT_EQ(read->Read(0, 1, &byte), 0) << "the plug-in carries on";
    }
}

// The Verify case throws an int, which has no text to quote, so its message ends without the part
// in brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginFrameThrow,
    ::testing::Values(
        ThrowCase{"Read ID", Slot::ReadID, "Throw=ReadID\n",
                  "Read ID stopped: FrameTest failed with an exception (the fixture's ReadID throws)"},
        ThrowCase{"Blank Check", Slot::BlankCheck, "Throw=BlankCheck\n",
                  "Blank Check stopped: FrameTest failed with an exception (the fixture's BlankCheck throws)"},
        ThrowCase{"Program", Slot::ProgramFile, "Throw=Program\n",
                  "Program stopped: FrameTest failed with an exception (the fixture's Program throws)"},
        ThrowCase{"Verify, not a std::exception", Slot::VerifyBlock, "ThrowOther=Verify\n",
                  "Verify stopped: FrameTest failed with an exception"},
        ThrowCase{"Read", Slot::Read, "Throw=Read\n",
                  "Read stopped: FrameTest failed with an exception (the fixture's Read throws)"}),
    CaseName());

// A null manager and an empty product file still give an object. The release export is then called
// directly with null and must answer 0; the object itself is released by the destructor of plugin.
TEST_F(PluginFrame, ReleaseOfNullDoesNothing) {
    LoadedPlugin plugin(kPlugin, nullptr, Product(""));
    ASSERT_NE(plugin.Get(), nullptr);  // no manager at all is no board
    EXPECT_EQ(plugin.ReleaseFunction()(nullptr), 0);
}

struct ReadIdCase {
    const char* what;
    const char* config;  // [Config] lines
    const char* chipId;
    // What the fixture's chip read returns; it fills in the ID only when this is zero or more.
    int readResult;
    // What the caller gets after the ID check, which may differ from the read's own result.
    int expected;
    bool idHandedOut;
    friend void PrintTo(const ReadIdCase& c, std::ostream* os) { *os << c.what; }
};

class PluginFrameReadId : public PluginFrame, public ::testing::WithParamInterface<ReadIdCase> {};

// Builds a product file holding both the wanted ID and the one the fixture pretends to read, so
// the whole path from the file's keys to the answer is run.
TEST_P(PluginFrameReadId, ChecksTheProductId) {
    const ReadIdCase& c = GetParam();
    LoadedPlugin plugin(kPlugin, &m_manager,
                        Product(std::string("[Config]\n") + c.config + "\n[Test]\nReady=1\nChipID=" + c.chipId +
                                "\nReadResult=" + std::to_string(c.readResult) + "\n"));
    // Starts null, so a case that hands out no ID can be told from one that does.
    const char* id = nullptr;
    EXPECT_EQ(plugin->ReadID(&id), c.expected);
    if (c.idHandedOut) {
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id, c.chipId);
    } else {
        EXPECT_EQ(id, nullptr);
    }
}

// A mismatch still hands out the ID, so the caller can show what was found. Without a DetectID
// line the ID is compared with an empty text and mismatches. On a match the read's result passes
// through, 5 staying 5, and a failed read keeps its own code instead of becoming a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginFrameReadId,
    ::testing::Values(
        ReadIdCase{"match", "DetectID=AC9121", "AC9121", 0, 0, true},
        ReadIdCase{"mismatch still hands out the id", "DetectID=ABC", "ABCD", 0, KV_MP_ID_MISMATCH, true},
        ReadIdCase{"mask leaves out the extra character", "DetectID=ABC\nID Compare Mask=1110", "ABCD", 0, 0, true},
        ReadIdCase{"mask 0 skips the first character", "DetectID=XC9121\nID Compare Mask=0", "AC9121", 0, 0, true},
        ReadIdCase{"no DetectID mismatches", "", "AC9121", 0, KV_MP_ID_MISMATCH, true},
        ReadIdCase{"the read's own result on a match", "DetectID=AC9121", "AC9121", 5, 5, true},
        ReadIdCase{"a failed read hands out nothing", "DetectID=AC9121", "AC9121", KV_BB_ADDRESS_NACK,
                   KV_BB_ADDRESS_NACK, false}),
    CaseName());

}  // namespace
