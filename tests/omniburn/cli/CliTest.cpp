// omniburn-cli end to end, as its own process, on a temporary workspace
// whose products use the test plug-in.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/omniburn/cli/CliFixture.h"
#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// Starts omniburn-cli as a child process and compares its exit status, standard output and
// standard error with expected text. Results go to standard output and explanations to standard
// error. The status separates success (0) from a usage error or a product that cannot serve (2)
// and from an image file that could not be loaded or saved (3). Input is written to the test's
// temporary folder first, and converted output is read back or handed to a second run.
TEST_F(CliTest, VersionIsThePackedVersion) {
    const CliResult r = RunCli({"--version"}, cwd);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "omniburn-cli 1.0.0\n");
}

TEST_F(CliTest, HelpListsTheCommands) {
    const CliResult r = RunCli({"--help"}, cwd);
    EXPECT_EQ(r.status, 0);
    for (const char* command : {"products", "boards", "detect", "read-id", "blank-check", "erase", "program", "verify",
                                "read", "dump", "info", "convert", "scan", "reg-read", "reg-write", "--no-check-id", "--board",
                                "Exit status"})
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
}

// An argument that begins with @ names a file in the temporary folder. The table is built before
// that folder exists, so the test body turns the marker into a path.
struct UsageCase {
    const char* what;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.what; }

class CliUsage : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwo) {
    // Mini and image.bin exist so that a case fails for the reason it names: 'mini' is refused for
    // its lower case, and a bad --fill is not hidden by a missing input file.
    Product("Mini");
    dir.Write("image.bin", "abcd");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        if (a.rfind("@", 0) == 0) a = dir.File(a.substr(1));
        args.push_back(a);
    }
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
}

// The numeric cases sit just outside the range: 0x100 is 256, one past the largest byte, and a
// record size of 256 no longer fits the one-byte length field of an Intel HEX record. --fill
// belongs to .bin output and --record-size to .hex output, so the swapped pairs are usage errors.
INSTANTIATE_TEST_SUITE_P(Cases, CliUsage, ::testing::Values(
    UsageCase{"no command", {}},
    UsageCase{"unknown command", {"flash"}},
    UsageCase{"missing product", {"read-id"}},
    UsageCase{"missing file", {"program", "-p", "Mini"}},
    UsageCase{"file that does not exist", {"program", "-p", "Mini", "-f", "@missing.bin"}},
    UsageCase{"missing output", {"dump", "-p", "Mini"}},
    UsageCase{"unknown product", {"erase", "-p", "Maxi"}},
    UsageCase{"product names are exact", {"erase", "-p", "mini"}},
    UsageCase{"convert to a format it does not know", {"convert", "-f", "@image.bin", "-o", "@out.srec"}},
    UsageCase{"a fill for a .hex output", {"convert", "-f", "@image.bin", "-o", "@out.hex", "--fill", "0"}},
    UsageCase{"a record size for a .bin output", {"convert", "-f", "@image.bin", "-o", "@out.bin", "--record-size", "8"}},
    UsageCase{"a fill past a byte", {"convert", "-f", "@image.bin", "-o", "@out.bin", "--fill", "0x100"}},
    UsageCase{"a record size of 0", {"convert", "-f", "@image.bin", "-o", "@out.hex", "--record-size", "0"}},
    UsageCase{"a record size past 255", {"convert", "-f", "@image.bin", "-o", "@out.hex", "--record-size", "256"}},
    UsageCase{"negative board", {"--board", "-1", "products"}},
    UsageCase{"workspace that does not exist", {"-w", "@nowhere", "products"}}), CaseName());

