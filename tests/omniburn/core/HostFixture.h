#pragma once
// A programming host on a fresh workspace whose products all use the test
// plug-in (tests/fixtures/testplugin), loaded through the real loader.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/omniburn/core/RecordingView.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/ProgrammingHost.h"
#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/support/KeepLoaded.h"
#include "tests/support/TempDir.h"

inline const std::string kTestPlugin = OMNIBURN_TEST_BIN_DIR "/fixtures/libTestPlugin.so";
inline const std::string kNotAPlugin = OMNIBURN_TEST_BIN_DIR "/fixtures/libNotAPlugin.so";
inline const std::string kTestPluginNoRelease = OMNIBURN_TEST_BIN_DIR "/fixtures/libTestPluginNoRelease.so";
// Product lines (last, they open a section of their own) that give the
// product one file-editor page, so that File Editor is offered.
inline const std::string kEditorPage = "[File Editor]\nPageProfile=editor.ini\n";

// Holds a worker job inside the plug-in: the first time the view's bar
// shows `percent`, the worker waits there until Release. The test lets the
// job end (WaitUntilIdle) before the gate goes.
class JobGate {
public:
    JobGate(RecordingView& view, int percent) : m_view(view), m_released(m_release.get_future().share()) {
        view.onProgress = [this, percent](int shown) {
            if (shown != percent || m_entered) return;
            m_entered = true;
            m_inside.set_value();
            m_released.wait();
        };
    }
    ~JobGate() {
        Release();
        m_view.onProgress = nullptr;
    }
    // Returns once the job is held.
    void WaitInside() { m_inside.get_future().wait(); }
    void Release() {
        if (!m_releasedOnce) m_release.set_value();
        m_releasedOnce = true;
    }

private:
    RecordingView& m_view;
    std::promise<void> m_inside;
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    bool m_entered = false;
    bool m_releasedOnce = false;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        KVKeepLoaded(kTestPlugin);
        workspace = dir.File("workspace");
        std::filesystem::create_directories(workspace + "/ProductList");
        std::filesystem::create_symlink(kTestPlugin, workspace + "/libTestPlugin.so");
        std::filesystem::create_symlink(kNotAPlugin, workspace + "/libNotAPlugin.so");
        std::filesystem::create_symlink(kTestPluginNoRelease, workspace + "/libTestPluginNoRelease.so");
        settings = dir.Write("Omniburn.ini", "");
        dir.Write("workspace/editor.ini", "[Main]\nLoadPage=1\nTitle0=Trim\nProfile0=trim.ini\n");
        dir.Write("workspace/trim.ini", "[Main]\nRegGroupCount=1\n");
    }
    void TearDown() override {
        if (host) {
            host->WaitUntilIdle();
            host.reset();
        }
    }

    // A product of the test plug-in; `lines` go into its [TestPlugin] section.
    void Product(const std::string& name, const std::string& lines = "",
                 const std::string& library = "libTestPlugin.so") {
        dir.Write("workspace/ProductList/" + name + ".ini",
                  "[ProgramAlgorithm]\nLibrary=" + library + "\n[TestPlugin]\nLog=" + LogPath(name) + "\n" + lines);
    }
    std::string LogPath(const std::string& product) const { return dir.File("log-" + product + ".txt"); }
    // The plug-in's calls for a product, one per line, without its results.
    std::vector<std::string> Calls(const std::string& product) const {
        std::vector<std::string> calls;
        std::istringstream in(TempDir::Read(LogPath(product)));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("  => ", 0) != 0) calls.push_back(line);
        return calls;
    }
    // Only the calls that start with `prefix`.
    std::vector<std::string> Calls(const std::string& product, const std::string& prefix) const {
        std::vector<std::string> calls;
        for (const std::string& c : Calls(product))
            if (c.rfind(prefix, 0) == 0) calls.push_back(c);
        return calls;
    }
    int CountCalls(const std::string& product, const std::string& prefix) const {
        return static_cast<int>(Calls(product, prefix).size());
    }

    void Start(const std::string& settingsText = "") {
        dir.Write("Omniburn.ini", settingsText);
        host = std::make_unique<ProgrammingHost>(view, KVToWide(settings));
        host->Initialize(KVToWide(workspace));
    }
    // Starts the host and selects the product.
    void StartWith(const std::string& product, const std::string& settingsText = "") {
        Start(settingsText);
        Select(product);
    }
    void Select(const std::string& product) {
        const auto& products = host->Products();
        const auto it = std::find(products.begin(), products.end(), KVToWide(product));
        ASSERT_NE(it, products.end()) << product;
        ASSERT_TRUE(host->SelectProduct(static_cast<int>(it - products.begin())));
    }
    // Loads a file through the Load command.
    void Load(const std::string& path) { ASSERT_TRUE(host->Load(KVToWide(path))); }
    // Starts an operation as the window's buttons do; Dump writes "dump.bin"
    // of the test folder.
    bool Begin(HostOperation operation) {
        switch (operation) {
        case HostOperation::ReadId: return host->ReadId();
        case HostOperation::Detect: return host->AutoDetect();
        case HostOperation::BlankCheck: return host->BlankCheck();
        case HostOperation::Erase: return host->Erase();
        case HostOperation::Program: return host->Program();
        case HostOperation::Verify: return host->Verify();
        case HostOperation::DryRun: return host->DryRun();
        case HostOperation::Read: return host->Read();
        case HostOperation::Dump: return host->Dump(KVToWide(DumpPath()));
        }
        return false;
    }
    std::string DumpPath() const { return dir.File("dump.bin"); }
    // Runs a worker command to its end.
    void Run(bool started) {
        ASSERT_TRUE(started);
        host->WaitUntilIdle();
    }

    // A raw image of `size` bytes counting up.
    std::string Bin(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i);
        return dir.Write(name, bytes);
    }
    // A .qmf file with these blocks, file ID and masked ID positions.
    std::string Qmf(const std::string& name, const std::vector<TestBlock>& blocks, const std::string& id,
                    const std::vector<size_t>& maskedPositions) {
        const std::string path = dir.File(name);
        WriteTestQmf(path, blocks, id, maskedPositions);
        return path;
    }

    TempDir dir;
    std::string workspace;
    std::string settings;
    RecordingView view;
    std::unique_ptr<ProgrammingHost> host;
};
