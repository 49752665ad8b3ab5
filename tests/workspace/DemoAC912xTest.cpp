// The demo workspace's "AC912x OTP" product with omniburn-cli on a fresh
// simulated 912x: the sample image programmed, verified and read, a second
// program going to block 1, a third finding no block.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kWorkspace = OMNIBURN_BIN_DIR "/workspace";
const std::string kSamples = kWorkspace + "/samples";

class DemoAC912x : public ::testing::Test {
protected:
    void SetUp() override {
        m_env["HUBLANE_CONFIG"] =
            m_dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
        m_env["BENCHSIM_CONFIG"] = m_dir.Write(
            "Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n[Board0]\nChip=912x\nState=chip.state\nTrace=chip.trace\n");
        // The demo workspace's own records stay the demo's.
        m_env["OMNIBURN_RECORDS_FILE"] = m_dir.File("records.sqlite");
    }
    CliResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"-w", kWorkspace});
        return RunCli(args, m_dir.Path().string(), m_env);
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_env;
};

TEST_F(DemoAC912x, ProgramVerifyAndReadTheSampleImage) {
    CliResult r = Cli({"products"});
    EXPECT_NE(r.out.find("AC912x OTP\n"), std::string::npos) << r.out;

    r = Cli({"read-id", "-p", "AC912x OTP"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Read ID successfully\nAC9121\n");

    r = Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Program successfully\n");
    EXPECT_NE(r.err.find("message: Write Block 0 successfully"), std::string::npos) << r.err;

    r = Cli({"verify", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Verify successfully\n");
    EXPECT_NE(r.err.find("message: Block 0 is verified asSuccess"), std::string::npos) << r.err;

    r = Cli({"read", "-p", "AC912x OTP"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first line of the image, from the sample file itself.
    std::string bin = TempDir::Read(kSamples + "/AC912x.bin");
    ASSERT_EQ(bin.size(), 8192u);
    char line[128];
    int n = std::snprintf(line, sizeof line, "0x00000000 ");
    for (int i = 0; i < 16; ++i)
        n += std::snprintf(line + n, sizeof line - n, i == 8 ? "  %02X" : " %02X", static_cast<unsigned char>(bin[i]));
    EXPECT_EQ(r.out.rfind("Block 0\nName: Firmware Code0\nStart address: 0x00000000 (0)\nLength: 0x00001F80 (8064) bytes\n" +
                              std::string(line),
                          0),
              0u)
        << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("Name: Trim1\n"), std::string::npos);
    const std::string last = "\nRead successfully\n";
    ASSERT_GT(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST_F(DemoAC912x, ASecondProgramUsesBlockOneAndAThirdFindsNone) {
    ASSERT_EQ(Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"}).status, 0);
    CliResult r = Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.bin"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("message: Write Block 1 successfully"), std::string::npos) << r.err;
    r = Cli({"verify", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("message: Block 1 is verified asSuccess"), std::string::npos) << r.err;
    r = Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Program failed (KV_MP_VERIFY_FAILED): No Available Block: both OTP blocks are programmed\n")
        << "the reason on the status line, not only in the box";
    EXPECT_EQ(r.err, "message: No Available Block: both OTP blocks are programmed\n");
}

}  // namespace
