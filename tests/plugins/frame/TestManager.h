#pragma once
// The host's callback interface as a test drives a plug-in: a board (or
// none), a program file (or none) and the progress the plug-in reported.

#include <functional>
#include <string>
#include <vector>

#include "shared/KVMemProgram.h"

class TestManager : public IKVMemProgramManager {
public:
    explicit TestManager(IKVBridgeBoard* board = nullptr) : m_board(board) {}
    virtual ~TestManager() = default;

    IKVBridgeBoard* GetBridgeBoard() override { return m_board; }
    const char* GetWorkspacePath() override { return m_workspace.c_str(); }
    ProgramFile* GetProgramFile() override { return m_file; }
    int Reserved(int32_t) override { return 0; }
    void SetProgress(double fraction) override {
        progress.push_back(fraction);
        if (onProgress) onProgress(fraction);
    }

    void SetProgramFile(ProgramFile* file) { m_file = file; }

    std::vector<double> progress;
    // Called after each SetProgress; a test's hook into the middle of an operation.
    std::function<void(double)> onProgress;

private:
    IKVBridgeBoard* m_board;
    ProgramFile* m_file = nullptr;
    std::string m_workspace = ".";
};
