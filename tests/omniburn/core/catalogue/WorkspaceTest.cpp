/*
 * Checks how the products of a workspace are listed, how the paths to their files are put
 * together, and how the ID check setting is read. Tests that need files create them in a temporary
 * folder of their own, while the path helpers are checked on plain strings.
 */
#include "omniburn/core/catalogue/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "omniburn/core/catalogue/ApplicationSettings.h"
#include "shared/common/ModulePath.h"
#include "shared/common/TextConvert.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> Narrow(const std::vector<std::wstring>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(KVToNarrow(n));
    return out;
}

TEST(Workspace, ListsIniFilesSortedWithoutRegardToCase) {
    TempDir dir;
    for (const char* name : {"zeta.ini", "Mini.ini", "a.ini.bak", "Alpha.ini", "beta.ini", "UPPER.INI", "notes.txt"})
        dir.Write(std::string("list/") + name, "");
    // A folder with a matching name must stay out of the list, since products are files.
    std::filesystem::create_directories(dir.File("list/folder.ini"));
    // Mini comes after beta here, where plain byte order would put every capital first.
    EXPECT_EQ(Narrow(KVListProducts(KVToWide(dir.File("list")))),
              (std::vector<std::string>{"a.ini.bak", "Alpha", "beta", "Mini", "zeta"}));
}

TEST(Workspace, TiesOfLetterCaseKeepAFixedOrder) {
    TempDir dir;
    dir.Write("list/mini.ini", "");
    dir.Write("list/Mini.ini", "");
    // Names that differ only in case need a second comparison, which puts the capital first, so
    // the order does not depend on how the folder is read. The test needs a file system that keeps
    // both files apart.
    EXPECT_EQ(Narrow(KVListProducts(KVToWide(dir.File("list")))), (std::vector<std::string>{"Mini", "mini"}));
}

TEST(Workspace, AMissingFolderListsNothingAndIsCreatedOnRequest) {
    TempDir dir;
    const std::wstring folder = KVToWide(dir.File("ws"));
    EXPECT_TRUE(KVListProducts(KVProductListFolder(folder)).empty());
    EXPECT_TRUE(KVEnsureFolder(folder));
    // Created second, since its parent exists by now.
    EXPECT_TRUE(KVEnsureFolder(KVProductListFolder(folder)));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("ws/ProductList")));
    EXPECT_TRUE(KVEnsureFolder(folder)) << "an existing folder is kept";
    dir.Write("file", "x");
    EXPECT_FALSE(KVEnsureFolder(KVToWide(dir.File("file")))) << "a file of that name is no folder";
}

TEST(Workspace, PathsOfTheProductFiles) {
    EXPECT_EQ(KVProductListFolder(L"/w"), L"/w/ProductList");
    EXPECT_EQ(KVProductIniPath(L"/w/ProductList", L"Mini"), L"/w/ProductList/Mini.ini");
    EXPECT_EQ(KVDefaultWorkspaceFolder(), KVToWide(KVExecutableDirectory()) + L"/workspace");
}

TEST(ApplicationSettings, CheckIdDefaultsToOne) {
    TempDir dir;
    EXPECT_EQ(KVReadCheckIdSetting(KVToWide(dir.File("missing.ini"))), 1);
    EXPECT_EQ(KVReadCheckIdSetting(KVToWide(dir.Write("a.ini", "[Main]\nCheckID=0\n"))), 0);
    // Section and key match in any case, blanks around the equals sign are ignored, and 2 comes
    // back as it is, not reduced to 1.
    EXPECT_EQ(KVReadCheckIdSetting(KVToWide(dir.Write("b.ini", "[main]\ncheckid = 2\n"))), 2);
}

}  // namespace
