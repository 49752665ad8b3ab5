// Every exit class from a real failure on the bench, as a script sees it.
#include <filesystem>

#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Runs one omniburn-cli command per table row and checks that its exit status and standard output
// name the kind of failure. The test sets up the bench with the row's extra keys, writes a good
// and a damaged image, puts their paths in place of the markers and then runs the command.
struct ClassCase {
    const char* what;
    std::string benchKeys;           // more keys of board 0
    std::vector<std::string> args;   // "@image": a good image for the chip; "@broken": a damaged .qmf
    int exitStatus;
    std::string out;
};

// GoogleTest finds this overload by the argument's type and prints the row's description instead
// of its raw bytes.
void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.what; }

class CliExitClasses : public CliBench, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(CliExitClasses, NameWhatWentWrong) {
    const ClassCase& c = GetParam();
    dir.Write("Benchsim.ini", Bench(c.benchKeys));
    const std::string image = Image("image.qmf", "00000000");
    std::string broken = TempDir::Read(image);
    // Flipping one bit keeps the length and changes a single byte.
    broken[broken.size() - 1] ^= 0x01;  // the digest no longer matches
    dir.Write("broken.qmf", broken);
    // The std::string makes this a comparison of text; two const char* would be compared as
    // addresses.
    if (c.what == std::string("a damaged records file"))
        dir.Write("workspace/records.sqlite", "this is no database, nor ever was one");
    std::vector<std::string> args;
    // The table is built before a test has its temporary folder, so paths can only be filled in
    // here.
    for (const std::string& a : c.args)
        args.push_back(a == "@image" ? image : a == "@broken" ? dir.File("broken.qmf") : a);
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err;
    std::string out = c.out;
    // 7 is the length of "@broken"; only its first occurrence is replaced.
    if (const size_t at = out.find("@broken"); at != std::string::npos) out.replace(at, 7, dir.File("broken.qmf"));
    EXPECT_EQ(r.out, out) << r.err;
}

// The verify row fails because nothing was programmed before it: each row starts with a folder of
// its own.
INSTANTIATE_TEST_SUITE_P(Cases, CliExitClasses, ::testing::Values(
    ClassCase{"success", "", {"program", "-p", "Bench", "-f", "@image"}, 0, "Program successfully\n"},
    ClassCase{"a verify that finds other bytes", "", {"verify", "-p", "Bench", "-f", "@image"}, 1,
              "Verify failed (KV_MP_VERIFY_FAILED)\n"},
    ClassCase{"usage", "", {"program", "-p", "Bench"}, 2, ""},
    ClassCase{"a file whose digest is wrong", "", {"program", "-p", "Bench", "-f", "@broken"}, 3,
              "Load file failed (KV_PF_INVALID_FILE): @broken\n"},
    ClassCase{"the board unplugged during Program", "UnplugAfter=2\n", {"program", "-p", "Bench", "-f", "@image"}, 4,
              "Program failed (KV_BB_DEVICE_NOT_RUNNING)\n"},
    ClassCase{"a board that is not there", "", {"--board", "9", "program", "-p", "Bench", "-f", "@image"}, 4,
              "Program failed (KV_BB_DEVICE_OPEN_FAILED)\n"},
    ClassCase{"detect on a board that is not there", "", {"--board", "9", "detect"}, 4,
              "Detect ID failed (KV_BB_DEVICE_OPEN_FAILED)\n"},
    ClassCase{"a bus timeout", "FailTransfer=2\n", {"program", "-p", "Bench", "-f", "@image"}, 4,
              "Program failed (KV_BB_TIMEOUT)\n"},
    ClassCase{"no chip on the board", "", {"--board", "1", "program", "-p", "Bench", "-f", "@image"}, 5,
              "Check ID failed (KV_BB_ADDRESS_NACK)\n"},
    ClassCase{"a damaged records file", "", {"read-id", "-p", "Bench"}, 6, "Read ID successfully\n00000000\n"}),
    CaseName());

TEST_F(CliBench, AnIdMismatchIsTheChipsIdentity) {
    // Here the ID has letters that are no hex digits, and it is still a mismatch, not a file that
    // fails to load.
    const CliResult r = Cli({"program", "-p", "Bench", "-f", Image("other.qmf", "4631A1PM")});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "Check ID failed (KV_MP_ID_MISMATCH)\n");
}

}  // namespace
