/*
 * Checks how the file editor's pages are gathered from a chain of ini files. The product's file
 * names a page profile, that profile gives the number of pages with their titles and files, and a
 * page's own file gives its group count. The fixture keeps the chain in a temporary workspace, and
 * its Read helper writes the product file and parses it at once, so the page files have to be
 * written before that call.
 */
#include "omniburn/core/image/FileEditorConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/common/TextConvert.h"
#include "tests/support/TempDir.h"

namespace {

class FileEditorConfigTest : public ::testing::Test {
protected:
    FileEditorConfig Read(const std::string& product) {
        const std::string ini = dir.Write("workspace/ProductList/Chip.ini", product);
        return KVReadFileEditorConfig(KVToWide(ini), KVToWide(workspace));
    }
    TempDir dir;
    // Must stay below dir: members are initialised in order of declaration, and this one calls
    // dir.File.
    std::string workspace = dir.File("workspace");
};

TEST_F(FileEditorConfigTest, PagesInConfiguredOrder) {
    dir.Write("workspace/Pages/Editor.ini",
              "[Main]\nLoadPage=3\nTitle0=Regulation\nProfile0=Pages/Regulation.ini\n"
              "Title1=Protection\nProfile1=Pages/Protection.ini\nProfile2=Pages/Missing.ini\n");
    dir.Write("workspace/Pages/Regulation.ini", "[Main]\nRegGroupCount=2\n");
    dir.Write("workspace/Pages/Protection.ini", "[Main]\nRegGroupCount=-4\n");
    const FileEditorConfig config = Read("[File Editor]\nPageProfile=Pages/Editor.ini\n");

    EXPECT_EQ(config.pageProfilePath, KVToWide(workspace + "/Pages/Editor.ini"));
    EXPECT_TRUE(config.problems.empty());
    // LoadPage alone sets the count. The third page has no Title2 and its file does not exist, yet
    // it keeps its place with an empty title and no groups, and no problem is reported.
    ASSERT_EQ(config.pages.size(), 3u);
    EXPECT_EQ(config.pages[0].title, L"Regulation");
    EXPECT_EQ(config.pages[0].profilePath, KVToWide(workspace + "/Pages/Regulation.ini"));
    EXPECT_EQ(config.pages[0].groupCount, 2);
    EXPECT_EQ(config.pages[1].title, L"Protection");
    EXPECT_EQ(config.pages[1].groupCount, 0) << "a negative count is no group";
    EXPECT_EQ(config.pages[2].title, L"");
    EXPECT_EQ(config.pages[2].groupCount, 0);
}

TEST_F(FileEditorConfigTest, NoPageProfileMeansNoPages) {
    EXPECT_TRUE(Read("[ProgramAlgorithm]\nLibrary=libX.so\n").pages.empty());
    // A title without a count makes no page: LoadPage=0 wins over Title0.
    dir.Write("workspace/Editor.ini", "[Main]\nLoadPage=0\nTitle0=Unused\n");
    EXPECT_TRUE(Read("[File Editor]\nPageProfile=Editor.ini\n").pages.empty());
}

TEST_F(FileEditorConfigTest, RelativeWorkspaceGetsTheCurrentFolder) {
    const std::string ini = dir.Write("Chip.ini", "[File Editor]\nPageProfile=Editor.ini\n");
    // Bypasses Read, which would pass the absolute workspace of the fixture.
    const FileEditorConfig config = KVReadFileEditorConfig(KVToWide(ini), L"workspace");
    EXPECT_EQ(config.pageProfilePath, L"./workspace/Editor.ini");
}

TEST_F(FileEditorConfigTest, TooManyPagesAreCutAndSaidSo) {
    dir.Write("workspace/Editor.ini", "[Main]\nLoadPage=100000\n");
    const FileEditorConfig config = Read("[File Editor]\nPageProfile=Editor.ini\n");
    // The configured 100000 is held to the limit, and the single problem quotes the number as it
    // was written.
    EXPECT_EQ(config.pages.size(), size_t(KV_EDITOR_MAX_PAGES));
    ASSERT_EQ(config.problems.size(), 1u);
    EXPECT_NE(config.problems[0].find(L"LoadPage=100000"), std::wstring::npos);
}

}  // namespace
