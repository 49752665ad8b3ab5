// The installed bash completion, in a real bash: what a TAB offers at each
// point of a command line.
#include <set>
#include <sstream>

#include "tests/packaging/InstalledTree.h"
#include "tests/support/CaseName.h"

namespace {

struct SCompletionCase {
    const char* what;
    const char* script;  // completion file under share/bash-completion/completions
    const char* line;    // the words up to the cursor, separated by '|', the last being completed
    const char* offered; // the candidates, one per line, in order
    bool atLeast;        // the program may offer more (commands and options others add)
};

void PrintTo(const SCompletionCase& c, std::ostream* out) { *out << c.what; }

class Completion : public InstalledTree, public ::testing::WithParamInterface<SCompletionCase> {};

TEST_P(Completion, Offers) {
    const SCompletionCase& c = GetParam();
    const std::string completion = prefix + "/share/bash-completion/completions/" + c.script;
    // COMP_WORDS as bash fills it for the line; the function complete names.
    const std::string script =
        "source '" + completion + "' || exit 3; "
        "IFS='|' read -ra COMP_WORDS <<< \"$LINE\"; [[ $LINE == *'|' ]] && COMP_WORDS+=(''); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "function=$(complete -p " + c.script + " | sed -E 's/.*-F ([^ ]+).*/\\1/'); "
        "$function; printf '%s\\n' \"${COMPREPLY[@]}\"";
    Environment env = UserEnvironment();
    env["LINE"] = c.line;
    const RunResult run = RunProgram({"/bin/bash", "-c", script}, env, home);
    EXPECT_EQ(run.status, 0) << run.err;
    if (!c.atLeast) {
        EXPECT_EQ(run.out, c.offered) << c.line;
        return;
    }
    // Every candidate offered starts with the word typed, the named ones among them.
    const std::string line = c.line;
    const std::string typed = line.substr(line.rfind('|') + 1);
    std::istringstream offered(run.out);
    std::set<std::string> candidates;
    for (std::string word; std::getline(offered, word);) {
        EXPECT_EQ(word.rfind(typed, 0), 0u) << word;
        candidates.insert(word);
    }
    std::istringstream expected(c.offered);
    for (std::string word; std::getline(expected, word);) EXPECT_TRUE(candidates.count(word)) << word;
}

// The board numbers the bench has, told by its own listing ("N boards").
TEST_F(InstalledTree, CompletionOffersTheBenchsBoards) {
    const RunResult list = Installed("benchsim", {"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const size_t colon = list.out.find(": ");
    ASSERT_NE(colon, std::string::npos);
    const int boards = std::stoi(list.out.substr(colon + 2));
    ASSERT_GT(boards, 1);
    std::string expected;
    for (int i = 0; i < boards; ++i) expected += std::to_string(i) + "\n";
    const std::string script = "source '" + prefix + "/share/bash-completion/completions/benchsim' || exit 3; "
                               "COMP_WORDS=(benchsim unplug ''); COMP_CWORD=2; _benchsim; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const RunResult run = RunProgram({"/bin/bash", "-c", script}, UserEnvironment(), home);
    EXPECT_EQ(run.out, expected) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, Completion, ::testing::Values(
    SCompletionCase{"commands", "omniburn-cli", "omniburn-cli|re", "read-id\nread\nreg-read\nreg-write\n", true},
    SCompletionCase{"global options", "omniburn-cli", "omniburn-cli|--b", "--board\n", true},
    SCompletionCase{"a command's options", "omniburn-cli", "omniburn-cli|program|--", "--help\n--product\n--file\n", true},
    SCompletionCase{"a command's own options only", "omniburn-cli", "omniburn-cli|products|--f", "\n", false},
    SCompletionCase{"product names, quoted", "omniburn-cli", "omniburn-cli|program|-p|",
                    "AC912x\\ OTP\nPM4631\\ MTP\nPM4631\\ Online\n", true},
    SCompletionCase{"product names as typed", "omniburn-cli", "omniburn-cli|--board|1|read|-p|PM4631\\ O",
                    "PM4631\\ Online\n", false},
    SCompletionCase{"bench commands", "benchsim", "benchsim|", "list\nreset\nunplug\n", true},
    SCompletionCase{"one board only", "benchsim", "benchsim|reset|0|", "\n", false}), CaseName());

}  // namespace
