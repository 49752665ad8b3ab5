// Any name the file system allows: a file or product name is bytes from the
// command line to open(2); what is no UTF-8 of it is shown as \xNN.
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/omniburn/cli/CliBenchFixture.h"

namespace {

TEST_F(CliBench, AFileNameThatIsNoUtf8LoadsSavesAndIsShownEscaped) {
    const std::string image = Image("bad\xff\xfe.qmf", "00000000");
    CliResult r = Cli({"info", "-f", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Load file successfully"), std::string::npos);

    const std::string hex = dir.File("out\xff.hex");
    r = Cli({"convert", "-f", image, "-o", hex});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Cli({"convert", "-f", hex, "-o", dir.File("back\xfe.qmf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("back\xfe.qmf")));

    r = Cli({"verify", "-p", "Bench", "-f", image});
    EXPECT_EQ(r.out.find("Load file failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verify"), std::string::npos) << r.out;

    // A save that is refused names the file as a terminal can show it.
    std::filesystem::create_hard_link(hex, dir.File("other.hex"));
    r = Cli({"convert", "-f", image, "-o", hex});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("out\\xff.hex has 2 hard links; saving would break them: save under another name"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\xff'), std::string::npos) << "no raw byte reaches the terminal";
}

TEST_F(CliBench, AProductNamedInBytesThatAreNoUtf8IsListedEscapedAndUsable) {
    Product("Bench \xff", kBenchProduct);
    CliResult r = Cli({"products"});
    EXPECT_EQ(r.out, "Bench\nBench \\xff\n");
    r = Cli({"--json", "products"});
    EXPECT_NE(r.out.find("\"Bench \\\\xff\""), std::string::npos) << r.out;
    for (const std::string& name : {std::string("Bench \xff"), std::string("Bench \\xff")}) {
        r = Cli({"read-id", "-p", name});
        EXPECT_EQ(r.out, "Read ID successfully\n00000000\n") << r.err;
    }
}

// A file that does not load is named on the status line, as the terminal
// can show it, by every command that loads one, in text and in --json.
TEST_F(CliBench, ALoadThatFailsNamesTheFileEscaped) {
    std::string bytes = TempDir::Read(Image("good.qmf", "00000000"));
    bytes.back() ^= 0x01;  // the digest no longer matches
    const std::string broken = dir.Write("bad\x1b[2J\xff.qmf", bytes);
    const std::string shown = dir.File("bad\\x1b[2J\\xff.qmf");
    const struct {
        std::vector<std::string> args;
        int exitStatus;
    } commands[] = {
        {{"program", "-p", "Bench", "-f", broken}, 3},
        {{"program", "-p", "Bench", "-f", broken, "--dry-run"}, 3},
        {{"verify", "-p", "Bench", "-f", broken}, 3},
        {{"info", "-f", broken}, 3},
        {{"convert", "-f", broken, "-o", dir.File("out.bin")}, 3},
    };
    for (const auto& c : commands) {
        const std::string status = "Load file failed (KV_PF_INVALID_FILE): " + shown;
        CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.exitStatus) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, status + "\n") << c.args[0];
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.args[0] << ": nothing steers the terminal";
        std::vector<std::string> json = c.args;
        json.insert(json.begin(), "--json");
        r = Cli(json);
        EXPECT_EQ(r.status, c.exitStatus) << c.args[0];
        const nlohmann::json o = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(o.is_object()) << r.out;
        EXPECT_EQ(o["status"], status) << c.args[0];
        EXPECT_EQ(o["result_name"], "KV_PF_INVALID_FILE") << c.args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.bin")));
}

// The longest name the file system takes saves: a replacement's hidden
// temporary name is shortened to fit.
TEST_F(CliBench, TheLongestNameSaves) {
    const long longest = pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    const std::string image = Image("image.qmf", "00000000");
    const std::string target = dir.File(std::string(size_t(longest) - 4, 'n') + ".hex");
    for (int save = 0; save < 2; ++save) {
        const CliResult r = Cli({"convert", "-f", image, "-o", target});
        EXPECT_EQ(r.status, 0) << "save " << save << ": " << r.err;
    }
    EXPECT_EQ(Cli({"info", "-f", target}).status, 0);
}

}  // namespace
