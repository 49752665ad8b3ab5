// Reading page profiles: what becomes a group and a field, and what is
// left out with a problem the page can show.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "pagewell/PageProfile.h"
#include "shared/common/TextConvert.h"
#include "tests/pagewell/PagewellFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

using namespace pagewell;

// Writes profile text to a temporary file, loads it with ReadPageProfile and checks the resulting
// PageDescription. Two outcomes are kept apart: the function's return value says whether a page
// can be made at all, while page.problems collects what was left out of a page that can. The
// parameterised tests insert one bad line into an otherwise good profile and look for its problem
// text, which Problems joins into one string. The last test counts how often the file is opened
// during a load.
PageDescription Read(const TempDir& dir, const std::string& text, bool* made = nullptr) {
    PageDescription page;
    const bool ok = ReadPageProfile(KVToWide(dir.Write("page.ini", text)), page);
    if (made) *made = ok;
    return page;
}

// Each problem ends in a newline, so an empty result means that there were no problems, and a
// failed search can print the whole list.
std::string Problems(const PageDescription& page) {
    std::string all;
    for (const std::wstring& p : page.problems) all += KVToNarrow(p) + "\n";
    return all;
}

TEST(PageProfile, GroupsAndFieldsAsWritten) {
    TempDir dir;
    const PageDescription page = Read(dir, kTwoGroups);
    EXPECT_EQ(Problems(page), "");
    EXPECT_EQ(page.title, L"Trim");
    ASSERT_EQ(page.groups.size(), 2u);

    const GroupDescription& g0 = page.groups[0];
    EXPECT_EQ(g0.name, L"Reference");
    EXPECT_EQ(g0.address, 0x1F80u);
    EXPECT_EQ(g0.size, 4u);
    // Must stop the test on a mismatch, because the loop below indexes five fields.
    ASSERT_EQ(g0.fields.size(), 5u);
    struct Expected { const wchar_t* name; uint32_t byte, high, low; FieldDisplay display; };
    const Expected expected[] = {
        {L"VREF", 0, 7, 0, FieldDisplay::Hex},     {L"TC", 1, 4, 0, FieldDisplay::Decimal},
        {L"LOCK", 1, 7, 7, FieldDisplay::Check},   {L"RANGE", 1, 6, 5, FieldDisplay::List},
        {L"OSC", 2, 9, 0, FieldDisplay::Hex},
    };
    // LOCK is written with the single bit \"7\" and so gets high and low both 7. OSC starts at
    // byte 2 and its high bit 9 lies in byte 3.
    for (size_t f = 0; f < 5; ++f) {
        SCOPED_TRACE(KVToNarrow(expected[f].name));
        EXPECT_EQ(g0.fields[f].name, expected[f].name);
        EXPECT_EQ(g0.fields[f].byte, expected[f].byte);
        EXPECT_EQ(g0.fields[f].high, expected[f].high);
        EXPECT_EQ(g0.fields[f].low, expected[f].low);
        EXPECT_EQ(g0.fields[f].display, expected[f].display);
    }
    ASSERT_EQ(g0.fields[3].values.size(), 3u);
    EXPECT_EQ(g0.fields[3].values[2].value, 2u);
    EXPECT_EQ(g0.fields[3].values[2].label, L"High");

    // A group without a name is named after its section.
    EXPECT_EQ(page.groups[1].name, L"Group 1");
    EXPECT_EQ(page.groups[1].address, 0x12345678u);
    // Sixteen bits give a maximum of 0xFFFF. The checked at() throws if the field was dropped,
    // where an index would read past the end.
    EXPECT_EQ(page.groups[1].fields.at(0).Maximum(), 0xFFFFu);
}

// One field line and the outcome expected for it. The problem is matched as a substring, so the
// wording around it can change without touching the table.
struct FieldCase {
    const char* what;
    const char* field;    // the Field0 line of a group of 4 bytes
    const char* problem;  // part of the problem text; empty: accepted
};
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.what; }

