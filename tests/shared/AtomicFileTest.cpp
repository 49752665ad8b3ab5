/*
 * Checks that a save leaves the target's old content in place until Commit, that dropping the
 * object without Commit discards the new content, and that saving through a symbolic link changes
 * the file it names. Counting the folder's entries shows whether a temporary was left behind.
 */
#include "shared/AtomicFile.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

size_t EntryCount(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir.Write("data.bin", "old");
    {
        KVAtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("new content"));
        EXPECT_EQ(TempDir::Read(path), "old");
    }  // destroyed without Commit
    EXPECT_EQ(TempDir::Read(path), "old");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);

    // The small write before the big one shows that buffered bytes keep their place ahead of a
    // write too large for the buffer.
    KVAtomicFile file;
    ASSERT_TRUE(file.Open(path));
    std::string big(3 << 20, 'x');  // larger than the internal buffer
    ASSERT_TRUE(file.Write("head"));
    ASSERT_TRUE(file.Write(big));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(TempDir::Read(path), "head" + big);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(AtomicFile, ReplacesTheFileALinkNames) {
    TempDir dir;
    const std::string real = dir.Write("real.ini", "a");
    std::filesystem::create_symlink(real, dir.File("link.ini"));
    ASSERT_TRUE(KVWriteFileAtomically(dir.File("link.ini"), "b"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(TempDir::Read(real), "b");
}

TEST(AtomicFile, MissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(KVWriteFileAtomically(dir.File("none/x"), "b"));
}

}  // namespace
