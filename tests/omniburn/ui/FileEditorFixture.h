#pragma once
// The file editor on its own: a Qt application on the offscreen platform, a
// workspace with the editor's page profile and the pages' profiles, the
// test plug-in loaded through the real loader for its file-editor module, a
// program file, and the real libPagewell.so behind every page (or another
// library for the pages a test names).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "omniburn/core/image/PageDataLayout.h"
#include "omniburn/core/catalogue/PluginLoader.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/ui/FileEditorDlg.h"
#include "shared/KVPageQueryEvent.h"
#include "shared/common/TextConvert.h"
#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/omniburn/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

inline const std::string kEditorTestPlugin = OMNIBURN_TEST_BIN_DIR "/fixtures/libTestPlugin.so";
inline const std::string kPagewellLibrary = OMNIBURN_BIN_DIR "/libPagewell.so";
// A library without either page export.
inline const std::string kNoPageLibrary = OMNIBURN_TEST_BIN_DIR "/fixtures/libkvtestlib.so";

// The editor with the page library of chosen pages replaced.
class TestEditorDlg : public CKVMemFileEditorDlg {
public:
    using CKVMemFileEditorDlg::CKVMemFileEditorDlg;
    std::map<int, std::string> libraries;

protected:
    std::string PageLibraryPath(int page) const override {
        const auto it = libraries.find(page);
        return it != libraries.end() ? it->second : kPagewellLibrary;
    }
};

class EditorManager : public IKVMemProgramManager {
public:
    IKVBridgeBoard* GetBridgeBoard() override { return nullptr; }
    const char* GetWorkspacePath() override { return workspace.c_str(); }
    ProgramFile* GetProgramFile() override { return file; }
    int Reserved(int32_t) override { return 0; }
    void SetProgress(double) override {}

    std::string workspace;
    ProgramFile* file = nullptr;
};

using Bytes = std::vector<uint8_t>;

class FileEditorTest : public ::testing::Test {
protected:
    FileEditorTest() {
        workspace = dir.File("workspace");
        std::filesystem::create_directories(workspace + "/ProductList");
        manager.workspace = workspace;
        // The regulation page: two groups; the protection page: one group.
        dir.Write("workspace/Pages/Regulation.ini",
                  "[Main]\nRegGroupCount=2\n"
                  "[Group0]\nAddress=0x10\nSize=4\nField0=VREF, 0, 7:0, hex\nField1=LOCK, 1, 7, check\n"
                  "[Group1]\nAddress=0x40\nSize=2\nField0=GAIN, 0, 3:0, dec\n");
        dir.Write("workspace/Pages/Protection.ini",
                  "[Main]\nRegGroupCount=1\n[Group0]\nAddress=0x80\nSize=3\nField0=OVP, 0, 7:0, dec\n");
        Editor("[Main]\nLoadPage=2\nTitle0=Regulation\nProfile0=Pages/Regulation.ini\n"
               "Title1=Protection\nProfile1=Pages/Protection.ini\n");
        ProgramImage({{0x00, 0x100}});
    }
    ~FileEditorTest() override {
        editor.reset();
        plugin.Unload();
        PF_Close(file);
        EXPECT_TRUE(modals.Unexpected().empty()) << modals.Unexpected().front();
        EXPECT_EQ(modals.Pending(), 0u) << "a dialog the test waited for did not come";
    }

    // The editor's page profile.
    void Editor(const std::string& text) { dir.Write("workspace/Pages/Editor.ini", text); }
    // A program file whose bytes are the low bytes of their addresses.
    void ProgramImage(const std::vector<TestBlock>& blocks) {
        PF_Close(file);
        file = nullptr;
        const std::string path = dir.File("image.qmf");
        WriteTestQmf(path, blocks, "", {});
        ASSERT_EQ(PF_LoadQmf(&file, path.c_str()), 0);
        manager.file = file;
    }
    // Opens the editor for a product of the test plug-in whose [TestPlugin]
    // section holds `lines`, the way the programming page opens it.
    void Open(const std::string& lines = "", const std::map<int, std::string>& libraries = {}) {
        const std::string ini = dir.Write("workspace/ProductList/Chip.ini",
                                          "[ProgramAlgorithm]\nLibrary=libTestPlugin.so\n[TestPlugin]\nLog=" +
                                              dir.File("plugin.log") + "\n" + lines +
                                              "\n[File Editor]\nPageProfile=Pages/Editor.ini\n");
        ASSERT_TRUE(plugin.Load(kEditorTestPlugin, &manager, ini, false)) << plugin.Error();
        ASSERT_NE(plugin.FileEditorModule(), nullptr);
        editor = std::make_unique<TestEditorDlg>(&manager, KVToWide(ini), file, plugin.FileEditorModule());
        editor->libraries = libraries;
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    IKVRegMappingPage* Interface(size_t page) {
        IKVRegMappingPage* answer = nullptr;
        KVPageQueryEvent query(&answer);
        QCoreApplication::sendEvent(editor->Pages().at(page), &query);
        return answer;
    }
    // The data bytes of every group of a page, as the page hands them out.
    std::vector<Bytes> Groups(size_t page, int groupCount) {
        IKVRegMappingPage* iface = Interface(page);
        STPageData data{0, 0, nullptr};
        iface->GetPageData(&data);
        std::vector<Bytes> groups;
        for (const PageGroup& g : KVPageGroups(data.data, groupCount)) groups.emplace_back(g.data, g.data + g.size);
        iface->ReleasePageData(&data);
        return groups;
    }
    // Puts bytes into a group of a page, as a Load would.
    void SetGroup(size_t page, int groupCount, int group, const Bytes& bytes) {
        IKVRegMappingPage* iface = Interface(page);
        STPageData data{0, 0, nullptr};
        iface->GetPageData(&data);
        const PageGroup g = KVPageGroups(data.data, groupCount).at(group);
        ASSERT_EQ(g.size, bytes.size());
        std::memcpy(g.data, bytes.data(), bytes.size());
        iface->SetPageData(&data);
        iface->ReleasePageData(&data);
    }
    // The program file's bytes.
    Bytes FileBytes(uint32_t address, uint32_t count) {
        Bytes bytes(count);
        EXPECT_EQ(PF_Read(file, address, count, bytes.data()), 0);
        return bytes;
    }
    // Save or Load through the button and its chooser, answered with
    // `path`, and the message boxes that follow it.
    void Save(const std::string& path, int messages = 0) { Run(editor->SaveButton(), path, messages); }
    void Load(const std::string& path, int messages = 0) { Run(editor->LoadButton(), path, messages); }
    std::vector<std::string> PluginCalls(const std::string& prefix) const {
        std::vector<std::string> calls;
        std::istringstream in(TempDir::Read(dir.File("plugin.log")));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) calls.push_back(line);
        return calls;
    }

private:
    void Run(QPushButton* button, const std::string& path, int messages) {
        modals.ExpectFile(path);
        for (int i = 0; i < messages; ++i) modals.ExpectMessage();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static QApplication* StartApplication(int& argc, char** argv) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }
    int m_argc = 1;
    char m_arg0[16] = "editor-test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QApplication> m_app{StartApplication(m_argc, m_argv)};

protected:
    ModalDriver modals;
    TempDir dir;
    std::string workspace;
    EditorManager manager;
    ProgramFile* file = nullptr;
    PluginLoader plugin;
    std::unique_ptr<TestEditorDlg> editor;
};
