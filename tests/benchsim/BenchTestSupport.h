#pragma once
// A simulated bench of the test's own in a temporary folder: Benchsim.ini
// (found through BENCHSIM_CONFIG) and a Hublane.ini that lists the real
// libBenchsim.so (found through HUBLANE_CONFIG), with their logs beside them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/HublaneLibrary.h"
#include "tests/support/TempDir.h"

inline __I2CTRANSACTION Transfer(unsigned char slave, unsigned alen, unsigned reg, std::vector<uint8_t> data) {
    __I2CTRANSACTION t{};
    t.slaveAddr = slave;
    t.regAddrLen = static_cast<uint8_t>(alen);
    t.regAddr = reg;
    t.dataLen = static_cast<uint16_t>(data.size());
    if (!data.empty()) std::memcpy(t.data, data.data(), data.size());
    return t;
}

inline std::vector<uint8_t> Data(const __I2CTRANSACTION& t) { return {t.data, t.data + t.dataLen}; }

// A trace line's time stamp (TraceTime=1) and the line without it.
struct STraceStamp {
    std::string line;
    double at = -1;    // seconds since the board connected, -1 without a stamp
    double wire = -1;  // seconds
    std::string wireText;
};

inline STraceStamp TraceStampOf(const std::string& line) {
    static const std::regex stamp(R"((.*) \| t=(\d+\.\d{6}) wire=(\d+\.\d{6})$)");
    std::smatch match;
    if (!std::regex_match(line, match, stamp)) return {line, -1, -1, ""};
    return {match[1], std::stod(match[2]), std::stod(match[3]), match[3]};
}

class BenchTest : public ::testing::Test {
protected:
    // Benchsim.ini: [Main] with `count` boards, the log and `main`, then `boards`.
    void WriteBench(const std::string& boards, int count = 1, const std::string& main = "") {
        m_folder.Write("Benchsim.ini",
                       "[Main]\nBoardCount=" + std::to_string(count) + "\nLog=bench.log\n" + main + "\n" + boards);
        const std::string hublane = m_folder.Write(
            "Hublane.ini", "[Main]\nBoardLibraries=" + std::string(OMNIBURN_BIN_DIR) + "/libBenchsim.so\nLog=hublane.log\n");
        setenv("BENCHSIM_CONFIG", m_folder.File("Benchsim.ini").c_str(), 1);
        setenv("HUBLANE_CONFIG", hublane.c_str(), 1);
    }

    IKVBridgeBoard* Connect(int index = 0) { return m_hublane.Connect(index); }
    void Disconnect(IKVBridgeBoard* board) { m_hublane.Disconnect(board); }

    std::vector<std::string> Lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::ifstream in(m_folder.File(name));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string BenchLog() const { return TempDir::Read(m_folder.File("bench.log")); }

    CHublaneLibrary& m_hublane = CHublaneLibrary::Get();
    TempDir m_folder;
};
