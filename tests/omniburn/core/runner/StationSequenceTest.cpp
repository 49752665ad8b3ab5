// A product's production sequence as its file names it.
#include <gtest/gtest.h>

#include "omniburn/core/runner/StationSequence.h"
#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

struct SequenceCase {
    const char* what;
    const wchar_t* value;
    const wchar_t* steps;    // KVSequenceText of what was read
    // Empty when the value was accepted. Otherwise no steps are kept at all: "Program,Dump" yields
    // an empty list and not a lone Program.
    const wchar_t* problem;
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.what; }

class Sequence : public ::testing::TestWithParam<SequenceCase> {};

// KVSequenceText writes the steps as they are shown ("Blank Check"), while the problem lists them
// as a file spells them ("BlankCheck").
TEST_P(Sequence, ReadsTheStepsInOrder) {
    const StationSequence sequence = KVParseStationSequence(GetParam().value);
    EXPECT_EQ(KVSequenceText(sequence.steps), GetParam().steps);
    EXPECT_EQ(sequence.problem, GetParam().problem);
}

// Names match without regard to letter case or blanks, even blanks inside a name. A value with
// nothing in it means the default sequence, but nothing between two commas is an error, since a
// step may have been lost there.
INSTANTIATE_TEST_SUITE_P(Cases, Sequence, ::testing::Values(
    SequenceCase{"none given: Program then Verify", L"", L"Program, Verify", L""},
    SequenceCase{"blanks only", L"  ", L"Program, Verify", L""},
    SequenceCase{"the three of a blank chip", L"BlankCheck,Program,Verify", L"Blank Check, Program, Verify", L""},
    SequenceCase{"any letter case and blanks", L" readid , Blank Check,ERASE,program", L"Read ID, Blank Check, Erase, Program", L""},
    SequenceCase{"a step twice", L"Verify,Verify", L"Verify, Verify", L""},
    SequenceCase{"an unknown step", L"Program,Dump", L"",
                 L"the unknown step \"Dump\" (steps: ReadID, BlankCheck, Erase, Program, Verify)"},
    SequenceCase{"an empty step", L"Program,,Verify", L"", L"an empty step"}),
    CaseName());

TEST(SequenceFile, ComesFromTheProductsStationSectionAndNamesTheFileOfAProblem) {
    TempDir dir;
    const std::string good = dir.Write("good.ini", "[ProgramAlgorithm]\nLibrary=x.so\n[Station]\nSequence=BlankCheck,Program\n");
    EXPECT_EQ(KVSequenceText(KVReadStationSequence(KVToWide(good)).steps), L"Blank Check, Program");
    const std::string none = dir.Write("none.ini", "[ProgramAlgorithm]\nLibrary=x.so\n");
    // A file without the [Station] section gets the same default as an empty value.
    EXPECT_EQ(KVSequenceText(KVReadStationSequence(KVToWide(none)).steps), L"Program, Verify");
    // "Read" is only the start of "ReadID" and must not be taken for it.
    const std::string bad = dir.Write("bad.ini", "[Station]\nSequence=Program,Read\n");
    const StationSequence sequence = KVReadStationSequence(KVToWide(bad));
    EXPECT_TRUE(sequence.steps.empty());
    // Read from a file, the problem also carries the section, the key and the path, so that the
    // user knows which product to correct.
    EXPECT_EQ(KVToNarrow(sequence.problem), "[Station] Sequence of " + bad +
                                                " names the unknown step \"Read\" (steps: ReadID, BlankCheck, Erase, Program, Verify)");
}

}  // namespace
