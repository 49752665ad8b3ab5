// How an ending reads: the status line, its colour, and the plug-in's text in the box.
#include <gtest/gtest.h>

#include "omniburn/core/status/OperatorStatus.h"
#include "shared/KVMemProgram.h"
#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"

namespace {

// A plug-in that answers with fixed texts. It keeps the pointers it is given and owns nothing, so
// the strings must outlive it; the literals in the cases do. The members the status has no need of
// return null or 0.
class TextPlugin : public IKVMemProgram {
public:
    TextPlugin(int version, const char* info, const char* error) : m_version(version), m_info(info), m_error(error) {}
    int GetInterfaceVersion() override { return m_version; }
    const __SKVProgramInfo* GetLibraryInfo() override { return nullptr; }
    const __SKVMemoryMapEntry* GetMemoryMap() override { return nullptr; }
    uint64_t GetCapabilities() override { return 0; }
    int ReadID(const char**) override { return 0; }
    const char* GetErrorMessage() override { return m_error; }
    IKVMemProgramModuleBase* GetModule(const char*) override { return nullptr; }
    const char* GetInfoMessage() override { return m_info; }

private:
    int m_version;
    const char* m_info;
    const char* m_error;
};

// Version, info and error set up the plug-in and result is the code the operation returned; the
// rest is what the status must hold.
struct StatusCase {
    const char* what;
    int version;
    const char* info;
    const char* error;
    int result;
    std::string text;
    uint32_t colour;
    std::string explanation;
    MessageIcon icon;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.what; }

class StatusOf : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusOf, NamesTheCodeAndTakesThePluginsText) {
    const StatusCase& c = GetParam();
    TextPlugin plugin(c.version, c.info, c.error);
    // Both wordings are handed over and the result picks one: 0 takes the success text, another
    // code the failure text with the code's name in place of %s.
    const OperatorStatus status =
        KVStatusOf(L"Erase", c.result, L"Erase successfully", L"Erase failed (%s)", &plugin);
    EXPECT_EQ(KVToNarrow(status.text), c.text);
    EXPECT_EQ(status.colour, c.colour);
    EXPECT_EQ(KVToNarrow(status.explanation), c.explanation);
    EXPECT_EQ(status.icon, c.icon);
    EXPECT_EQ(KVToNarrow(status.operation), "Erase") << "it names a failure's box";
}

// The text marked stale sits in the slot that must not be read: a success ignores the plug-in's
// error and a failure ignores its info. An error text appears twice, after the colon in the status
// line and again in the box, while an info goes to the box only. Interface 0x100 has an info set
// too, yet none is shown. A failure keeps its error icon even with no text to explain it.
INSTANTIATE_TEST_SUITE_P(Cases, StatusOf, ::testing::Values(
    StatusCase{"a success with the plug-in's info", 0x101, "erased", "stale", 0, "Erase successfully",
               KV_STATUS_BLACK, "erased", MessageIcon::Information},
    StatusCase{"interface 0x100 has no info", 0x100, "erased", "", 0, "Erase successfully", KV_STATUS_BLACK, "",
               MessageIcon::None},
    StatusCase{"an empty info opens no box", 0x101, "", "", 0, "Erase successfully", KV_STATUS_BLACK, "",
               MessageIcon::None},
    StatusCase{"a failure with the plug-in's error", 0x101, "stale", "chip silent", KV_MP_ERASE_FAILED,
               "Erase failed (KV_MP_ERASE_FAILED): chip silent", KV_STATUS_RED, "chip silent", MessageIcon::Error},
    StatusCase{"a failure without a text", 0x100, nullptr, nullptr, KV_BB_TIMEOUT, "Erase failed (KV_BB_TIMEOUT)",
               KV_STATUS_RED, "", MessageIcon::Error}), CaseName());

// Read ID can end with no plug-in at hand, so a null pointer is allowed in both calls. The failure
// line then ends at the code, with no colon after it, and the success opens no box.
TEST(OperatorStatus, WithoutAPluginOnlyTheCodeSpeaks) {
    const OperatorStatus failed = KVFailed(L"Read ID", KV_MP_DETECT_ID_FAILED, L"Read ID failed (%s)", nullptr);
    EXPECT_EQ(KVToNarrow(failed.text), "Read ID failed (KV_MP_DETECT_ID_FAILED)");
    EXPECT_TRUE(failed.explanation.empty());
    const OperatorStatus passed = KVSucceeded(L"Read ID", L"Read ID successfully", nullptr);
    EXPECT_EQ(KVToNarrow(passed.text), "Read ID successfully");
    EXPECT_EQ(passed.icon, MessageIcon::None);
}

}  // namespace
