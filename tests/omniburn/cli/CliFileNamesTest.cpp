// Any name the file system allows: a file or product name is bytes from the
// command line to open(2); what is no UTF-8 of it is shown as \xNN.
#include <unistd.h>

#include <filesystem>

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
