// The plain words that follow a failure's status line, for the faults an
// operator meets most, and none where a code says all there is.
#include <gtest/gtest.h>

#include "omniburn/core/status/PlainWords.h"
#include "shared/KVResult.h"
#include "tests/support/CaseName.h"

namespace {

// An empty string in words means that nothing is added to the status line.
struct WordsCase {
    const char* what;
    FailureFacts facts;
    const char* words;
};

void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.what; }

class PlainWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(PlainWords, SayWhatTheFaultMeansAtTheBench) { EXPECT_EQ(KVPlainWords(GetParam().facts), GetParam().words); }

// The least a case needs. The helpers below take such facts by value, add one thing and return
// them, so they can be nested in the table.
FailureFacts Facts(const char* operation, int result) {
    FailureFacts facts;
    facts.operation = operation;
    facts.result = result;
    return facts;
}
// Marks a failure met while the chip's ID was being checked, before the operation proper. An empty
// ID means it was not read or is not known.
FailureFacts Identity(const char* operation, int result, const char* chipId = "", const char* fileId = "") {
    FailureFacts facts = Facts(operation, result);
    facts.identityStage = true;
    facts.chipId = chipId;
    facts.fileId = fileId;
    return facts;
}
// Stands for an unplugged board that the result code itself does not show.
FailureFacts Removed(FailureFacts facts) {
    facts.boardRemoved = true;
    return facts;
}
FailureFacts Saying(FailureFacts facts, std::vector<std::string> messages) {
    facts.messages = std::move(messages);
    return facts;
}
// Marks a failure in the plug-in's set-up, where a code such as a timeout would not tell by
// itself.
FailureFacts SetUpFailed(FailureFacts facts) {
    facts.setUpFailed = true;
    return facts;
}

// Shared by the two cases that must read alike, whether the code or the boardRemoved flag tells of
// the unplugging.
const char* const kPartlyProgrammed =
    "the board was unplugged during Program: this chip may be partly programmed; do not use it";
// Four cases share this, among them an ID mismatch with no chip ID read: with nothing read, there
// is no other chip to speak of.
const char* const kNoChip = "no chip answers at the ID address: check that a chip sits in the socket and has power";

// The same code reads differently by operation and stage. KV_BB_DEVICE_NOT_RUNNING during Program
// warns of a half-written chip, at the ID check it says that nothing was written, and for Verify
// it gives no warning about the chip. KV_MP_VERIFY_FAILED alone has no words, but with the
// plug-in's "No Available Block" among the messages it means a full chip. KV_BB_NOT_IMPLEMENTED
// counts as a failed set-up even without the flag.
INSTANTIATE_TEST_SUITE_P(Cases, PlainWords, ::testing::Values(
    WordsCase{"a success", Facts("Program", 0), ""},
    WordsCase{"unplugged during Program", Facts("Program", KV_BB_DEVICE_NOT_RUNNING), kPartlyProgrammed},
    WordsCase{"unplugged, the write failing with another code",
              Removed(Facts("Program", KV_BB_WRITE_FAILED)), kPartlyProgrammed},
    WordsCase{"unplugged during Erase", Facts("Erase", KV_BB_DEVICE_NOT_RUNNING),
              "the board was unplugged during Erase: this chip may be partly erased; do not use it"},
    WordsCase{"unplugged during Verify, which writes nothing", Facts("Verify", KV_BB_DEVICE_NOT_RUNNING),
              "the board was unplugged during Verify"},
    WordsCase{"unplugged at the ID check", Identity("Program", KV_BB_DEVICE_NOT_RUNNING),
              "the board was unplugged before Program began: nothing was written to the chip"},
    WordsCase{"a full OTP chip", Saying(Facts("Program", KV_MP_VERIFY_FAILED),
                                        {"Write Block 0", "No Available Block: both OTP blocks are programmed"}),
              "the chip is full: every OTP block is programmed already; use a blank chip"},
    WordsCase{"no chip at the ID check", Identity("Program", KV_BB_ADDRESS_NACK), kNoChip},
    WordsCase{"no chip at Read ID", Identity("Read ID", KV_BB_NO_RESPONSE), kNoChip},
    WordsCase{"a plug-in that finds no chip of its kind", Identity("Verify", KV_MP_DETECT_ID_FAILED), kNoChip},
    WordsCase{"another chip than the file's", Identity("Program", KV_MP_ID_MISMATCH, "AC9125", "AC9121"),
              "another chip than the file's: this chip reads ID AC9125, the file is for ID AC9121"},
    WordsCase{"another chip, the file's ID unknown", Identity("Read ID", KV_MP_ID_MISMATCH, "AC9125"),
              "another chip than the file's: this chip reads ID AC9125"},
    WordsCase{"a mismatch with nothing read", Identity("Program", KV_MP_ID_MISMATCH), kNoChip},
    WordsCase{"a set-up the plug-in could not do", SetUpFailed(Facts("Program", KV_BB_TIMEOUT)),
              "the plug-in could not set up its chip on this board"},
    WordsCase{"a board without the module the plug-in needs", Facts("Program", KV_BB_NOT_IMPLEMENTED),
              "the plug-in could not set up its chip on this board"},
    WordsCase{"a bus fault during Program says no more than its code", Facts("Program", KV_BB_DATA_NACK), ""},
    WordsCase{"a verify difference says no more than its code", Facts("Verify", KV_MP_VERIFY_FAILED), ""}),
    CaseName());

// The dash stands only between two texts: with no plain words the line is unchanged, and with no
// line the words stand alone, without a leading dash.
TEST(PlainWordsLine, FollowTheStatusLine) {
    EXPECT_EQ(KVWithPlainWords("Program failed (KV_BB_DEVICE_NOT_RUNNING)", kPartlyProgrammed),
              std::string("Program failed (KV_BB_DEVICE_NOT_RUNNING) \u2014 ") + kPartlyProgrammed);
    EXPECT_EQ(KVWithPlainWords("Verify failed (KV_MP_VERIFY_FAILED)", ""), "Verify failed (KV_MP_VERIFY_FAILED)");
    EXPECT_EQ(KVWithPlainWords("", "words"), "words");
}

// The head runs up to and including the bracket after the code's name, so the plug-in's own text
// after the colon is dropped. A line that already ends there, or that does not hold the name,
// comes back whole.
TEST(PlainWordsLine, TheStatusHeadEndsWithTheResultCode) {
    EXPECT_EQ(KVStatusHead("Program failed (KV_BB_DEVICE_NOT_RUNNING): I2C write of 2 bytes failed",
                           "KV_BB_DEVICE_NOT_RUNNING"),
              "Program failed (KV_BB_DEVICE_NOT_RUNNING)");
    EXPECT_EQ(KVStatusHead("Check ID failed (KV_MP_ID_MISMATCH)", "KV_MP_ID_MISMATCH"), "Check ID failed (KV_MP_ID_MISMATCH)");
    EXPECT_EQ(KVStatusHead("Detect ID failed", "KV_MP_DETECT_ID_FAILED"), "Detect ID failed") << "no code in it";
}

}  // namespace
