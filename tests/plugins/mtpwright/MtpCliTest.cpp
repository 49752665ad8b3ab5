// omniburn-cli on the demo workspace with the sample image, on a bench of
// the test's own whose board 0 carries the 4631's MTP side.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/TempDir.h"

namespace {

// OMNIBURN_BIN_DIR has to be defined by the build as a string literal, because the path is made by
// joining adjacent literals.
const std::string kWorkspace = OMNIBURN_BIN_DIR "/workspace";
const std::string kSample = kWorkspace + "/samples/PM4631-mtp.bin";

// Each test gets its own temporary directory and environment map, so the bench's state, logs and
// records start afresh. Within one test the Cli runs share both, which is how a verify run can see
// what an earlier program run wrote.
class MtpCli : public ::testing::Test {
protected:
    void SetUp() override {
        m_environment["HUBLANE_CONFIG"] =
            m_dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
        m_environment["BENCHSIM_CONFIG"] = m_dir.Write(
            "Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n"
                            "[Board0]\nChip=4631-mtp\nState=board0.state\nTrace=board0.trace\n");
        // The demo workspace's own records stay the demo's.
        m_environment["OMNIBURN_RECORDS_FILE"] = m_dir.File("records.sqlite");
        // Cli() runs in this directory, so it has to exist before the first run. No test here
        // looks at the file itself.
        m_dir.Write("cwd/.keep", "");
    }
    // The arguments come by value because the workspace option is put in front of them; the
    // caller's list stays as it was.
    CliResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"-w", kWorkspace});
        return RunCli(args, m_dir.File("cwd"), m_environment);
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_environment;
};

// The bytes of the read-all text's dump lines ("0x00000000  00 01 ... 0F ").
std::string DumpedBytes(const std::string& text) {
    std::string bytes;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Headings such as "Start address: 0x..." contain an address but do not begin with one, so
        // only lines that start with 0x count as dump lines.
        if (line.rfind("0x", 0) != 0) continue;
        // Cutting at the first space drops the address. A dump line without a space would make
        // substr throw, since find then returns npos.
        std::istringstream fields(line.substr(line.find(' ')));
        for (std::string pair; fields >> pair;) bytes += static_cast<char>(std::stoul(pair, nullptr, 16));
    }
    return bytes;
}

TEST_F(MtpCli, SampleImageProgramsVerifiesAndReadsBack) {
    CliResult r = Cli({"read-id", "-p", "PM4631 MTP"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read ID successfully\n4631A1MTP4631\n");

    r = Cli({"program", "-p", "PM4631 MTP", "-f", kSample});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Program successfully\n");

    r = Cli({"verify", "-p", "PM4631 MTP", "-f", kSample});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Verify successfully\n");

    r = Cli({"read", "-p", "PM4631 MTP"});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 is a prefix test. The length is that of the whole region: 0x4780 =
    // 18304.
    EXPECT_EQ(r.out.rfind("Block 0\nName: Firmware Code\nStart address: 0x00000000 (0)\n"
                          "Length: 0x00004780 (18304) bytes\n", 0), 0u) << r.out.substr(0, 200);
    // 19 is the length of the expected ending, both newlines included.
    EXPECT_EQ(r.out.substr(r.out.size() - 19), "\nRead successfully\n");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two images of 18304 bytes.
    EXPECT_TRUE(DumpedBytes(r.out) == TempDir::Read(kSample)) << "the read-back differs from the sample";
}

TEST_F(MtpCli, VerifyAfterOneChangedByteFails) {
    ASSERT_EQ(Cli({"program", "-p", "PM4631 MTP", "-f", kSample}).status, 0);
    std::string image = TempDir::Read(kSample);
    // Also guards the index 0x4500 used next.
    ASSERT_EQ(image.size(), 18304u);
    // The sample holds 0x0B here, and flipping the lowest bit makes it 0x0A. The file's byte is
    // reported as expected and the chip's as found, hence "expected 0x0A, found 0x0B".
    image[0x4500] = static_cast<char>(image[0x4500] ^ 0x01);
    const std::string changed = m_dir.Write("changed.bin", image);
    const CliResult r = Cli({"verify", "-p", "PM4631 MTP", "-f", changed});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Verify failed (KV_MP_VERIFY_FAILED): First difference at 0x00004500: expected 0x0A, found 0x0B; 1 "
                     "byte differs\n");
    EXPECT_EQ(r.err, "message: First difference at 0x00004500: expected 0x0A, found 0x0B; 1 byte differs\n")
        << "the first byte that differs and how many do";
    const nlohmann::json o = nlohmann::json::parse(Cli({"--json", "verify", "-p", "PM4631 MTP", "-f", changed}).out);
    // Compared as a whole object, so an additional or missing field fails the test too, while the
    // order of the fields does not matter.
    EXPECT_EQ(o["verify_difference"], (nlohmann::json{{"address", 0x4500}, {"expected", 0x0A}, {"found", 0x0B},
                                                       {"differing_bytes", 1}}))
        << "the same, as fields";
}

}  // namespace
