/*
 * Loads a small shared library from the test fixtures to check opening, symbol lookup, error
 * texts, closing and moving of KVDynamicLibrary. The last test covers the path helpers, which need
 * no loaded library.
 */
#include "shared/common/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/common/ModulePath.h"

namespace {

const std::string kFixtures = OMNIBURN_TEST_BIN_DIR "/fixtures";
const std::string kTestLibrary = kFixtures + "/libkvtestlib.so";

TEST(DynamicLibrary, LoadsLooksUpAndUnloads) {
    KVDynamicLibrary library;
    ASSERT_TRUE(library.Open(kTestLibrary)) << library.Error();
    auto answer = library.Function<int (*)(int)>("TestLibraryAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(20), 41);
    // The library's own compiled-in version, packed.
    EXPECT_EQ(library.Function<unsigned (*)()>("TestLibraryVersion")(), 0x125Au);
    // The library knows its own folder.
    auto folder = library.Function<const char* (*)()>("TestLibraryFolder");
    // Both sides must name the folder in the same form, so the expected one is resolved with
    // canonical, which also requires that the folder exists.
    EXPECT_EQ(std::filesystem::path(folder()), std::filesystem::canonical(kFixtures));
    library.Close();
    EXPECT_FALSE(library.IsOpen());
}

TEST(DynamicLibrary, ReportsTheLoadersText) {
    KVDynamicLibrary library;
    EXPECT_FALSE(library.Open(kFixtures + "/libmissing.so"));
    EXPECT_NE(library.Error().find("libmissing.so"), std::string::npos) << library.Error();
    // The same object is opened again after its failed Open, so a failure must leave it usable.
    ASSERT_TRUE(library.Open(kTestLibrary));
    EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
    EXPECT_NE(library.Error().find("NoSuchExport"), std::string::npos) << library.Error();
}

TEST(DynamicLibrary, MovesOwnership) {
    KVDynamicLibrary first;
    ASSERT_TRUE(first.Open(kTestLibrary));
    KVDynamicLibrary second = std::move(first);
    // The moved-from object must give up the library, while the new owner can still look up
    // symbols in it.
    EXPECT_FALSE(first.IsOpen());
    EXPECT_NE(second.Symbol("TestLibraryAnswer"), nullptr);
}

TEST(ModulePath, ExecutableAndDirectoryParts) {
    EXPECT_EQ(std::filesystem::path(KVExecutableDirectory()), std::filesystem::canonical(OMNIBURN_TEST_BIN_DIR));
    EXPECT_EQ(KVModuleDirectoryOf(reinterpret_cast<const void*>(&KVExecutableDirectory)), KVExecutableDirectory());
    EXPECT_EQ(KVDirectoryOf("/a/b/c.ini"), "/a/b");
    // A bare file name counts as lying in the current folder, and a file in the root keeps the
    // slash.
    EXPECT_EQ(KVDirectoryOf("c.ini"), ".");
    EXPECT_EQ(KVDirectoryOf("/c.ini"), "/");
}

}  // namespace
