#pragma once
// omniburn-cli on the demo workspace's 912x product, numbered: a copy of the
// demo workspace with [Serial] in "AC912x OTP.ini", and a simulated bench of
// 912x chips whose memory the tests read straight from their state files.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/DemoWorkspace.h"
#include "tests/support/TempDir.h"

// The sample image's serial field: ASCII "SN" and six digits, in the firmware code of block 0.
inline constexpr uint32_t kSerialAddress = 0x1F00;
inline constexpr const char* kSerialKeys = "Address=0x1F00\nLength=8\nFormat=ascii-dec\nPrefix=SN\n";

class CliSerial : public ::testing::Test {
protected:
    void SetUp() override {
        workspace = KVCopyDemoWorkspace(dir);
        image = workspace + "/samples/AC912x.qmf";
        environment["HUBLANE_CONFIG"] =
            dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
        Bench(4);
    }

    // A bench of `count` 912x chips, state files chipK.state (`prefix` before K), with `main` keys added.
    void Bench(int count, const std::string& prefix = "chip", const std::string& main = "") {
        std::string ini = "[Main]\nBoardCount=" + std::to_string(count) + "\nLog=bench.log\n" + main;
        for (int k = 0; k < count; ++k)
            ini += "[Board" + std::to_string(k) + "]\nChip=912x\nState=" + prefix + std::to_string(k) + ".state\n";
        environment["BENCHSIM_CONFIG"] = dir.Write("Benchsim.ini", ini);
    }

    // [Serial] of the product file of `ws`: the field above and `range`.
    static void Number(const std::string& ws, const std::string& range, const std::string& product = "AC912x OTP") {
        const std::string path = ws + "/ProductList/" + product + ".ini";
        std::ofstream(path, std::ios::app) << "\n[Serial]\n" << range;
    }

    CliResult Cli(std::vector<std::string> args, const std::string& ws = "") {
        args.insert(args.begin(), {"-w", ws.empty() ? workspace : ws});
        return RunCli(args, dir.Path().string(), environment);
    }

    // The chip's OTP cells, as its state file keeps them (after the file's 128-byte header).
    std::vector<uint8_t> Cells(const std::string& state) const {
        std::ifstream in(dir.File(state), std::ios::binary);
        std::vector<uint8_t> bytes(16384 + 128, 0xFF);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::vector<uint8_t>(bytes.begin() + 128, bytes.end());
    }
    // The serial field's text in OTP block 0.
    std::string SerialOn(const std::string& state) const {
        const std::vector<uint8_t> cells = Cells(state);
        return std::string(cells.begin() + kSerialAddress, cells.begin() + kSerialAddress + 8);
    }

    // CRC-32, polynomial 0x04C11DB7, MSB first, initial 0, no final XOR, as the 912x makes it.
    static uint32_t Crc32(const uint8_t* data, size_t size) {
        uint32_t crc = 0;
        for (size_t i = 0; i < size; ++i) {
            crc ^= uint32_t(data[i]) << 24;
            for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        return crc;
    }
    // Whether block 0's CRC word (at 8188, little-endian) is the CRC-32 of the 8,188 bytes before it.
    static bool CrcMatches(const std::vector<uint8_t>& cells) {
        const uint32_t word = uint32_t(cells[8188]) | uint32_t(cells[8189]) << 8 | uint32_t(cells[8190]) << 16 |
                              uint32_t(cells[8191]) << 24;
        return word == Crc32(cells.data(), 8188);
    }

    TempDir dir;
    std::string workspace;
    std::string image;
    std::map<std::string, std::string> environment;
};
