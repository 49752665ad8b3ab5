/*
 * Exercises the kvini functions on real files: reading strings, name lists and integers, then
 * writing, replacing and deleting entries. Most tests are tables in which each row gives the
 * file's content, the request and the exact result, and each row runs in its own temporary folder.
 * Reads go through a caller's buffer and a returned count, so both are checked. Writes are judged
 * by the bytes of the whole file afterwards, which also shows that untouched lines survive.
 */
#include "shared/common/IniFile.h"

#include <gtest/gtest.h>

#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// Reads one value through a buffer of the given size and returns the characters that were counted.
// The buffer starts full of '#', so the check at index n passes only if the engine itself wrote a
// terminator there. The size must be at least 1, and the returned count must stay below it.
std::wstring Read(const std::string& file, const wchar_t* section, const wchar_t* key, size_t size = 256) {
    std::vector<wchar_t> buffer(size, L'#');
    const size_t n = kvini::GetString(section, key, L"<default>", buffer.data(), buffer.size(), KVToWide(file).c_str());
    EXPECT_EQ(buffer[n], L'\0');
    return std::wstring(buffer.data(), n);
}

struct ReadCase {
    const char* what;
    const char* content;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;
};

// The text <default> marks a value that was not found, which keeps it apart from an empty value:
// "k=" gives an empty string, but a bare "k" gives the default. With two sections of one name only
// the first is searched, so a key that stands just in the second is not found.
const ReadCase kReadCases[] = {
    {"plain", "[Main]\nCheckID=0\n", L"Main", L"CheckID", L"0"},
    {"names ignore case", "[mAiN]\ncheckid=5\n", L"MAIN", L"CHECKID", L"5"},
    {"names asked for are trimmed", "[Main]\nKey=v\n", L"  Main ", L" Key\t", L"v"},
    {"blanks trimmed around line and '='", "  [ Main ]  \n\t Key \t=\t value with  blanks \t\r\n", L"Main", L"Key", L"value with  blanks"},
    {"CRLF and lone CR endings", "[A]\r\nx=1\r[B]\ry=2\r\n", L"B", L"y", L"2"},
    {"double quotes removed", "[S]\nk=\"  quoted  \"\n", L"S", L"k", L"  quoted  "},
    {"single quotes removed", "[S]\nk='q'\n", L"S", L"k", L"q"},
    {"mixed quotes kept", "[S]\nk=\"q'\n", L"S", L"k", L"\"q'"},
    {"one quote kept", "[S]\nk=\"\n", L"S", L"k", L"\""},
    {"comment is not a key", "[S]\n;k=1\n", L"S", L"k", L"<default>"},
    {"hash is an ordinary character", "[S]\n#k=1\n", L"S", L"#k", L"1"},
    {"first key wins", "[S]\nk=first\nk=second\n", L"S", L"k", L"first"},
    {"only the first section counts", "[S]\na=1\n[S]\nk=later\n", L"S", L"k", L"<default>"},
    {"key without '=' gives the default", "[S]\nk\n", L"S", L"k", L"<default>"},
    {"empty value is a value", "[S]\nk=\n", L"S", L"k", L""},
    {"only the first '=' splits", "[S]\nk=a=b\n", L"S", L"k", L"a=b"},
    {"section name up to the last ']'", "[a]b]\nk=1\n", L"a]b", L"k", L"1"},
    {"'[' without ']' is an ordinary line", "[S]\n[oops\nk=1\n", L"S", L"k", L"1"},
    {"missing section", "[S]\nk=1\n", L"T", L"k", L"<default>"},
    {"key of another section", "[S]\n[T]\nk=1\n", L"S", L"k", L"<default>"},
    {"lines before any section", "k=top\n[S]\n", L"", L"k", L"top"},
    {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nk=1\n", L"S", L"k", L"1"},
    {"UTF-8 value", "[S]\nk=\xC2\xB5V\n", L"S", L"k", L"\u00B5V"},
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsLikeThePlatform) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", GetParam().content);
    EXPECT_EQ(Read(file, GetParam().section, GetParam().key), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases), CaseName());

