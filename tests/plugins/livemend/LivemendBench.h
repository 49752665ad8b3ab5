#pragma once
// Livemend on a simulated bench of the test's own: the real libHublane.so
// and libBenchsim.so with one board whose bus trace the test reads, the
// plug-in loaded from the build's workspace folder on a product file of
// the test's own, and a host manager that hands it the board.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"
#include "tests/benchsim/BenchTestSupport.h"
#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"

inline const std::string kLivemend = OMNIBURN_BIN_DIR "/workspace/libLivemend.so";

// The product file of the demo, with the switch's two addresses.
inline const std::string kProduct =
    "[ProgramAlgorithm]\nLibrary=libLivemend.so\n\n[Config]\nDetectID=4631A1PM4631\n\n"
    "[AddressConfig]\nSlaveAddress1=0x11\nOnlineAddress=0x22\n";

class LivemendBench : public BenchTest {
protected:
    void TearDown() override {
        m_plugin.reset();
        m_manager.reset();
        if (m_board) Disconnect(m_board);
    }

    // Board 0 with `boardKeys` (Chip=... and more), the plug-in on `product`;
    // `main` goes into the bench's [Main].
    void Open(const std::string& boardKeys, const std::string& product = kProduct, const std::string& main = "") {
        WriteBench("[Board0]\n" + boardKeys + "\nTrace=bus.trace\n", 1, main);
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_ini = m_folder.Write("ProductList/PM4631 Online.ini", product);
        m_manager = std::make_unique<TestManager>(m_board);
        m_plugin = std::make_unique<LoadedPlugin>(kLivemend, m_manager.get(), m_ini);
        ASSERT_NE(m_plugin->Get(), nullptr);
        m_program = m_plugin->ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM);
        m_read = m_plugin->ModuleAs<IKVMemReadModule>(KV_MODULE_READ);
        ASSERT_NE(m_program, nullptr);
        ASSERT_NE(m_read, nullptr);
    }

    int ReadID(std::string* id = nullptr) {
        const char* text = nullptr;
        const int result = (*m_plugin)->ReadID(&text);
        if (id) *id = text ? text : "(none)";
        return result;
    }

    // The trace lines written since the last call, without the scans when
    // `scans` is false.
    std::vector<std::string> NewTrace(bool scans = true) {
        const std::vector<std::string> all = Lines("bus.trace");
        std::vector<std::string> fresh;
        for (size_t i = m_traceSeen; i < all.size(); ++i)
            if (scans || all[i].rfind("I2CSCAN ", 0) != 0) fresh.push_back(all[i]);
        m_traceSeen = all.size();
        return fresh;
    }
    static size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    std::string Setting(const wchar_t* key) const {
        CPrivateProfile profile;
        profile.SetFileName(KVToWide(m_ini).c_str(), 0);
        return KVToNarrow(profile.GetString(L"AddressConfig", key, L"(absent)"));
    }

    IKVBridgeBoard* m_board = nullptr;
    std::string m_ini;
    std::unique_ptr<TestManager> m_manager;
    std::unique_ptr<LoadedPlugin> m_plugin;
    IKVMemProgramModule* m_program = nullptr;
    IKVMemReadModule* m_read = nullptr;
    size_t m_traceSeen = 0;
};
