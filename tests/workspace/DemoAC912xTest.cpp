// The demo workspace's "AC912x OTP" product with omniburn-cli on a fresh
// simulated 912x: the sample image programmed, verified and read, a second
// program going to block 1, a third finding no block.
#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kWorkspace = OMNIBURN_BIN_DIR "/workspace";
const std::string kSamples = kWorkspace + "/samples";

// Each test gets its own folder, and with it a new chip state file and records file. Runs within
// one test share them, which is how a later command sees what an earlier one programmed.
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
    // The workspace option goes in front of the caller's arguments, so {"products"} becomes -w,
    // the workspace path, products. The environment is passed on each call, so a change to m_env
    // takes effect from the next run.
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
    // The status line is compared whole on standard output, while the plug-in's messages are
    // looked for on standard error; the two streams must stay separate.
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
    // The loop below indexes the first 16 bytes, so a missing or short sample has to stop the test
    // here.
    ASSERT_EQ(bin.size(), 8192u);
    char line[128];
    int n = std::snprintf(line, sizeof line, "0x00000000 ");
    // n is the running write position. The prefix takes 11 characters, 15 bytes take 3 each and
    // byte 8 takes 4 for its wider gap: 60 in all, well within line. The cast keeps a byte such as
    // 0xF0 from being sign-extended and printed as FFFFFFF0.
    for (int i = 0; i < 16; ++i)
        n += std::snprintf(line + n, sizeof line - n, i == 8 ? "  %02X" : " %02X", static_cast<unsigned char>(bin[i]));
    // rfind with position 0 can match only at the start, so this is a prefix test: the block
    // header and first dump line must open the output.
    EXPECT_EQ(r.out.rfind("Block 0\nName: Firmware Code0\nStart address: 0x00000000 (0)\nLength: 0x00001F80 (8064) bytes\n" +
                              std::string(line),
                          0),
              0u)
        << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("Name: Trim1\n"), std::string::npos);
    const std::string last = "\nRead successfully\n";
    // Guards the subtraction below, which would wrap around for output shorter than the ending.
    ASSERT_GT(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

// The steps depend on each other through the chip state: block 0 is filled, then block 1, and only
// then can the third program run out of blocks.
TEST_F(DemoAC912x, ASecondProgramUsesBlockOneAndAThirdFindsNone) {
    ASSERT_EQ(Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"}).status, 0);
    CliResult r = Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.bin"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("message: Write Block 1 successfully"), std::string::npos) << r.err;
    // Block 1 was written from the .bin and is verified here against the .qmf, which works because
    // both samples hold the same bytes.
    r = Cli({"verify", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("message: Block 1 is verified asSuccess"), std::string::npos) << r.err;
    r = Cli({"program", "-p", "AC912x OTP", "-f", kSamples + "/AC912x.qmf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Program failed (KV_MP_VERIFY_FAILED): No Available Block: both OTP blocks are programmed\n")
        << "the reason on the status line, not only in the box";
    EXPECT_EQ(r.err, "message: No Available Block: both OTP blocks are programmed\n");
}

// A bus fault while the plug-in sets up its chip (the first transfer after
// connect is its single-wire idle pattern) is the board's failure, with
// the call that failed, exit class 4 and a record: not a usage error, not
// a failed ID read.
struct SetUpFaultCase {
    const char* what;
    // The word "SAMPLE" stands for the sample image's path and is swapped in when the test runs.
    std::vector<std::string> args;
    const char* failed;  // the status line's start
};

// GoogleTest finds this overload by argument type and uses it to show the case's label in place of
// a raw byte dump.
void PrintTo(const SetUpFaultCase& c, std::ostream* out) { *out << c.what; }

class DemoSetUpFault : public DemoAC912x, public ::testing::WithParamInterface<SetUpFaultCase> {};

TEST_P(DemoSetUpFault, IsABoardFailureWithItsCallAndRecord) {
    // A fault on the first transfer alone and one given as 1-3 must both end in the same report.
    // Both passes share one folder, so the second adds to the same records file.
    for (const char* failing : {"1", "1-3"}) {
        // Replaces the Benchsim.ini that SetUp wrote, adding the FailTransfer line.
        m_env["BENCHSIM_CONFIG"] = m_dir.Write("Benchsim.ini", std::string("[Main]\nBoardCount=1\nLog=bench.log\n"
                                                                           "[Board0]\nChip=912x\nState=chip.state\n"
                                                                           "Trace=chip.trace\nFailTransfer=") +
                                                                   failing + "\n");
        std::vector<std::string> args = {"--json"};
        for (const std::string& a : GetParam().args) args.push_back(a == "SAMPLE" ? kSamples + "/AC912x.qmf" : a);
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 4) << failing << ": " << r.out << r.err;
        const nlohmann::json o = nlohmann::json::parse(r.out);
        // For the "Read ID" case this begins "Read ID failed (KV_BB_TIMEOUT): ", followed by the
        // same reason as in the other cases.
        const std::string status = std::string(GetParam().failed) +
                                   " failed (KV_BB_TIMEOUT): the plug-in could not set up the chip: Sending the "
                                   "single-wire idle pattern failed (board code -12)";
        EXPECT_EQ(o["status"], status) << failing;
        EXPECT_EQ(o["result"], -12);
        EXPECT_EQ(o["result_name"], "KV_BB_TIMEOUT");
        EXPECT_EQ(o["exit_class_name"], "board");
        // The id is converted to an int for the query below, which would throw on a null or a
        // string.
        ASSERT_TRUE(o["record_id"].is_number()) << r.out;
        RecordsDatabase db(m_dir.File("records.sqlite"));
        // Looking the record up by the reported id ties it to this run, not to one left by the
        // previous pass, and its status must equal the printed one word for word.
        EXPECT_EQ(db.Value("SELECT status FROM records WHERE id = " + std::to_string(o["record_id"].get<int>())), status);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoSetUpFault, ::testing::Values(
    SetUpFaultCase{"program", {"program", "-p", "AC912x OTP", "-f", "SAMPLE"}, "Program"},
    SetUpFaultCase{"blank check", {"blank-check", "-p", "AC912x OTP"}, "Blank check"},
    SetUpFaultCase{"read id", {"read-id", "-p", "AC912x OTP"}, "Read ID"}), CaseName());

}  // namespace
