// A save is durable in this order: every byte written, the file flushed,
// the file given the target's name, the folder flushed. Checked on the
// calls themselves, as the fixture's interposer journals them; taking any
// step out, or moving one, fails here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "shared/common/AtomicFile.h"
#include "tests/fixtures/devnodes/DevNodes.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

struct DurableCase {
    const char* what;
    bool replaces;  // the target exists
    bool unnamed;   // the file system makes unnamed files
};
void PrintTo(const DurableCase& c, std::ostream* out) { *out << c.what; }

// An inode number is unique only within its device, so both have to match.
bool Is(const SDevNodesFileCall& call, const struct stat& file) {
    return call.device == uint64_t(file.st_dev) && call.inode == uint64_t(file.st_ino);
}

class AtomicFileDurability : public ::testing::TestWithParam<DurableCase> {};

TEST_P(AtomicFileDurability, DataThenFileThenNameThenFolder) {
    const DurableCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("image.qmf");
    if (c.replaces) dir.Write("image.qmf", "old");
    std::string content(3 << 20, '\0');  // several writes: more than the save's buffer
    // The i / 4096 term makes neighbouring 4096-byte blocks differ, since i * 7 alone repeats
    // every 256 bytes: offset 0 holds 0 and offset 4096 holds 1. A block written twice or out of
    // place then shows in the comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4096);

    DevNodesFileCalls(DEVNODES_FILE_CALLS_RECORD | (c.unnamed ? 0 : DEVNODES_FILE_CALLS_NO_UNNAMED));
    const bool saved = KVWriteFileAtomically(path, content);
    std::vector<SDevNodesFileCall> calls(4096);
    calls.resize(DevNodesTakeFileCalls(calls.data(), calls.size()));
    // Recording stops before the checks below open files themselves.
    DevNodesFileCalls(0);
    ASSERT_TRUE(saved);
    ASSERT_EQ(TempDir::Read(path), content);

    // Taken after the save, so this is the inode that ended up under the target's name; writes to
    // any other file do not count.
    struct stat file {}, folder {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    ASSERT_EQ(stat(dir.Path().c_str(), &folder), 0);
    uint64_t written = 0;
    // Positions in the journal, -1 while not seen. Three writes, a flush, a rename and a folder
    // flush give lastWrite 2, fileFlushed 3, named 4 and folderFlushed 5.
    int lastWrite = -1, fileFlushed = -1, named = -1, folderFlushed = -1;
    for (int i = 0; i < int(calls.size()); ++i) {
        const SDevNodesFileCall& call = calls[i];
        if (call.call == DEVNODES_WRITE && Is(call, file)) {
            written += call.bytes;
            lastWrite = i;
            EXPECT_EQ(named, -1) << "a write after the file got its name, call " << i;
        } else if (call.call == DEVNODES_FSYNC && Is(call, file) && named < 0) {
            // The last flush before the naming is kept, so an early flush followed by more writes
            // still fails the check against lastWrite.
            fileFlushed = i;
        } else if ((call.call == DEVNODES_LINK || call.call == DEVNODES_RENAME) && Is(call, file) &&
                   call.folderDevice == uint64_t(folder.st_dev) && call.folderInode == uint64_t(folder.st_ino) &&
                   std::string(call.name) == "image.qmf" && named < 0) {
            named = i;
        } else if (call.call == DEVNODES_FSYNC && Is(call, folder) && named >= 0 && folderFlushed < 0) {
            // A folder flush counts only once the name is in the folder; an earlier one would not
            // make the new name durable.
            folderFlushed = i;
        }
    }
    EXPECT_EQ(written, content.size()) << "every byte written to the file that became the target";
    EXPECT_GE(named, 0) << "the file was never linked or renamed to the target's name";
    // A missing flush stays at -1 and fails here too, as does a missing folder flush below.
    EXPECT_GT(fileFlushed, lastWrite) << "the file is flushed after its last write";
    EXPECT_LT(fileFlushed, named) << "and before it gets the target's name";
    EXPECT_GT(folderFlushed, named) << "the folder is flushed after the name is in it";
}

// New and replaced targets are each run with and without unnamed files, because the file may get
// its name by a link or by a rename and the order must hold either way.
INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileDurability, ::testing::Values(
    DurableCase{"a new file", false, true},
    DurableCase{"a replacement", true, true},
    DurableCase{"a new file where the file system makes no unnamed files", false, false},
    DurableCase{"a replacement where the file system makes no unnamed files", true, false}),
    CaseName());

}  // namespace
