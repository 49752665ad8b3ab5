// What the choosers offer for Load, the save of an edited image and Dump,
// and the name that save suggests and writes.
#include <gtest/gtest.h>

#include "omniburn/core/image/FileChoices.h"
#include "tests/support/CaseName.h"

namespace {

TEST(FileChoices, LoadOffersTheFourFileTypes) {
    const auto filters = KVLoadFileFilters();
    // The count is asserted, not just expected, because the loop below indexes four entries and
    // would run past the end of a shorter list.
    ASSERT_EQ(filters.size(), 4u);
    const std::pair<std::wstring, std::wstring> expected[] = {{L"Korvane Rom File(.qmf)", L"*.qmf"},
                                                              {L"Binary(.bin)", L"*.bin"},
                                                              {L"Intel Hex(.hex)", L"*.hex"},
                                                              {L"All File(*.*)", L"*.*"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(filters[i].label, expected[i].first);
        EXPECT_EQ(filters[i].pattern, expected[i].second);
    }
}

// The whole label is compared, down to its spelling: Dump says "All Files(*.*)" where the Load
// list says "All File(*.*)", so the two lists can't share that entry.
TEST(FileChoices, SaveOffersQmfAndDumpAnyFile) {
    ASSERT_EQ(KVQmfSaveFilters().size(), 1u);
    EXPECT_EQ(KVQmfSaveFilters()[0].label, L"Korvane Rom File(.qmf)");
    EXPECT_EQ(KVQmfSaveFilters()[0].pattern, L"*.qmf");
    ASSERT_EQ(KVDumpFilters().size(), 1u);
    EXPECT_EQ(KVDumpFilters()[0].label, L"All Files(*.*)");
    EXPECT_EQ(KVDumpFilters()[0].pattern, L"*.*");
}

struct SuggestionCase {
    const char* what;
    std::wstring loaded;
    std::wstring suggested;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's description
// when a comparison fails. It has to stay in the namespace of the struct.
void PrintTo(const SuggestionCase& c, std::ostream* out) { *out << c.what; }

class SaveSuggestion : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(SaveSuggestion, IsTheLoadedImagesNameAsQmf) {
    EXPECT_EQ(KVQmfSaveSuggestion(GetParam().loaded), GetParam().suggested);
}

// The last extension gives way to .qmf, so AC912x.bin becomes AC912x.qmf. Only a dot after the
// last slash counts as one: in /bench/v1.2/image the .2 stays and .qmf is appended. An empty name
// stays empty and does not turn into a bare ".qmf".
INSTANTIATE_TEST_SUITE_P(Cases, SaveSuggestion, ::testing::Values(
    SuggestionCase{"a raw image", L"/bench/images/AC912x.bin", L"/bench/images/AC912x.qmf"},
    SuggestionCase{"a qmf file", L"/bench/AC912x.qmf", L"/bench/AC912x.qmf"},
    SuggestionCase{"no extension", L"/bench/image", L"/bench/image.qmf"},
    SuggestionCase{"a dot in a folder name only", L"/bench/v1.2/image", L"/bench/v1.2/image.qmf"},
    SuggestionCase{"no file", L"", L""}), CaseName());

struct SavePathCase {
    const char* what;
    std::wstring chosen;
    std::wstring written;
};

void PrintTo(const SavePathCase& c, std::ostream* out) { *out << c.what; }

class SavePath : public ::testing::TestWithParam<SavePathCase> {};

TEST_P(SavePath, IsANameThatLoadsBackAsQmf) { EXPECT_EQ(KVQmfSavePath(GetParam().chosen), GetParam().written); }

// Unlike the suggestion, a chosen name is never shortened: edited.bin becomes edited.bin.qmf. The
// ending is compared exactly, so EDITED.QMF also gets a second, lower-case .qmf.
INSTANTIATE_TEST_SUITE_P(Cases, SavePath, ::testing::Values(
    SavePathCase{"a .qmf name stays", L"/bench/edited.qmf", L"/bench/edited.qmf"},
    SavePathCase{"no extension", L"/bench/edited", L"/bench/edited.qmf"},
    SavePathCase{"another extension gets .qmf after it", L"/bench/edited.bin", L"/bench/edited.bin.qmf"},
    SavePathCase{"the case counts", L"/bench/EDITED.QMF", L"/bench/EDITED.QMF.qmf"},
    SavePathCase{"a dot in a folder name only", L"/bench/v1.2/edited", L"/bench/v1.2/edited.qmf"}), CaseName());

}  // namespace
