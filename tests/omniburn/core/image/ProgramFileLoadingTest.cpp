/*
 * Checks KVLoadProgramFile from the path to the result: the extension picks the loader, files that
 * are not regular are refused, and the optional digest covers the whole file. Table-driven suites
 * write their input into a temporary folder and load it from there. Loads that could block or
 * never end run in a forked child, which reports through its exit status while the parent waits
 * for a limited time. The last test checks the format and extension helpers on plain strings,
 * without files.
 */
#include "omniburn/core/image/ProgramFileLoading.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "omniburn/core/image/ProgramFileProblem.h"
#include "tests/omniburn/core/image/RomFileSupport.h"

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// blocks is compared only when result is 0; the failing cases leave it at 0.
struct Case {
    const char* what;
    const char* name;
    const char* content;
    int result;
    int blocks;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ProgramFileLoading : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramFileLoading, TheExtensionChoosesTheFormat) {
    const Case& c = GetParam();
    TempDir dir;
    // A non-null start value, never dereferenced, makes the null check below meaningful: a failed
    // load has to set the pointer itself.
    ProgramFile* file = reinterpret_cast<ProgramFile*>(1);
    EXPECT_EQ(KVLoadProgramFile(dir.Write(c.name, c.content), &file), c.result);
    if (c.result != 0) {
        EXPECT_EQ(file, nullptr);
        return;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PF_GetBlockCount(file), c.blocks);
    PF_Close(file);
}

// A missing extension and an unknown one give different codes, and an upper case extension counts
// as unknown. In "v1.2/image" the only dot is in the folder, so the file has no extension. The two
// HEX records, at 0 and 0x10, become two blocks.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramFileLoading, ::testing::Values(
    Case{"raw image", "image.bin", "abcd", 0, 1},
    Case{"Intel HEX", "image.hex", ":0100000041BE\n:0100010042BC\n:00000001FF\n", 0, 2},
    Case{"upper case extension loads nothing", "FIRMWARE.QMF", "QMF", KV_PF_INVALID_HANDLE, 0},
    Case{"unknown extension loads nothing", "image.txt", "abcd", KV_PF_INVALID_HANDLE, 0},
    Case{"no extension", "image", "abcd", KV_PF_LOAD_FAILED, 0},
    Case{"a dot in the folder is no extension", "v1.2/image", "abcd", KV_PF_LOAD_FAILED, 0},
    Case{"the loader's own code", "broken.hex", ":0100000041BF\n", KV_PF_INVALID_FILE, 0},
    Case{"a damaged qmf file", "broken.qmf", "QMF", KV_PF_INVALID_FILE, 0}), CaseName());

// What a load in a child process gave: its code, or what became of the child
// when it did not end by itself within the time.
std::string LoadInChild(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        // Ends the child after 20 s should the parent be gone; a running parent gives up well
        // before, at 5 s.
        alarm(20);
        ProgramFile* file = nullptr;
        const int result = KVLoadProgramFile(path, &file);
        // Failing is not enough: the reason must be the file's type, so that a parse error or a
        // missing file does not pass for a refusal.
        const bool failedWithReason = result != 0 && KVProgramFileProblem() == "not a regular file";
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or print a second time.
        _exit(failedWithReason ? 0 : 1);
    }
    int status = 0;
    // 500 waits of 10 ms make the 5 s named in the last result.
    for (int waited = 0; waited < 500; ++waited) {
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop goes on until
        // its status can be read.
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? (WEXITSTATUS(status) == 0 ? "refused" : "loaded or refused without reason")
                                     : "ended by signal " + std::to_string(WTERMSIG(status));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    // Collects the killed child, which would otherwise stay behind as a zombie.
    waitpid(child, &status, 0);
    return "still reading after 5 s";
}

struct SpecialCase {
    const char* what;
    const char* name;
    bool fifo;  // else a link to /dev/zero
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.what; }

class OnlyRegularFiles : public ::testing::TestWithParam<SpecialCase> {};

