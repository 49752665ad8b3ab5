/*
 * Tests CPrivateProfile, which reads and writes keys in sections of an ini file. The tests go
 * through a real file in a temporary directory and compare either the raw file text or the values
 * read back, covering path rules, number formats, locale and section defaults. The last test
 * replaces the string operations with recording ones to show that the typed and short forms are
 * routed through them.
 */
#include "shared/common/PrivateProfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "shared/common/TextConvert.h"
#include "tests/support/TempDir.h"

namespace {

// Gives each test its own directory and a profile already bound to p.ini in it. Content reads the
// file directly, so a test can check what reached the disk and not just what the object reports.
class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override { m_profile.SetFileName(KVToWide(m_dir.File("p.ini")).c_str(), 1); }
    std::string Content() const { return TempDir::Read(m_dir.File("p.ini")); }

    // Declared before m_profile and therefore destroyed after it, so the directory object outlives
    // the profile that points into it.
    TempDir m_dir;
    CPrivateProfile m_profile;
};

// With relative set to 1, "./" goes in front unless the path starts with a slash or a drive
// letter; with 0 the path is stored as given.
TEST(PrivateProfileFileName, RelativeRule) {
    struct Case {
        const wchar_t* path;
        int relative;
        const wchar_t* stored;
    } cases[] = {
        {L"settings.ini", 1, L"./settings.ini"},
        {L"ProductList/a.ini", 1, L"./ProductList/a.ini"},
        {L"D:\\x.ini", 1, L"D:\\x.ini"},
        {L"/abs/x.ini", 1, L"/abs/x.ini"},
        {L"settings.ini", 0, L"settings.ini"},
    };
    for (const Case& c : cases) {
        CPrivateProfile profile;
        profile.SetFileName(c.path, c.relative);
        EXPECT_EQ(profile.FileName(), c.stored) << KVToNarrow(c.path);
    }
}

TEST(PrivateProfileFileName, RelativePathResolvesAgainstCurrentDirectory) {
    TempDir dir;
    dir.Write("settings.ini", "[Main]\nCheckID=0\n");
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    CPrivateProfile profile;
    profile.SetFileName(L"settings.ini", 1);
    // The file holds 0 and the default is 1, so a profile that looked in the wrong directory
    // cannot pass.
    const int value = profile.GetInt(L"Main", L"CheckID", 1);
    // The current directory belongs to the whole process, so it is put back before anything else
    // runs.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(PrivateProfileTest, LongValuesAreReadWhole) {
    // The lengths lie around 1024, where a fixed buffer with its terminator would cut the value,
    // and well beyond it.
    for (size_t length : {1022u, 1023u, 1024u, 5000u}) {
        const std::wstring value(length, L'v');
        ASSERT_NE(m_profile.WriteString(L"S", L"k", value.c_str()), 0);
        EXPECT_EQ(m_profile.GetString(L"S", L"k", L""), value) << length;
    }
}

TEST_F(PrivateProfileTest, TypedWritesProduceTheirText) {
    m_profile.SetSection(L"T");
    m_profile.WriteInt(L"neg", -5);
    m_profile.WriteDouble(L"tenth", 0.1);
    m_profile.WriteDouble(L"big", 1234567.891);
    m_profile.WriteDouble(L"tiny", 0.00001234);
    // Precision counts significant digits, not decimals: 3.14159 becomes 3.14, and 12345 needs
    // more than three digits, so it turns into 1.23e+04.
    m_profile.SetPrecision(3);
    m_profile.WriteDouble(L"pi3", 3.14159);
    m_profile.WriteDouble(L"exp3", 12345.0);
    m_profile.SetPrecision(10);
    m_profile.WriteDouble(L"pi10", 3.14159265358979);
    // Comparing the whole file also pins the order of the keys and the plain line feeds.
    EXPECT_EQ(Content(), "[T]\nneg=-5\ntenth=0.1\nbig=1234567.891\ntiny=1.234e-05\npi3=3.14\nexp3=1.23e+04\npi10=3.141592654\n");
}

