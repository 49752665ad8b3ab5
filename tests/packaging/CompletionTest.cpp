// The installed bash completion, in a real bash: what a TAB offers at each
// point of a command line.
#include "tests/packaging/InstalledTree.h"
#include "tests/support/CaseName.h"

namespace {

struct SCompletionCase {
    const char* what;
    const char* script;  // completion file under share/bash-completion/completions
    const char* line;    // the words up to the cursor, separated by '|', the last being completed
    const char* offered; // the candidates, one per line, in order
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
    EXPECT_EQ(run.out, c.offered) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Cases, Completion, ::testing::Values(
    SCompletionCase{"commands", "omniburn-cli", "omniburn-cli|re", "read-id\nread\nreg-read\nreg-write\n"},
    SCompletionCase{"global options", "omniburn-cli", "omniburn-cli|--b", "--board\n"},
    SCompletionCase{"a command's options", "omniburn-cli", "omniburn-cli|program|--", "--help\n--product\n--file\n"},
    SCompletionCase{"product names, quoted", "omniburn-cli", "omniburn-cli|program|-p|",
                    "AC912x\\ OTP\nPM4631\\ MTP\nPM4631\\ Online\n"},
    SCompletionCase{"product names as typed", "omniburn-cli", "omniburn-cli|--board|1|read|-p|PM4631\\ O",
                    "PM4631\\ Online\n"},
    SCompletionCase{"bench commands", "benchsim", "benchsim|", "list\nreset\nunplug\n"},
    SCompletionCase{"bench boards", "benchsim", "benchsim|reset|", "0\n1\n2\n3\n"},
    SCompletionCase{"one board only", "benchsim", "benchsim|reset|0|", "\n"}), CaseName());

}  // namespace
