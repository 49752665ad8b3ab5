#pragma once
// The three products on a simulated bench of the test's own, each with its
// chip, its plug-in from the build's workspace and a product file, driven
// as the host drives them: Read ID (the host's check before Program), then
// the file offer with the loaded program file, and Read for what the chip
// holds. The baseline state file keeps a chip as Read ID leaves it, so that
// every case starts from the same chip without switching it again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/plugins/frame/ImageFiles.h"
#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"

struct SProduct {
    const char* what;
    const char* library;   // in the workspace folder
    const char* chipKeys;  // [Board0] keys
    const char* product;   // the product file
    std::vector<SImageBlock> image;
    friend void PrintTo(const SProduct& p, std::ostream* os) { *os << p.what; }
};

inline std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

inline const SProduct kFusemill{
    "Fusemill", "libFusemill.so", "Chip=912x\n",
    "[Config]\nDetectID=AC9121\nBlock=-1\nReadEnable=1\nWriteDelay=0\n[BlankCheck]\nLength=8192\n"
    "[MemoryMap]\nCRC32ByteAddr=508\nReadVerifyAddr=0\nReadVerifySize=64\n",
    {{0, Pattern(512, 1)}}};
inline const SProduct kLivemend{
    "Livemend", "libLivemend.so", "Chip=4631-online\nStartupMs=0\n",
    "[Config]\nDetectID=4631A1PM4631\n[AddressConfig]\nSlaveAddress1=0x11\nOnlineAddress=0x22\nTempAddress=34\n",
    {{0, Pattern(1024, 2)}}};
inline const SProduct kMtpwright{"Mtpwright", "libMtpwright.so", "Chip=4631-mtp\n",
                                 "[Config]\nDetectID=4631A1MTP4631\n", {{0, Pattern(0x4100, 3)}}};

class ProductOnBench : public BenchTest {
protected:
    void TearDown() override { Close(); }

    // Board 0 with the product's chip and `keys`, the plug-in loaded on it.
    void Open(const SProduct& product, const std::string& keys = "") {
        Close();
        WriteBench(std::string("[Board0]\n") + product.chipKeys + "State=chip.state\nTrace=trace.txt\n" + keys);
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_manager = std::make_unique<TestManager>(m_board);
        m_plugin = std::make_unique<LoadedPlugin>(std::string(OMNIBURN_BIN_DIR) + "/workspace/" + product.library,
                                                  m_manager.get(), m_folder.Write("product.ini", product.product));
        ASSERT_NE(m_plugin->Get(), nullptr);
    }
    void Close() {
        m_plugin.reset();
        m_manager.reset();
        if (m_board) Disconnect(m_board);
        m_board = nullptr;
    }

    // A chip as Read ID leaves it, kept aside; Restore puts it back.
    void MakeBaseline(const SProduct& product) {
        std::filesystem::remove(m_folder.File("chip.state"));
        Open(product);
        ASSERT_EQ(ReadID(), 0) << (*m_plugin)->GetErrorMessage();
        Close();
        std::filesystem::copy_file(m_folder.File("chip.state"), m_folder.File("baseline.state"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void Restore() {
        std::filesystem::copy_file(m_folder.File("baseline.state"), m_folder.File("chip.state"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    int ReadID() {
        const char* id = nullptr;
        return (*m_plugin)->ReadID(&id);
    }
    IKVMemProgramModule* ProgramModule() const { return m_plugin->ModuleAs<IKVMemProgramModule>(KV_MODULE_PROGRAM); }
    IKVMemReadModule* ReadModule() const { return m_plugin->ModuleAs<IKVMemReadModule>(KV_MODULE_READ); }

    // Program or Verify with the blocks loaded from a file of `format`.
    int Offer(bool program, EImageFormat format, const std::vector<SImageBlock>& blocks) {
        ProgramFileHandle file = LoadImageFile(m_folder, format, blocks);
        m_manager->SetProgramFile(file.get());
        IKVMemProgramModule* module = ProgramModule();
        const int result = !module ? KV_MP_DETECT_ID_FAILED : program ? module->ProgramFile("image") : module->VerifyFile("image");
        m_manager->SetProgramFile(nullptr);
        return result;
    }
    std::string Error() const { return (*m_plugin)->GetErrorMessage(); }
    std::string Info() const { return (*m_plugin)->GetInfoMessage(); }

    // The chip's bytes, through the plug-in's Read.
    std::vector<uint8_t> ChipBytes(uint32_t start, size_t length) {
        std::vector<uint8_t> bytes(length);
        IKVMemReadModule* read = ReadModule();
        EXPECT_NE(read, nullptr);
        if (read) {
            EXPECT_EQ(read->Read(start, static_cast<uint32_t>(length), bytes.data()), 0) << Error();
        }
        return bytes;
    }

    // The trace lines since the last call.
    std::vector<std::string> TraceSince() {
        const std::vector<std::string> lines = Lines("trace.txt");
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(m_seen, lines.size())), lines.end());
        m_seen = lines.size();
        return fresh;
    }

    IKVBridgeBoard* m_board = nullptr;
    std::unique_ptr<TestManager> m_manager;
    std::unique_ptr<LoadedPlugin> m_plugin;
    size_t m_seen = 0;
};