// A FIFO with no writer would block the open; /dev/zero never ends.
TEST_P(OnlyRegularFiles, AreOpened) {
    TempDir dir;
    // The name has an extension that a loader takes, so the extension cannot be the reason for the
    // refusal.
    const std::string path = dir.File(GetParam().name);
    if (GetParam().fifo)
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
        std::filesystem::create_symlink("/dev/zero", path);
    EXPECT_EQ(LoadInChild(path), "refused");
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlyRegularFiles, ::testing::Values(
    SpecialCase{"FIFO named hex", "pipe.hex", true},
    SpecialCase{"FIFO named bin", "pipe.bin", true},
    SpecialCase{"FIFO named qmf", "pipe.qmf", true},
    SpecialCase{"dev zero named hex", "zero.hex", false},
    SpecialCase{"dev zero named bin", "zero.bin", false},
    SpecialCase{"dev zero named qmf", "zero.qmf", false}), CaseName());

struct DigestCase {
    const char* what;
    const char* name;
    std::string content;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.what; }

class LoadWithDigest : public ::testing::TestWithParam<DigestCase> {};

std::string Hex(const std::string& bytes) {
    std::string text;
    // unsigned char matters: a negative char would be widened to an int and print as ffffff80
    // instead of 80.
    for (unsigned char c : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        text += pair;
    }
    return text;
}

// The digest is of every byte of the file, read once with the load: what
// follows a HEX end record or a .qmf digest too.
TEST_P(LoadWithDigest, IsTheFilesSha256) {
    TempDir dir;
    const std::string path = dir.Write(GetParam().name, GetParam().content);
    ProgramFile* file = nullptr;
    std::string digest;
    // The reason is printed on failure, since the result code alone does not say what the loader
    // disliked.
    ASSERT_EQ(KVLoadProgramFile(path, &file, &digest), 0) << KVProgramFileProblem();
    PF_Close(file);
    // The expected value is computed from the content in memory, independently of how the loader
    // reads the file.
    EXPECT_EQ(digest, Hex(Sha256(GetParam().content)));
}

// Two 256-byte fields with one value each, a named block of 3000 bytes and trailing data, closed
// by a valid digest.
const std::string kQmf = WithDigest(QmfBody(QmfImage{std::string(256, 'I'), std::string(256, '\1'),
                                                     {{"Code", 0x100, std::string(3000, 'c')}}, "trailing"}));

// The larger contents, 200000 and 300000 bytes, make a digest that stops early or covers only a
// first piece show up. The empty file must still give the SHA-256 of no bytes.
INSTANTIATE_TEST_SUITE_P(Cases, LoadWithDigest, ::testing::Values(
    DigestCase{"qmf", "image.qmf", kQmf},
    DigestCase{"qmf with bytes after its digest", "image.qmf", kQmf + "more"},
    DigestCase{"raw image", "image.bin", std::string(300000, 'b')},
    DigestCase{"empty raw image", "empty.bin", ""},
    DigestCase{"Intel HEX", "image.hex", ":0100000041BE\r\n:00000001FF\r\n"},
    DigestCase{"Intel HEX with lines after its end", "image.hex",
               ":0100000041BE\n:00000001FF\n" + std::string(200000, 'x')}), CaseName());

TEST(ProgramFileFormat, NamesAndExtensions) {
    EXPECT_EQ(KVProgramFileFormat("/a.b/c.qmf"), ProgramFileFormat::Qmf);
    EXPECT_EQ(KVProgramFileFormat("c.hex"), ProgramFileFormat::Hex);
    EXPECT_EQ(KVProgramFileFormat("c.bin"), ProgramFileFormat::Bin);
    // Extensions are case-sensitive: "Bin" is no format.
    EXPECT_EQ(KVProgramFileFormat("c.Bin"), ProgramFileFormat::None);
    EXPECT_STREQ(KVProgramFileFormatName(ProgramFileFormat::Qmf), "qmf");
    std::string extension;
    EXPECT_TRUE(KVFileExtension("archive.tar.gz", extension));
    EXPECT_EQ(extension, "gz");
    // A final dot counts as an extension that is empty. The string still holds "gz" from the call
    // before, so the next check shows that it was overwritten.
    EXPECT_TRUE(KVFileExtension("trailing.", extension));
    EXPECT_EQ(extension, "");
}

}  // namespace