TEST_F(PrivateProfileTest, TypedReads) {
    m_dir.Write("p.ini", "[T]\nempty=\nblanks=  2.5\nunit=2.5 V\nword=abc\nhex=0x10\nneg=-5\n");
    // An empty value counts as missing for GetDouble and yields the default, as does text with no
    // leading number. Leading blanks are skipped and a trailing unit is ignored, so "2.5 V" reads
    // as 2.5.
    EXPECT_EQ(m_profile.GetDouble(L"T", L"empty", 7.5), 7.5);
    EXPECT_EQ(m_profile.GetDouble(L"T", L"missing", 7.5), 7.5);
    EXPECT_EQ(m_profile.GetDouble(L"T", L"blanks", 0), 2.5);
    EXPECT_EQ(m_profile.GetDouble(L"T", L"unit", 0), 2.5);
    EXPECT_EQ(m_profile.GetDouble(L"T", L"word", 7.5), 7.5);
    EXPECT_EQ(m_profile.GetInt(L"T", L"missing", 7), 7);
    EXPECT_EQ(m_profile.GetInt(L"T", L"hex", 0), 16);
    EXPECT_EQ(m_profile.GetInt(L"T", L"neg", 0), -5);
}

// A process locale with a decimal comma must not change the file's numbers.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST_F(PrivateProfileTest, DoublesIgnoreTheProcessLocale) {
    // The locale takes ownership of the facet, so nothing here deletes it. The global locale is
    // process-wide and is restored before the checks.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    m_profile.WriteDouble(L"T", L"v", 1.5);
    const double value = m_profile.GetDouble(L"T", L"v", 0);
    std::locale::global(previous);
    EXPECT_EQ(Content(), "[T]\nv=1.5\n");
    EXPECT_EQ(value, 1.5);
}

TEST_F(PrivateProfileTest, ShortFormsUseTheLastSection) {
    m_profile.WriteString(L"k", L"none");  // before SetSection: the section ""
    m_profile.SetSection(L"A");
    m_profile.WriteString(L"k", L"a");
    m_profile.SetSection(L"B");
    m_profile.WriteInt(L"k", 2);
    // Both sections hold k; the short read follows the latest SetSection, so it finds B's 2 and
    // not A's "a".
    EXPECT_EQ(m_profile.GetString(L"k", L""), L"2");
    EXPECT_EQ(m_profile.GetString(L"A", L"k", L""), L"a");
    EXPECT_EQ(m_profile.GetString(L"", L"k", L""), L"none");
}

// Writes alternate between the objects, so one that kept its own copy of k would still answer 1 at
// the last check.
TEST_F(PrivateProfileTest, TwoObjectsOnOneFileSeeEachOther) {
    CPrivateProfile other;
    other.SetFileName(KVToWide(m_dir.File("p.ini")).c_str(), 1);
    m_profile.WriteInt(L"S", L"k", 1);
    EXPECT_EQ(other.GetInt(L"S", L"k", 0), 1);
    other.WriteInt(L"S", L"k", 2);
    EXPECT_EQ(m_profile.GetInt(L"S", L"k", 0), 2);
}

// Typed and short operations go through the virtual string slots.
class RecordingProfile : public CPrivateProfile {
public:
    // Records the call without touching a file. Overriding this overload hides the shorter
    // inherited one, which the using-declaration below brings back.
    int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) override {
        writes.push_back(std::wstring(section) + L"/" + key + L"=" + value);
        return 1;
    }
    using CPrivateProfile::WriteString;
    std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t*) override {
        reads.push_back(std::wstring(section) + L"/" + key);
        return L"4.25";
    }
    using CPrivateProfile::GetString;
    std::vector<std::wstring> writes, reads;
};

TEST(PrivateProfileDispatch, TypedOperationsCallTheStringSlots) {
    RecordingProfile profile;
    // Called through the interface so that virtual dispatch decides. A short call such as
    // WriteString("s", "x") must arrive at the three-argument override with the section filled in,
    // recorded as S/s=x.
    IKVPrivateProfile& base = profile;
    base.SetSection(L"S");
    base.WriteInt(L"i", 3);
    base.WriteDouble(L"d", 0.5);
    base.WriteString(L"s", L"x");
    // The override answers the text "4.25" to every read, so getting 4.25 here shows that
    // GetDouble parses what GetString returns.
    EXPECT_EQ(base.GetDouble(L"d", 0), 4.25);
    EXPECT_EQ(base.GetString(L"s", L""), L"4.25");
    EXPECT_EQ(profile.writes, (std::vector<std::wstring>{L"S/i=3", L"S/d=0.5", L"S/s=x"}));
    EXPECT_EQ(profile.reads, (std::vector<std::wstring>{L"S/d", L"S/s"}));
}

}  // namespace
