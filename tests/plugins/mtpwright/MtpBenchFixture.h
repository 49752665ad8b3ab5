#pragma once
// Mtpwright on the simulated bench with the 4631's MTP side (Chip=4631-mtp),
// reached through the real libHublane.so and libBenchsim.so, with the bus
// trace as the view of what the plug-in did.

#include <memory>
#include <string>
#include <vector>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"

inline const std::string kMtpwrightLibrary = OMNIBURN_BIN_DIR "/workspace/libMtpwright.so";
inline const std::string kBenchChipId = "4631A1MTP4631";

class MtpwrightOnBench : public BenchTest {
protected:
    // The bench with a fresh chip (or the one `keys` describe), and the
    // plug-in loaded on its board.
    void Open(const std::string& keys = "") {
        WriteBench("[Board0]\nChip=4631-mtp\nTrace=trace.txt\n" + keys);
        Reload();
    }
    // A new plug-in object on a new connection, as the host does on reconnect.
    void Reload() {
        Close();
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_manager = std::make_unique<TestManager>(m_board);
        m_plugin = std::make_unique<LoadedPlugin>(
            kMtpwrightLibrary, m_manager.get(),
            m_folder.Write("PM4631 MTP.ini", "[Config]\nDetectID=" + kBenchChipId + "\n"));
        Mark();
    }
    void Close() {
        m_plugin.reset();
        if (m_board) Disconnect(m_board);
        m_board = nullptr;
    }
    void TearDown() override { Close(); }

    IKVMemProgramModule* Program() const { return m_plugin->ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM); }
    IKVMemReadModule* Reader() const { return m_plugin->ModuleAs<IKVMemReadModule>(KV_MODULE_READ); }

    // Trace lines from here on are the ones Calls() gives.
    void Mark() { m_mark = Lines("trace.txt").size(); }
    // The calls since the mark, without their results.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        const std::vector<std::string> lines = Lines("trace.txt");
        for (size_t i = m_mark; i < lines.size(); ++i) calls.push_back(lines[i].substr(0, lines[i].find(" => ")));
        return calls;
    }
    // Trace lines since the mark whose call starts with `prefix`, results included.
    std::vector<std::string> LinesOf(const std::string& prefix) const {
        std::vector<std::string> found;
        const std::vector<std::string> lines = Lines("trace.txt");
        for (size_t i = m_mark; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) found.push_back(lines[i]);
        return found;
    }

    IKVBridgeBoard* m_board = nullptr;
    std::unique_ptr<TestManager> m_manager;
    std::unique_ptr<LoadedPlugin> m_plugin;
    size_t m_mark = 0;
};