TEST_F(CliTest, AMistypedCommandIsNamedWithTheCommands) {
    const std::string list = "The commands: products, boards, detect, read-id, blank-check, erase, program, verify, "
                             "read, dump, info, convert, scan, reg-read, reg-write, records.\nRun with --help for more information.\n";
    // 'porgram' has two letters swapped and 'boads' lacks one, close enough for a suggestion;
    // 'flash' resembles no command and gets none. The 'boads' case also starts with an option,
    // whose value 1 must not be taken for the command.
    struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"porgram", "-p", "Mini"}, "omniburn-cli: unknown command 'porgram'; did you mean 'program'?\n"},
        {{"--board", "1", "boads"}, "omniburn-cli: unknown command 'boads'; did you mean 'boards'?\n"},
        {{"flash"}, "omniburn-cli: unknown command 'flash'\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.first + list);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliTest, TheWorkspaceIsTheWindowsWorkspace1UnlessWNamesOne) {
    Product("Mini");
    TempDir other;
    std::filesystem::create_directories(other.File("ProductList"));
    other.Write("ProductList/Other.ini", "");
    environment["XDG_CONFIG_HOME"] = dir.File("config");
    // As the window's settings keep it, quotes and escapes and all.
    dir.Write("config/Korvane/Omniburn.conf", "[General]\nFolders\\Load=/tmp\n\n[Properties]\nWorkspace1=" + workspace +
                                                   "\nWorkspace2=" + other.Path().string() + "\n");
    // Without -w the workspace has to come from the settings. Workspace2 names a valid folder too
    // and must be passed over.
    CliResult r = RunCli({"products"}, cwd, environment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Mini\n");
    r = RunCli({"-w", other.Path().string(), "products"}, cwd, environment);
    EXPECT_EQ(r.out, "Other\n") << "-w wins";

    const std::string quoted = dir.File("bench, \"two\"");
    std::filesystem::create_directories(quoted + "/ProductList");
    dir.Write("bench, \"two\"/ProductList/Quoted.ini", "");
    // The file holds the path inside quotes, with a backslash before each inner quote. The reader
    // must undo both, and must not split the value at the comma, to find the folder made above.
    dir.Write("config/Korvane/Omniburn.conf", "[Properties]\nWorkspace1=\"" + dir.File("bench, \\\"two\\\"") + "\"\n");
    r = RunCli({"products"}, cwd, environment);
    EXPECT_EQ(r.out, "Quoted\n") << r.err;

    // A Workspace1 that names no folder: the one beside the program, as for the window.
    dir.Write("config/Korvane/Omniburn.conf", "[Properties]\nWorkspace1=" + dir.File("gone") + "\n");
    r = RunCli({"products"}, cwd, environment);
    EXPECT_NE(r.out.find("AC912x OTP\n"), std::string::npos) << r.out;
}

// The order ignores case: by byte value 'M' (0x4D) would come before 'a' (0x61) and Mini would
// lead. The products are created in reverse, so creation order cannot pass for sorting.
TEST_F(CliTest, ProductsAreListedSorted) {
    Product("zeta");
    Product("Mini");
    Product("alpha");
    const CliResult r = Cli({"products"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "alpha\nMini\nzeta\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, InfoDescribesAFile) {
    const std::string image = dir.File("image.qmf");
    WriteTestQmf(image, {{0x100, 16}, {0x8000, 4}}, "0x4631", {0, 1, 2, 3, 5});
    const CliResult r = Cli({"info", "-f", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Format: qmf\n"
              "Chip ID: 0x4631\n"
              "ID mask: 0-3, 5\n"
              "Blocks: 2\n"
              "Block 0: name \"\" start 0x00000100 length 0x00000010 (16)\n"
              "Block 1: name \"\" start 0x00008000 length 0x00000004 (4)\n"
              "Modified: no\n"
              "Load file successfully\n");
}

// Names and IDs come from the file: nothing in them may fake a line or reach
// the terminal as a control, nor end a quoted name early; readable text stays.
TEST_F(CliTest, InfoEscapesWhatCouldSteerTheTerminal) {
    // The new text is 10 bytes long, like the bytes it replaces, so the ID field keeps its length.
    // It holds a sequence that sets a window title, then the two UTF-8 bytes of a micro sign,
    // which must come through unchanged.
    QmfImage image;
    image.id.replace(0, 10, "ID\x1b]0;x\x07\xC2\xB5");
    // The newline would begin a forged block line, the quote would end the name early and the
    // escape sequence would clear the screen. They must print as \x0a, \x22 and \x1b, while the
    // backslash before the escape stays as it is.
    image.blocks.push_back({"a\nBlock 9: \"x\\\x1b[2J\x7f", 0x10, "ab"});
    const std::string file = dir.File("names.qmf");
    // The digest covers the altered body, so the file loads and its names get as far as being
    // printed. The temporary stream closes the file at the end of this statement, before the
    // program opens it.
    std::ofstream(file, std::ios::binary) << WithDigest(QmfBody(image));
    const CliResult r = Cli({"info", "-f", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Chip ID: ID\\x1b]0;x\\x07\xC2\xB5\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Block 0: name \"a\\x0aBlock 9: \\x22x\\\\x1b[2J\\x7f\" start 0x00000010 length "
                         "0x00000002 (2)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(CliTest, InfoRefusesAnUpperCaseExtension) {
    const std::string upper = dir.Write("FIRMWARE.QMF", "QMF");
    const CliResult r = Cli({"info", "-f", upper});
    EXPECT_EQ(r.status, 3) << "the program file";
    EXPECT_EQ(r.out, "Load file failed (KV_PF_INVALID_HANDLE): " + upper + "\n");
    EXPECT_EQ(r.err, "message: Load file failed\n");
}

TEST_F(CliTest, ConvertSavesAsQmf) {
    const std::string out = dir.File("image.qmf");
    // The data record holds 2 bytes for address 0x0010, type 00, data 41 42 ('AB'). Its bytes
    // before the checksum add up to 0x95, and 0x95 + 0x6B = 0x100 has a zero low byte, as the
    // format demands.
    CliResult r = Cli({"convert", "-f", dir.Write("image.hex", ":0200100041426B\n:00000001FF\n"), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Convert successfully\n");
    r = Cli({"info", "-f", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Format: qmf\nChip ID: \nID mask: none\nBlocks: 1\n"
                         "Block 0: name \"\" start 0x00000010 length 0x00000002 (2)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(CliTest, ConvertReportsAFailedSave) {
    const CliResult r = Cli({"convert", "-f", dir.Write("image.bin", "ab"), "-o", dir.File("missing/out.qmf")});
    EXPECT_EQ(r.status, 3) << "the program file";
    EXPECT_EQ(r.out, "Convert failed (KV_PF_SAVE_FAILED): " + dir.File("missing/out.qmf") + "\n");
    EXPECT_EQ(r.err, "message: Save rom file failed\nmessage: " + dir.File("missing/out.qmf") + ": No such file or directory\n");
}

TEST_F(CliTest, ConvertWritesTheFormatOfTheOutputsExtension) {
    const std::string hex = dir.Write("image.hex", ":0200100041426B\n:00000001FF\n");
    CliResult r = Cli({"convert", "-f", hex, "-o", dir.File("image.bin"), "--fill", "0x5A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Convert successfully\n");
    EXPECT_EQ(r.err, "omniburn-cli: the image starts at 0x00000010; the .bin file holds it from address 0, the bytes "
                     "before it set to 0x5A\n");
    EXPECT_EQ(TempDir::Read(dir.File("image.bin")), std::string(16, 'Z') + "AB");

    r = Cli({"convert", "-f", dir.File("image.bin"), "-o", dir.File("again.hex"), "--record-size", "8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The 18 bytes split into records of 8, 8 and 2. In the first, 0x08 plus eight times 0x5A is
    // 0x2D8, so the checksum is 0x28; the second adds 0x08 for its address and gets 0x20.
    EXPECT_EQ(TempDir::Read(dir.File("again.hex")),
              ":080000005A5A5A5A5A5A5A5A28\r\n:080008005A5A5A5A5A5A5A5A20\r\n:0200100041426B\r\n:00000001FF\r\n");
}

TEST_F(CliTest, ConvertRefusesMoreBlocksThanAQmfFileHolds) {
    std::string text;
    for (unsigned i = 0; i < 65536; ++i) {
        char line[32];
        // Each one-byte record becomes a block of its own, although the addresses follow one
        // another. The checksum negates the sum of length, address bytes and data; adding i whole
        // works because the cast keeps only the low 8 bits. For i = 0 the sum is 0x42 and the
        // checksum 0xBE.
        std::snprintf(line, sizeof line, ":01%04X0041%02X\n", i & 0xFFFF, unsigned(uint8_t(-(1 + (i >> 8) + i + 0x41))));
        text += line;
    }
    text += ":00000001FF\n";
    const CliResult r = Cli({"convert", "-f", dir.Write("many.hex", text), "-o", dir.File("many.qmf")});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Convert failed (KV_PF_SAVE_FAILED): " + dir.File("many.qmf") + "\n");
    EXPECT_EQ(r.err, "message: Save rom file failed\nmessage: a .qmf file holds at most 65535 blocks; this file has 65536\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("many.qmf")));
}

TEST_F(CliTest, ConvertAndInfoNameWhyAFileDoesNotLoad) {
    const std::string cut = dir.Write("cut.hex", ":0100000041BE\r:0100010042BC\r");
    for (const char* command : {"convert", "info"}) {
        std::vector<std::string> args = {command, "-f", cut};
        if (std::string(command) == "convert") args.insert(args.end(), {"-o", dir.File("cut.bin")});
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 3) << command;
        EXPECT_EQ(r.out, "Load file failed (KV_PF_INVALID_FILE): " + cut + "\n") << command;
        EXPECT_EQ(r.err, "message: Load file failed\nmessage: the file ends after line 2 without an end record "
                         "(:00000001FF); it may be cut short\n")
            << command;
    }
}

TEST_F(CliTest, ConvertNeverReplacesWhatIsNotARegularFile) {
    const std::string fifo = dir.File("out.qmf");
    // Nothing reads from this FIFO, so a program that simply opened it for writing would block and
    // the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const CliResult r = Cli({"convert", "-f", dir.Write("image.bin", "ab"), "-o", fifo});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "Convert failed (KV_PF_SAVE_FAILED): " + fifo + "\n");
    struct stat st {};
    // lstat examines the name itself: a save that had put a new file in its place would show here
    // as a regular file.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliTest, AProductWhoseLibraryDoesNotLoadFails) {
    dir.Write("workspace/ProductList/Broken.ini", "[ProgramAlgorithm]\nLibrary=libMissing.so\n");
    const CliResult r = Cli({"erase", "-p", "Broken"});
    EXPECT_EQ(r.status, 2) << "a product that cannot serve";
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("message: Load program algorithm library (" + workspace + "/libMissing.so) failed\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
