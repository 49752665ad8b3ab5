#pragma once
// Mtpwright loaded as the host loads it, on a scripted board, with a
// product file whose DetectID is the scripted chip's ID.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"
#include "tests/plugins/mtpwright/ScriptedBoard.h"
#include "tests/support/TempDir.h"

inline const std::string kMtpwright = OMNIBURN_BIN_DIR "/workspace/libMtpwright.so";
inline const std::string kScriptedChipId = "4631A1MTP";

class MtpwrightOnBoard : public ::testing::Test {
protected:
    explicit MtpwrightOnBoard(ScriptedBoard::Modules modules = {}) : m_board(modules) {}

    // Loads the plug-in; the calls its set-up made are dropped unless kept.
    void Load(const std::string& config = "[Config]\nDetectID=" + kScriptedChipId + "\n", bool keepSetUp = false) {
        m_plugin = std::make_unique<LoadedPlugin>(kMtpwright, &m_manager, m_dir.Write("PM4631 MTP.ini", config));
        if (!keepSetUp) m_board.calls.clear();
    }
    IKVMemProgramModule* Program() const { return m_plugin->ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM); }
    IKVMemReadModule* Reader() const { return m_plugin->ModuleAs<IKVMemReadModule>(KV_MODULE_READ); }
    // The chip does not answer at its address until MTP mode entry.
    void ChipOutOfMtpMode(int times = 1) { m_board.Answer("I2CW bus=0 slave=0x1a alen=0", KV_BB_ADDRESS_NACK, times); }

    TempDir m_dir;
    ScriptedBoard m_board;
    TestManager m_manager{&m_board};
    std::unique_ptr<LoadedPlugin> m_plugin;
};
