// The installed man pages: each command's page names every subcommand its
// --help lists, and every page formats without a warning.
#include <filesystem>

#include "tests/packaging/InstalledTree.h"
#include "tests/support/CaseName.h"

namespace {

struct SPageCase {
    const char* what;
    const char* program;  // a program of the installation, or null for the window's page
    const char* page;
};

void PrintTo(const SPageCase& c, std::ostream* out) { *out << c.what; }

// InstalledTree already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base. Each case makes its own
// installation.
class ManPage : public InstalledTree, public ::testing::WithParamInterface<SPageCase> {};

TEST_P(ManPage, FormatsCleanlyAndNamesEveryCommand) {
    const SPageCase& c = GetParam();
    const std::string page = prefix + "/share/man/man1/" + c.page + ".1.gz";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    Environment env = InheritedEnvironment();
    env["MANWIDTH"] = "100";
    // -l formats this very file instead of searching the manual path; warnings go to stderr, which
    // must therefore stay empty.
    const RunResult text = RunProgram({"man", "--warnings", "-l", page}, env);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("FILES"), std::string::npos);
    if (!c.program) return;
    const RunResult help = Installed(c.program, {"--help"});
    ASSERT_EQ(help.status, 0);
    const size_t listing = help.out.find("\nSubcommands:\n");
    ASSERT_NE(listing, std::string::npos);
    // The heading with both its newlines is 14 characters, so reading starts at the first listed
    // entry.
    std::istringstream lines(help.out.substr(listing + 14));
    int commands = 0;
    for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
        // For "  read-id  Text" the next space is at 9, giving 7 characters, "read-id"; without a
        // space, substr takes the rest.
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        ++commands;
        EXPECT_NE(text.out.find("Usage: " + std::string(c.program) + " " + command), std::string::npos) << command;
    }
    // Keeps the loop from passing unnoticed when it matched few or no entries.
    EXPECT_GE(commands, 3);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::Values(
    SPageCase{"omniburn-cli", "omniburn-cli", "omniburn-cli"},
    SPageCase{"benchsim", "benchsim", "benchsim"},
    SPageCase{"the window", nullptr, "Omniburn"}), CaseName());

}  // namespace
