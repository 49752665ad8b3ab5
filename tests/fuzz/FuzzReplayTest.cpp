// Every input of every fuzz target's corpus, run again as a test: the
// reproducers of faults once found and whatever `make fuzz` has kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

struct SCorpusInput {
    std::string target;
    fs::path file;
};
void PrintTo(const SCorpusInput& input, std::ostream* out) { *out << input.target << "/" << input.file.filename(); }

std::vector<SCorpusInput> CorpusInputs() {
    std::vector<SCorpusInput> inputs;
    for (const SFuzzTarget* target = kFuzzTargets; target->name; ++target) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(OMNIBURN_FUZZ_CORPUS) / target->name, error))
            if (entry.is_regular_file()) inputs.push_back({target->name, entry.path()});
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const SCorpusInput& a, const SCorpusInput& b) { return a.file < b.file; });
    return inputs;
}

class FuzzCorpus : public ::testing::TestWithParam<SCorpusInput> {};

TEST_P(FuzzCorpus, KeepsEveryInvariant) {
    // Cases are listed when the program is built; an input removed since is no case.
    if (!fs::exists(GetParam().file)) GTEST_SKIP() << GetParam().file << " is no longer in the corpus";
    std::ifstream in(GetParam().file, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().file;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const SFuzzTarget* target = FindFuzzTarget(GetParam().target);
    ASSERT_NE(target, nullptr);
    // An invariant that fails aborts the process, which fails this case.
    EXPECT_EQ(target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
}

std::string InputName(const ::testing::TestParamInfo<SCorpusInput>& info) {
    std::string name = info.param.target + "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzCorpus, ::testing::ValuesIn(CorpusInputs()), InputName);

// Each target has a corpus to start from.
TEST(FuzzCorpus, EveryTargetHasInputs) {
    const std::vector<SCorpusInput> inputs = CorpusInputs();
    for (const SFuzzTarget* target = kFuzzTargets; target->name; ++target)
        EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(),
                                [&](const SCorpusInput& input) { return input.target == target->name; }))
            << target->name;
}

}  // namespace