TEST(IniFile, MissingFileGivesDefault) {
    TempDir dir;
    EXPECT_EQ(Read(dir.File("none.ini"), L"S", L"k"), L"<default>");
    EXPECT_EQ(kvini::GetInt(L"S", L"k", 7, KVToWide(dir.File("none.ini")).c_str()), 7);
}

TEST(IniFile, StringIsCutToBufferSizeMinusOne) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", "[S]\nk=abcdefgh\n");
    // Five characters of room hold "abcd" and the terminator. With room for one, only the
    // terminator fits and the count is 0.
    EXPECT_EQ(Read(file, L"S", L"k", 5), L"abcd");
    wchar_t one[1] = {L'#'};
    EXPECT_EQ(kvini::GetString(L"S", L"k", L"", one, 1, KVToWide(file).c_str()), 0u);
    EXPECT_EQ(one[0], L'\0');
}

TEST(IniFile, NameListsForNullKeyAndSection) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", "[One]\na=1\n;c\nb\n[Two]\n");
    wchar_t buffer[64];
    size_t n = kvini::GetString(L"One", nullptr, L"", buffer, 64, KVToWide(file).c_str());
    // The lists contain embedded terminators, so the expected strings are built with explicit
    // lengths. The count of 4 covers "a", "b" and the terminator after each, but not the extra one
    // that ends the list. The key "b" is listed although it has no '=', while the comment line is
    // left out.
    EXPECT_EQ(std::wstring(buffer, n), std::wstring(L"a\0b\0", 4));
    n = kvini::GetString(nullptr, nullptr, L"", buffer, 64, KVToWide(file).c_str());
    EXPECT_EQ(std::wstring(buffer, n), std::wstring(L"One\0Two\0", 8));
}

// Every list at every buffer size from 1 to 40: nothing is written past the
// buffer, and the answer is the whole list when it fits, else its first
// size - 2 characters ended by two terminators (size - 2 returned).
struct ListCase {
    const char* what;
    const char* content;
    const wchar_t* section;  // null: the section names
    std::vector<std::wstring> names;
};

// Some lists fit within the tried sizes and others never do: the 44-letter section name needs 46
// characters with its two terminators, more than the largest buffer of 40. An empty list is a
// single terminator and fits even at size 1.
const ListCase kListCases[] = {
    {"sections", "[a]\n[bcdefghijklmnop]\n", nullptr, {L"a", L"bcdefghijklmnop"}},
    {"many short sections", "[a]\n[b]\n[c]\n[dd]\n[e]\n[ff]\n[g]\n[hhh]\n[i]\n[j]\n[k]\n",
     nullptr, {L"a", L"b", L"c", L"dd", L"e", L"ff", L"g", L"hhh", L"i", L"j", L"k"}},
    {"one long section", "[abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH]\n", nullptr,
     {L"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH"}},
    {"no sections", "k=1\n", nullptr, {}},
    {"keys", "[S]\nx=1\nlonger_key_name=2\ny\nz=\n", L"S", {L"x", L"longer_key_name", L"y", L"z"}},
    {"keys of a missing section", "[S]\nx=1\n", L"T", {}},
    {"keys of one letter", "[S]\na=1\nb=2\nc=3\nd=4\ne=5\nf=6\ng=7\nh=8\ni=9\nj=10\nk=11\nl=12\nm=13\n"
     "n=14\no=15\np=16\nq=17\nr=18\ns=19\nt=20\nu=21\n", L"S",
     {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j", L"k", L"l", L"m", L"n", L"o", L"p", L"q", L"r",
      L"s", L"t", L"u"}},
};

class IniListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(IniListTest, FitsEveryBufferSize) {
    TempDir dir;
    const std::wstring file = KVToWide(dir.Write("a.ini", GetParam().content));
    // The full answer is each name with its terminator, then one more terminator to end the list.
    std::wstring whole;
    for (const std::wstring& name : GetParam().names) whole += name + L'\0';
    whole += L'\0';
    // The buffer is longer than the size told to the engine. These extra characters must still be
    // '#' after the call, which reveals a write past the end.
    constexpr size_t kGuard = 64;
    for (size_t size = 1; size <= 40; ++size) {
        std::vector<wchar_t> buffer(size + kGuard, L'#');
        const size_t n = kvini::GetString(GetParam().section, nullptr, L"", buffer.data(), size, file.c_str());
        for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], L'#') << "size " << size << ", index " << i;
        std::wstring expected;
        size_t expectedCount;
        // For the sections "a" and "bcdefghijklmnop" the whole list is 2 + 16 + 1 = 19 characters.
        // At size 19 it fits and 18 is returned; at size 18 the first 16 characters remain,
        // followed by two terminators, and 16 is returned.
        if (whole.size() <= size) {
            expected = whole;
            expectedCount = whole.size() - 1;
        } else if (size == 1) {
            // Size 1 needs its own branch, because size - 2 would wrap around in the unsigned
            // type. There is room for one terminator only.
            expected = std::wstring(1, L'\0');
            expectedCount = 0;
        } else {
            expected = whole.substr(0, size - 2) + std::wstring(2, L'\0');
            expectedCount = size - 2;
        }
        EXPECT_EQ(n, expectedCount) << "size " << size;
        // Compares by length, not up to the first terminator, so the separators between names and
        // the closing pair are checked too.
        EXPECT_EQ(std::wstring(buffer.data(), expected.size()), expected) << "size " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniListTest, ::testing::ValuesIn(kListCases), CaseName());

struct IntCase {
    const char* value;
    int expected;
};

// Parsing stops at the first character that does not belong to the number, so "12abc" gives 12,
// and text without digits gives 0. Values beyond the signed range wrap modulo 2^32: 4294967295
// becomes -1. The default passed by the test is 99, which no row expects, so falling back to it
// would show.
const IntCase kIntCases[] = {
    {"42", 42}, {"-1", -1}, {"+17", 17}, {"  12", 12}, {"0x1F", 31}, {"0X1f", 31}, {"-0x10", -16},
    {"12abc", 12}, {"abc", 0}, {"-", 0}, {"0x", 0}, {"4294967295", -1}, {"2147483648", INT32_MIN}, {"\"5\"", 5},
};

class IniIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniIntTest, ParsesLikeThePlatform) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", std::string("[S]\nk=") + GetParam().value + "\n");
    EXPECT_EQ(kvini::GetInt(L"S", L"k", 99, KVToWide(file).c_str()), GetParam().expected) << GetParam().value;
}

// Test names may hold only letters, digits and underscores, which values such as "-1" break, so
// the cases are named by their index.
INSTANTIATE_TEST_SUITE_P(Cases, IniIntTest, ::testing::ValuesIn(kIntCases),
                         [](const ::testing::TestParamInfo<IntCase>& info) { return "value" + std::to_string(info.index); });

// An empty value or a key without '=' gives the default here, unlike the text "abc", which counts
// as a value and gives 0.
TEST(IniFile, IntOfEmptyOrMissingValueIsTheDefault) {
    TempDir dir;
    const std::wstring file = KVToWide(dir.Write("a.ini", "[S]\nempty=\nbare\n"));
    EXPECT_EQ(kvini::GetInt(L"S", L"empty", 7, file.c_str()), 7);
    EXPECT_EQ(kvini::GetInt(L"S", L"bare", 7, file.c_str()), 7);
    EXPECT_EQ(kvini::GetInt(L"S", L"missing", 7, file.c_str()), 7);
}

struct WriteCase {
    const char* what;
    const char* before;  // nullptr: no file
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    const char* after;
};

