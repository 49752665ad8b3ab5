#pragma once
// libFusemill.so on a simulated bench with a 912x chip, driven as the host
// drives it (file offer, then the block walk; a message fetched after each
// operation), with the bench's bus trace as the view of what it did.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "plugins/fusemill/OtpChecksums.h"
#include "tests/benchsim/BenchTestSupport.h"
#include "tests/plugins/frame/ImageFiles.h"
#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"

// The product settings most tests start from: automatic block, quick page
// programming, a short margin-verify window.
inline const char* const kAutomaticProduct =
    "[Config]\nDetectID=AC9121\nBlock=-1\nReadEnable=1\nWriteDelay=0\nWriteRetry=3\n"
    "[BlankCheck]\nStartAddr=0\nLength=8192\n"
    "[MemoryMap]\nCRC32ByteAddr=8188\nReadVerifyAddr=0\nReadVerifySize=64\n";

// The product settings with one key replaced, or added to its section.
inline std::string With(const std::string& section, const std::string& key, const std::string& value,
                        std::string product = kAutomaticProduct) {
    const std::regex existing("(^|\n)" + key + "=[^\n]*");
    if (std::regex_search(product, existing)) return std::regex_replace(product, existing, "$1" + key + "=" + value);
    const std::string header = "[" + section + "]\n";
    return product.insert(product.find(header) + header.size(), key + "=" + value + "\n");
}

using SBlock = SImageBlock;

// What an operation left: its result and both messages.
struct SOutcome {
    int result;
    std::string error;
    std::string info;
};

class FusemillBench : public BenchTest {
protected:
    static constexpr const char* kFusemill = OMNIBURN_BIN_DIR "/workspace/libFusemill.so";

    void SetUp() override {
        m_cwd = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());  // where i2c_log.txt goes
    }
    void TearDown() override {
        Unload();
        std::filesystem::current_path(m_cwd);
    }

    // The bench: one board with a 912x, its state and trace files, and
    // `chipKeys`; `main` goes into the bench's [Main].
    void Bench(const std::string& chipKeys = "", const std::string& main = "") {
        WriteBench("[Board0]\nChip=912x\nState=chip.state\nTrace=trace.txt\n" + chipKeys, 1, main);
    }
    // Connects board 0 and loads the plug-in for a product with these settings.
    void Load(const std::string& product = kAutomaticProduct) {
        Unload();
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_manager = std::make_unique<TestManager>(m_board);
        m_plugin = std::make_unique<LoadedPlugin>(kFusemill, m_manager.get(), m_folder.Write("AC912x OTP.ini", product));
        ASSERT_NE(m_plugin->Get(), nullptr);
    }
    void Unload() {
        m_plugin.reset();
        if (m_board) Disconnect(m_board);
        m_board = nullptr;
    }

    IKVMemProgram* Plugin() const { return m_plugin->Get(); }
    IKVMemProgramModule* ProgramModule() const { return m_plugin->ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM); }
    IKVMemReadModule* ReadModule() const { return m_plugin->ModuleAs<IKVMemReadModule>(KV_MODULE_READ); }

    SOutcome Finish(int result) const {
        return {result, Plugin()->GetErrorMessage(), Plugin()->GetInfoMessage()};
    }
    // Program and Verify as the host runs them: the file offer with the
    // blocks as the loaded program file (a HEX file of them).
    SOutcome ProgramFile(const std::vector<SBlock>& blocks) { return Offer(blocks, true); }
    SOutcome VerifyFile(const std::vector<SBlock>& blocks) { return Offer(blocks, false); }
    // As a host runs them that keeps its file to itself: the file offer,
    // answered -9, then block by block until the first failure.
    SOutcome ProgramWalk(const std::vector<SBlock>& blocks) { return Walk(blocks, true); }
    SOutcome VerifyWalk(const std::vector<SBlock>& blocks) { return Walk(blocks, false); }
    SOutcome BlankCheck() { return Finish(ProgramModule()->BlankCheck()); }
    SOutcome Read(uint32_t start, std::vector<uint8_t>& bytes) {
        return Finish(ReadModule()->Read(start, static_cast<uint32_t>(bytes.size()), bytes.data()));
    }

    // The trace lines since the last call (all of them the first time).
    std::vector<std::string> TraceSince() {
        std::vector<std::string> lines = Lines("trace.txt");
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(m_seen, lines.size())), lines.end());
        m_seen = lines.size();
        return fresh;
    }
    static size_t Count(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    // An image of `length` bytes from a seed, its last word the CRC-32 of the bytes before it.
    static std::vector<uint8_t> Image(uint32_t seed, size_t length = 8192) {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = static_cast<uint8_t>(seed >> 16);
        }
        const uint32_t crc = KVOtpCrc32(bytes.data(), length - 4);
        for (int i = 0; i < 4; ++i) bytes[length - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        return bytes;
    }
    // The chip's bytes, read through the plug-in.
    std::vector<uint8_t> Chip(uint32_t start, size_t length) {
        std::vector<uint8_t> bytes(length);
        EXPECT_EQ(Read(start, bytes).result, 0);
        return bytes;
    }

    IKVBridgeBoard* m_board = nullptr;
    std::unique_ptr<TestManager> m_manager;
    std::unique_ptr<LoadedPlugin> m_plugin;

private:
    SOutcome Offer(const std::vector<SBlock>& blocks, bool program) {
        ProgramFileHandle file = LoadImageFile(m_folder, EImageFormat::Hex, blocks);
        m_manager->SetProgramFile(file.get());
        IKVMemProgramModule* module = ProgramModule();
        const int result = program ? module->ProgramFile("image.hex") : module->VerifyFile("image.hex");
        m_manager->SetProgramFile(nullptr);
        return Finish(result);
    }
    SOutcome Walk(const std::vector<SBlock>& blocks, bool program) {
        IKVMemProgramModule* module = ProgramModule();
        int result = program ? module->ProgramFile("image.qmf") : module->VerifyFile("image.qmf");
        EXPECT_EQ(result, KV_BB_NOT_IMPLEMENTED);
        result = 0;
        for (const SBlock& block : blocks) {
            const auto length = static_cast<uint32_t>(block.data.size());
            result = program ? module->ProgramBlock(block.start, length, block.data.data())
                             : module->VerifyBlock(block.start, length, block.data.data());
            if (result) break;
        }
        return Finish(result);
    }

    std::filesystem::path m_cwd;
    size_t m_seen = 0;
};
