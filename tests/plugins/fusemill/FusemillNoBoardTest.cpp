// libFusemill.so loaded as the host loads it, with no bridge board.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "omniburn/core/image/ProgramFile.h"
#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"
#include "tests/support/TempDir.h"

namespace {

// Loads the Fusemill library through LoadedPlugin with no bridge board and checks what it still
// offers: its modules, its self-description and its Info page. Each test writes an AC912x.ini into
// a temporary directory, hands its path to LoadedPlugin together with the fixture's TestManager,
// then queries the plugin. The base fixture owns the directory and manager, while the derived one
// adds the Qt application and program file that the page tests need.
const std::string kFusemill = OMNIBURN_BIN_DIR "/workspace/libFusemill.so";

class FusemillNoBoard : public ::testing::Test {
protected:
    // The log check looks in m_dir, so the working directory moves there first; a log opened by
    // relative path would otherwise escape the check.
    void SetUp() override {
        m_cwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
    }
    // Runs before the members are destroyed, so the process has left m_dir by the time that object
    // goes.
    void TearDown() override { std::filesystem::current_path(m_cwd); }

    TempDir m_dir;
    std::filesystem::path m_cwd;
    TestManager m_manager;
};

TEST_F(FusemillNoBoard, LoadsWithoutBoardAndWithholdsTheChipModules) {
    LoadedPlugin plugin(kFusemill, &m_manager, m_dir.Write("AC912x.ini", "[Config]\nDetectID=AC9121\n"));
    ASSERT_NE(plugin.Get(), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_PROGRAM), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_READ), nullptr);
    EXPECT_NE(plugin.ModuleAs<IKVMemFileEditorModule>(KV_MODULE_FILE_EDITOR), nullptr);
    EXPECT_NE(plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE), nullptr);
    const char* id = nullptr;
    // The failure is reported by the return code alone; the message stays empty.
    EXPECT_EQ(plugin->ReadID(&id), KV_MP_DETECT_ID_FAILED);
    EXPECT_STREQ(plugin->GetErrorMessage(), "");
    // Without a board there is no log file either.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("i2c_log.txt")));
}

TEST_F(FusemillNoBoard, DescribesItself) {
    // ReadEnable adds bit 3: 0x55 | 0x08 = 0x5D. A missing key counts as 0, and 7 gives the same
    // result as 1.
    struct Case {
        const char* ini;
        uint64_t capabilities;
    } cases[] = {{"", 0x55}, {"[Config]\nReadEnable=0\n", 0x55}, {"[Config]\nReadEnable=1\n", 0x5D}, {"[Config]\nReadEnable=7\n", 0x5D}};
    for (const Case& c : cases) {
        LoadedPlugin plugin(kFusemill, &m_manager, m_dir.Write("AC912x.ini", c.ini));
        EXPECT_EQ(plugin->GetCapabilities(), c.capabilities) << c.ini;
    }
    LoadedPlugin plugin(kFusemill, &m_manager, m_dir.Write("AC912x.ini", ""));
    const __SKVProgramInfo* info = plugin->GetLibraryInfo();
    EXPECT_STREQ(info->name, "Fusemill");
    EXPECT_EQ(info->version, 0x1000u);
    EXPECT_STREQ(info->text1, "");
    EXPECT_EQ(info->value, 256u);
    EXPECT_EQ(plugin->GetInterfaceVersion(), 0x0101);
    // The regions are contiguous: 8064 + 128 = 8192, and 16256 + 128 = 16384. The entry with an
    // empty name and zero length ends the map.
    struct Region {
        const char* name;
        uint32_t start, length;
    } regions[] = {{"Firmware Code0", 0, 8064}, {"Trim0", 8064, 128}, {"Firmware Code1", 8192, 8064},
                   {"Trim1", 16256, 128}, {"", 0, 0}};
    const __SKVMemoryMapEntry* map = plugin->GetMemoryMap();
    for (const Region& r : regions) {
        EXPECT_STREQ(map->name, r.name);
        EXPECT_EQ(map->start, r.start);
        EXPECT_EQ(map->length, r.length);
        ++map;
    }
}

class FusemillInfoPage : public FusemillNoBoard {
protected:
    // Runs after the test body, when its local plugin is already gone. m_file is still null if the
    // test loaded no file.
    ~FusemillInfoPage() override { PF_Close(m_file); }

    // The Info page, shown as the host's tab would show it.
    QWidget* ShowInfoPage(LoadedPlugin& plugin) {
        QWidget** pages = plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE)->GetPages();
        EXPECT_NE(pages, nullptr);
        // ASSERT macros need a void function, so this returns null and callers assert on it.
        if (!pages || !pages[0]) return nullptr;
        EXPECT_EQ(pages[1], nullptr);
        EXPECT_EQ(pages[0]->windowTitle(), "Info");
        pages[0]->show();
        QApplication::processEvents();
        return pages[0];
    }
    static QString Text(QWidget* page, const char* edit) { return page->findChild<QLineEdit*>(edit)->text(); }

    // QApplication keeps references to argc and argv, so these members must precede m_app and
    // outlive it.
    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_app{m_argc, m_argv};
    ProgramFile* m_file = nullptr;
};

TEST_F(FusemillInfoPage, NoFileAndNoBoardShowNoValues) {
    LoadedPlugin plugin(kFusemill, &m_manager, m_dir.Write("AC912x.ini", "[MemoryMap]\nCRC32ByteAddr=8188\n"));
    QWidget* info = ShowInfoPage(plugin);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Text(info, "fileCrc32"), "--");
    EXPECT_EQ(Text(info, "chipCrc32"), "--");
}

TEST_F(FusemillInfoPage, ShowsTheFilesCrcWordWhereTheFileHoldsIt) {
    std::string image(8192, '\xFF');
    // Fills offsets 8184 to 8191. Words are read little-endian: 78 56 34 12 at 8188 gives
    // 0x12345678, and CD AB 78 56 at 8186 gives 0x5678ABCD. At 8190 only two bytes remain, and
    // 9000 lies past the end, so both show dashes.
    const uint8_t tail[8] = {0xAA, 0xBB, 0xCD, 0xAB, 0x78, 0x56, 0x34, 0x12};
    std::memcpy(image.data() + 8184, tail, sizeof tail);
    ASSERT_EQ(PF_LoadBin(&m_file, m_dir.Write("image.bin", image).c_str()), 0);
    m_manager.SetProgramFile(m_file);
    struct Case {
        uint32_t crcAddress;
        const char* shown;
    } cases[] = {{8188, "0x12345678"}, {8186, "0x5678ABCD"}, {8190, "--"}, {9000, "--"}};
    for (const Case& c : cases) {
        LoadedPlugin plugin(kFusemill, &m_manager,
                            m_dir.Write("AC912x.ini", "[MemoryMap]\nCRC32ByteAddr=" + std::to_string(c.crcAddress) + "\n"));
        QWidget* info = ShowInfoPage(plugin);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(Text(info, "fileCrc32"), c.shown) << c.crcAddress;
        EXPECT_EQ(Text(info, "chipCrc32"), "--");
    }
}

}  // namespace