// Each row compares the complete file. A replaced line is rewritten from the arguments: "x = 1 ;
// not a comment" becomes "X=9", with the caller's spelling of the key and without the old blanks
// or the text after the semicolon. A new key goes before the blank line that closes its section. A
// new section is set off by a blank line, and a last line without an ending gets one first.
const WriteCase kWriteCases[] = {
    {"creates the file", nullptr, L"Main", L"CheckID", L"1", "[Main]\nCheckID=1\n"},
    {"replaces in place, keeps comments and order",
     "; top\n[A]\nx = 1 ; not a comment\n; inner\ny=2\n[B]\nz=3\n", L"a", L"X", L"9",
     "; top\n[A]\nX=9\n; inner\ny=2\n[B]\nz=3\n"},
    {"appends the key at the end of its section", "[A]\nx=1\n\n[B]\nz=3\n", L"A", L"new", L"v",
     "[A]\nx=1\nnew=v\n\n[B]\nz=3\n"},
    {"appends the section at the end", "[A]\nx=1", L"B", L"k", L"v", "[A]\nx=1\n\n[B]\nk=v\n"},
    {"drops leading blanks of the value", "[A]\n", L"A", L"k", L"  v  ", "[A]\nk=v  \n"},
    {"first key of a name is the one replaced", "[A]\nk=1\nk=2\n", L"A", L"k", L"3", "[A]\nk=3\nk=2\n"},
    {"keeps CRLF files CRLF", "[A]\r\nx=1\r\n", L"A", L"y", L"2", "[A]\r\nx=1\r\ny=2\r\n"},
    {"keeps the byte-order mark", "\xEF\xBB\xBF[A]\nx=1\n", L"A", L"x", L"2", "\xEF\xBB\xBF[A]\nx=2\n"},
    {"null value deletes the key", "[A]\nx=1\ny=2\n", L"A", L"x", nullptr, "[A]\ny=2\n"},
    {"null key deletes the section", "[A]\nx=1\n[B]\ny=2\n", L"A", nullptr, nullptr, "[B]\ny=2\n"},
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, WritesLikeThePlatform) {
    TempDir dir;
    // Without earlier content only the path is built, so the write itself must create the file.
    const std::string file = GetParam().before ? dir.Write("a.ini", GetParam().before) : dir.File("a.ini");
    EXPECT_NE(kvini::WriteString(GetParam().section, GetParam().key, GetParam().value, KVToWide(file).c_str()), 0);
    EXPECT_EQ(TempDir::Read(file), GetParam().after) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, ::testing::ValuesIn(kWriteCases), CaseName());

TEST(IniFile, WriteIntoMissingFolderFailsAndCreatesNothing) {
    TempDir dir;
    const std::string file = dir.File("no/such/a.ini");
    EXPECT_EQ(kvini::WriteString(L"A", L"k", L"v", KVToWide(file).c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no"));
}

TEST(IniFile, WriteLeavesNoTemporaryFileAndKeepsPermissions) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", "[A]\n");
    // Sets mode 0640 before the write, so a file that was recreated with other permissions would
    // fail the comparison below.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_NE(kvini::WriteString(L"A", L"k", L"v", KVToWide(file).c_str()), 0);
    size_t entries = 0;
    // Counts everything in the folder: any helper file left behind by the write would raise the
    // count above 1.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

// The file does not exist at first, so the first round creates it and the later ones replace the
// value. Each read follows its write at once and must not return an earlier number.
TEST(IniFile, WriteIsSeenByTheNextRead) {
    TempDir dir;
    const std::wstring file = KVToWide(dir.File("a.ini"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(kvini::WriteString(L"A", L"k", std::to_wstring(i).c_str(), file.c_str()), 0);
        EXPECT_EQ(kvini::GetInt(L"A", L"k", -1, file.c_str()), i);
    }
}

}  // namespace