class PageProfileField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PageProfileField, AcceptedOrNamed) {
    TempDir dir;
    const FieldCase& c = GetParam();
    // The field line comes last in an otherwise valid group, so a reported problem can only stem
    // from that line.
    const PageDescription page =
        Read(dir, std::string("[Main]\nRegGroupCount=1\n[Group0]\nAddress=16\nSize=4\nField0=") + c.field + "\n");
    ASSERT_EQ(page.groups.size(), 1u);
    const std::string problems = Problems(page);
    if (*c.problem == '\0') {
        EXPECT_EQ(problems, "");
        EXPECT_EQ(page.groups[0].fields.size(), 1u);
    } else {
        // The problem has to name the section and key as well as the reason, so that the operator
        // can find the line in the profile.
        EXPECT_NE(problems.find("[Group0] Field0: "), std::string::npos) << problems;
        EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        EXPECT_TRUE(page.groups[0].fields.empty());
        EXPECT_EQ(page.groups[0].size, 4u) << "a bad field leaves its group in use";
    }
}

// The group has 32 bits from byte 0, so 31:0 just fits. From byte 2 only bits 0 to 15 remain, and
// 16:0 reaches past the end. 32:0 breaks both the width and the reach rule and must be reported as
// a width problem. A two-bit list holds values up to 3, so 4=Four is refused. Commas after the
// display belong to the labels; semicolons separate the entries.
INSTANTIATE_TEST_SUITE_P(Fields, PageProfileField, ::testing::Values(
    FieldCase{"one bit", "A, 3, 7, check", ""},
    FieldCase{"32 bits from byte 0", "A, 0, 31:0, hex", ""},
    FieldCase{"display ignores case", "A, 0, 3:0, DEC", ""},
    FieldCase{"list label keeps commas", "A, 0, 1:0, list, 0=1,5 V;1=3,3 V", ""},
    FieldCase{"too few parts", "A, 0, 7:0", "needs name, byte, bits and display"},
    FieldCase{"no name", " , 0, 7:0, hex", "has no name"},
    FieldCase{"byte outside the group", "A, 4, 7:0, hex", "is not a byte of the group"},
    FieldCase{"byte not a number", "A, x, 7:0, hex", "is not a byte of the group"},
    FieldCase{"bits reversed", "A, 0, 0:7, hex", "are not high:low"},
    FieldCase{"more than 32 bits", "A, 0, 32:0, hex", "are not high:low"},
    FieldCase{"bits past the last byte", "A, 2, 16:0, hex", "reach past the group's last byte"},
    FieldCase{"unknown display", "A, 0, 7:0, binary", "is not hex, dec, check or list"},
    FieldCase{"check of two bits", "A, 0, 1:0, check", "check needs a field of one bit"},
    FieldCase{"list without values", "A, 0, 1:0, list", "list needs values"},
    FieldCase{"list value too wide", "A, 0, 1:0, list, 0=Off;4=Four", "is not value=label within the field"},
    FieldCase{"list value without label", "A, 0, 1:0, list, 1=", "is not value=label within the field"},
    FieldCase{"values on a hex field", "A, 0, 7:0, hex, 0=Off", "only a list takes values"}),
    CaseName());

// The lines stand in for Group0's Address and Size, each ending in its own newline because the
// Field0 line follows directly.
struct GroupCase {
    const char* what;
    const char* lines;
    const char* problem;
};
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.what; }

class PageProfileGroup : public ::testing::TestWithParam<GroupCase> {};

// Group0 also carries a well-formed field, which must be dropped along with the group, and Group1
// is valid to show that reading goes on after the bad one.
TEST_P(PageProfileGroup, UnusableGroupKeepsItsPlace) {
    TempDir dir;
    const GroupCase& c = GetParam();
    const PageDescription page = Read(dir, std::string("[Main]\nRegGroupCount=2\n[Group0]\n") + c.lines +
                                               "Field0=A, 0, 7:0, hex\n[Group1]\nAddress=0x40\nSize=1\n");
    // The page keeps RegGroupCount groups, so the host's count still fits it.
    ASSERT_EQ(page.groups.size(), 2u);
    // Size 0 marks a group that cannot be used; a profile cannot ask for it, since sizes run from
    // 1 to 255.
    EXPECT_EQ(page.groups[0].size, 0u);
    EXPECT_TRUE(page.groups[0].fields.empty());
    EXPECT_EQ(page.groups[1].size, 1u);
    EXPECT_NE(Problems(page).find(c.problem), std::string::npos) << Problems(page);
}

