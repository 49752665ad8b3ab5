// omniburn-cli on the demo product "PM4631 Online" and its sample firmware,
// each command a process of its own, on a simulated bench whose chip keeps
// its firmware and its mode in a state file between them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kBin = OMNIBURN_BIN_DIR;
const std::string kProduct = "PM4631 Online";

// Each Cli() call is a separate process, so what carries over lies in files under m_dir: the
// product file, the chip state and the bus trace. The tests therefore depend on the order of their
// commands.
class LivemendCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo workspace's product and plug-in, in a workspace of the
        // test's own: Read ID writes "TempAddress" into the product file.
        m_workspace = m_dir.File("workspace");
        std::filesystem::create_directories(m_workspace + "/ProductList");
        // The product file is a real copy, because a link would send the "TempAddress" write into
        // the build's own workspace. The plug-in below can be a link.
        std::filesystem::copy_file(kBin + "/workspace/ProductList/" + kProduct + ".ini",
                                   m_workspace + "/ProductList/" + kProduct + ".ini");
        std::filesystem::create_symlink(kBin + "/workspace/libLivemend.so", m_workspace + "/libLivemend.so");
        m_cwd = m_dir.File("cwd");
        std::filesystem::create_directories(m_cwd);
        m_environment["HUBLANE_CONFIG"] =
            m_dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" + kBin + "/libBenchsim.so\nLog=hublane.log\n");
        // The relative State and Trace names resolve beside Benchsim.ini and not in the process's
        // working folder: NewTrace() finds bus.trace in m_dir while the commands run in m_cwd.
        m_environment["BENCHSIM_CONFIG"] = m_dir.Write(
            "Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n[Board0]\nChip=4631-online\n"
                            "State=chip.state\nTrace=bus.trace\n");
    }

    CliResult Cli(std::vector<std::string> args) {
        // The workspace option goes in front of the subcommand. The list was passed by value, so
        // the caller's copy is unchanged.
        args.insert(args.begin(), {"-w", m_workspace});
        return RunCli(args, m_cwd, m_environment);
    }
    // Picks the last line that reports success or failure, so earlier output does not matter. The
    // result is empty when no line matches.
    static std::string StatusLine(const CliResult& r) {
        std::istringstream lines(r.out);
        std::string line, last;
        while (std::getline(lines, line))
            if (line.find(" successfully") != std::string::npos || line.find(" failed") != std::string::npos)
                last = line;
        return last;
    }
    // The trace lines since the last call.
    std::vector<std::string> NewTrace() {
        std::ifstream in(m_dir.File("bus.trace"));
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        // The whole file is read again and the first m_seen lines are skipped. The minimum keeps
        // the start iterator within range when the file is missing or shorter than before.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return fresh;
    }
    static size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // The bytes the code-6 commands of `lines` returned, in order.
    static std::string ReadBack(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) {
            if (line.rfind("CMD code=6 ", 0) != 0) continue;
            // A read's line has two data fields, the request and the reply, so the search runs
            // from the end. For "data=00000100 => 0 data=01080f" it takes "01080f"; the 6 is the
            // length of " data=".
            const std::string hex = line.substr(line.rfind(" data=") + 6);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }

    TempDir m_dir;
    std::string m_workspace;
    std::string m_cwd;
    std::map<std::string, std::string> m_environment;
    size_t m_seen = 0;
};

TEST_F(LivemendCli, ReadIdProgramVerifyAndReadTheSample) {
    const std::string sample = kBin + "/workspace/samples/PM4631-online.bin";
    const std::string image = TempDir::Read(sample);
    // The exact size matters below: 16384 bytes make 64 commands of 256 bytes.
    ASSERT_EQ(image.size(), 16384u);

    CliResult r = Cli({"read-id", "-p", kProduct});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(StatusLine(r), "Read ID successfully");
    EXPECT_NE(r.out.find("4631A1PM4631"), std::string::npos) << r.out;
    std::vector<std::string> trace = NewTrace();
    // This write to the ordinary address belongs to the switch into update mode. Finding it once
    // shows that the chip started in its ordinary mode.
    EXPECT_EQ(Count(trace, "I2CW bus=0 slave=0x11 alen=1 reg=0xf7 len=4 "), 1u) << "the chip was switched";

    r = Cli({"program", "-p", kProduct, "-f", sample});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(StatusLine(r), "Program successfully");
    trace = NewTrace();
    // A new switch would begin with a power cycle through the GPIO pin. None appears because
    // chip.state kept the mode and the product file kept the address.
    EXPECT_EQ(Count(trace, "GPIOSET"), 0u) << "still in update mode from the last process";
    // Each command carries 256 data bytes behind two leading ones, hence len=258, and 16384 / 256
    // = 64.
    EXPECT_EQ(Count(trace, "CMD code=5 len=258 "), 64u);

    r = Cli({"verify", "-p", kProduct, "-f", sample});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(StatusLine(r), "Verify successfully");
    // The replies joined in order equal the image, so Verify read the entire firmware back from
    // the chip, without gaps or repeats.
    EXPECT_EQ(ReadBack(NewTrace()), image);

    r = Cli({"read", "-p", kProduct});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(StatusLine(r), "Read successfully");
    EXPECT_NE(r.out.find("Firmware Code"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBack(NewTrace()), image);

    // One byte changed in the file: Verify tells.
    std::string changed = image;
    // Flipping bit 0 makes the two sides differ by one, as the 0x20 and 0x21 in the message show,
    // and the offset must come back as 0x00001234.
    changed[0x1234] = static_cast<char>(changed[0x1234] ^ 0x01);
    const std::string other = m_dir.Write("changed.bin", changed);
    r = Cli({"verify", "-p", kProduct, "-f", other});
    // A failed operation also shows in the exit status, which scripts can test without parsing the
    // text.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(StatusLine(r), "Verify failed (KV_MP_VERIFY_FAILED): First difference at 0x00001234: expected 0x20, found "
                            "0x21; 1 byte differs");
}

}  // namespace