// Two bytes from 0xFFFFFFFF would need address 0x100000000, which no longer fits 32 bits, although
// address and size are each valid alone.
INSTANTIATE_TEST_SUITE_P(Groups, PageProfileGroup, ::testing::Values(
    GroupCase{"no address", "Size=4\n", "[Group0] Address \"\" is not a number"},
    GroupCase{"address not a number", "Address=0x1G\nSize=4\n", "Address \"0x1G\" is not a number"},
    GroupCase{"size zero", "Address=0\nSize=0\n", "Size \"0\" is not 1 to 255 bytes"},
    GroupCase{"size 256", "Address=0\nSize=256\n", "Size \"256\" is not 1 to 255 bytes"},
    GroupCase{"past the address space", "Address=0xFFFFFFFF\nSize=2\n", "reaches past address 0xFFFFFFFF"}),
    CaseName());

TEST(PageProfile, GroupCountOutsideWhatAPageHolds) {
    TempDir dir;
    // Starts as true, so the false expected below has to come from the call.
    bool made = true;
    Read(dir, "[Main]\nRegGroupCount=256\n", &made);
    EXPECT_FALSE(made);

    // Too many groups refuse the page, whereas a negative count still makes one, with no groups
    // and a problem to show.
    const PageDescription negative = Read(dir, "[Main]\nRegGroupCount=-1\n", &made);
    EXPECT_TRUE(made);
    EXPECT_TRUE(negative.groups.empty());
    EXPECT_NE(Problems(negative).find("RegGroupCount -1 is below 0"), std::string::npos);
}

TEST(PageProfile, MissingFileIsAProblemNotAFailure) {
    TempDir dir;
    PageDescription page;
    // The file is never written, and the call still returns true: the page exists in order to show
    // the problem.
    EXPECT_TRUE(ReadPageProfile(KVToWide(dir.File("none.ini")), page));
    EXPECT_TRUE(page.groups.empty());
    EXPECT_NE(Problems(page).find("cannot be read"), std::string::npos);
}

// Field2 is absent, so Field3 is not read even though it is well formed. Keys must be numbered
// without a gap.
TEST(PageProfile, FieldsStopAtTheFirstMissingKey) {
    TempDir dir;
    const PageDescription page =
        Read(dir, "[Main]\nRegGroupCount=1\n[Group0]\nAddress=0\nSize=2\nField0=A, 0, 0, check\n"
                  "Field1=B, 1, 7:0, dec\nField3=C, 0, 1, check\n");
    ASSERT_EQ(page.groups[0].fields.size(), 2u);
    EXPECT_EQ(page.groups[0].fields[1].name, L"B");
}

// However many groups and fields, the file is opened once per load.
TEST(PageProfile, ReadsTheFileOnce) {
    TempDir dir;
    std::string text = "[Main]\nTitle=T\nRegGroupCount=4\n";
    // Four groups of 30 fields give well over a hundred keys, so a reader that opened the file for
    // each key would be far from the expected count of one.
    for (int g = 0; g < 4; ++g) {
        text += "[Group" + std::to_string(g) + "]\nName=G\nAddress=" + std::to_string(16 * g) + "\nSize=8\n";
        for (int f = 0; f < 30; ++f) text += "Field" + std::to_string(f) + "=F" + std::to_string(f) + ", 0, 7:0, hex\n";
    }
    const std::string path = dir.Write("page.ini", text);
    // Non-blocking, so the read loop below ends with an error once the queue is empty instead of
    // waiting for another event. The watch is added after the file is written, which keeps the
    // test's own open out of the count.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes watched too: the kernel merges an event with an identical one still unread.
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);

    PageDescription page;
    ASSERT_TRUE(ReadPageProfile(KVToWide(path), page));
    ASSERT_EQ(page.groups.size(), 4u);
    EXPECT_EQ(page.groups[3].fields.size(), 30u);

    int opens = 0;
    // Aligned because the bytes are read in place as inotify_event. Events vary in length, so the
    // loop steps by the header plus the len that each event states.
    alignas(inotify_event) char events[64 * (sizeof(inotify_event) + 16)];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
    close(watch);
    EXPECT_EQ(opens, 1);
}

}  // namespace
