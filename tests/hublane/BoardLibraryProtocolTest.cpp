// Hublane drives board libraries through their seven exports in the order
// the protocol asks for: proven on the test board libraries, which journal
// every call they receive and mark every call out of order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/hublane/HublaneTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The tests put a list of board libraries in place with UseLibraries, call Hublane through
// m_hublane, and then compare what each library journalled and what Hublane logged. A board index
// seen by the caller runs over the whole list, while the journals show the index within one
// library. Journals grow with each call, so where a test compares one in full, the point at which
// it reads it matters. Later tests turn to libraries that cannot be loaded, open nothing or throw,
// and to the reason a failed connect leaves behind.
class BoardLibraryProtocol : public HublaneTest {};

TEST_F(BoardLibraryProtocol, IndicesRunThroughTheLibrariesInListOrder) {
    UseLibraries({Fixture("TestBoardsA"), Fixture("TestBoardsB")});
    // TestBoardsA offers two boards and TestBoardsB one, so indices 0 and 1 fall to the first
    // library and 2 is board 0 of the second.
    EXPECT_EQ(m_hublane.Count(), 3);
    const char* expected[] = {"Test Board A | testboards-A-0 | TestBoardsA | Test board",
                              "Test Board A | testboards-A-1 | TestBoardsA | Test board",
                              "Test Board B | testboards-B-0 | TestBoardsB | Test board"};
    for (int index = 0; index < 3; ++index) {
        const char* description = m_hublane.Describe(index);
        ASSERT_NE(description, nullptr) << index;
        EXPECT_STREQ(description, expected[index]);
    }
    // Both ends are tried: 3 is the first index past the last board, and a negative index must not
    // reach a library as a number.
    EXPECT_EQ(m_hublane.Describe(3), nullptr);
    EXPECT_EQ(m_hublane.Describe(-1), nullptr);

    IKVBridgeBoard* board = m_hublane.Connect(2);
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->GetBridgeboardInfo()->devicePath, "testboards-B-0");
    EXPECT_EQ(m_hublane.Disconnect(board), KV_BB_SUCCESS);
    EXPECT_EQ(m_hublane.Connect(3), nullptr);
    EXPECT_EQ(m_hublane.Connect(-1), nullptr);
    EXPECT_THAT(Log(), HasSubstr("no board 3 to connect: the board libraries offer 3"));
}

TEST_F(BoardLibraryProtocol, OneListingAsksEachLibraryForItsBoardsOnce) {
    UseLibraries({Fixture("TestBoardsA"), Fixture("TestBoardsB")});
    EXPECT_STREQ(m_hublane.DescribeAll(),
                 "Test Board A | testboards-A-0 | TestBoardsA | Test board\n"
                 "Test Board A | testboards-A-1 | TestBoardsA | Test board\n"
                 "Test Board B | testboards-B-0 | TestBoardsB | Test board\n");
    // The journal is compared in full, so a second GetBoardCount, or a description that is not
    // released before the next is asked for, fails the test.
    EXPECT_EQ(Journal("TestBoardsA"), "GetBoardCount GetBridgeInfo(0) ReleaseBridgeInfo GetBridgeInfo(1) ReleaseBridgeInfo");
    EXPECT_EQ(Journal("TestBoardsB"), "GetBoardCount GetBridgeInfo(0) ReleaseBridgeInfo");
    UseLibraries({});
    // EXPECT_STREQ tells a null pointer from an empty string, so an empty list has to give a real,
    // empty text.
    EXPECT_STREQ(m_hublane.DescribeAll(), "") << "no library, no board";
}

TEST_F(BoardLibraryProtocol, ConnectAsksTheLibrariesOnlyUntilTheIndexIsReached) {
    UseLibraries({Fixture("TestBoardsA"), Fixture("TestBoardsB")});
    IKVBridgeBoard* board = m_hublane.Connect(1);
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->GetBridgeboardInfo()->devicePath, "testboards-A-1");
    // Index 1 is already covered by the two boards of TestBoardsA, so the search ends there and
    // the second library is not even opened.
    EXPECT_EQ(Journal("TestBoardsB"), "not loaded");
    // Read before Disconnect, which would add its own entry. The text also shows that connecting
    // does not fetch a description through GetBridgeInfo.
    EXPECT_EQ(Journal("TestBoardsA"), "GetBoardCount ConnectBridgeBoard(1)");
    m_hublane.Disconnect(board);
}

TEST_F(BoardLibraryProtocol, EachBoardGoesBackToTheLibraryThatMadeIt) {
    UseLibraries({Fixture("TestBoardsA"), Fixture("TestBoardsB")});
    IKVBridgeBoard* a = m_hublane.Connect(0);
    IKVBridgeBoard* b = m_hublane.Connect(2);
    ASSERT_TRUE(a && b);
    // The board of the second library goes back first, so a release sent to the first library in
    // the list would show in the journal of TestBoardsA, checked next.
    EXPECT_EQ(m_hublane.Disconnect(b), KV_BB_SUCCESS);
    EXPECT_THAT(Journal("TestBoardsA"), Not(HasSubstr("DisconnectBridgeBoard")));
    // The library gets its own index: board 2 of the whole list is board 0 here.
    EXPECT_THAT(Journal("TestBoardsB"), HasSubstr("DisconnectBridgeBoard(0)"));
    EXPECT_EQ(m_hublane.Disconnect(a), KV_BB_SUCCESS);
    EXPECT_THAT(Journal("TestBoardsA"), HasSubstr("DisconnectBridgeBoard(0)"));

    // A board released twice, or one Hublane never made, reaches no library.
    EXPECT_EQ(m_hublane.Disconnect(a), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_hublane.Disconnect(nullptr), KV_BB_BAD_PARAMETER);
    for (const char* library : {"TestBoardsA", "TestBoardsB"})
        EXPECT_THAT(Journal(library), Not(HasSubstr("VIOLATION"))) << Journal(library);
}

TEST_F(BoardLibraryProtocol, EveryIndexFollowsACountAndDescriptionsGoBack) {
    UseLibraries({Fixture("TestBoardsA")});
    m_hublane.Describe(1);
    IKVBridgeBoard* board = m_hublane.Connect(0);
    ASSERT_NE(board, nullptr);
    m_hublane.Disconnect(board);
    // GetBoardCount appears twice, once for Describe and once for Connect: the count from an
    // earlier call does not serve a later one.
    EXPECT_EQ(Journal("TestBoardsA"),
              "GetBoardCount GetBridgeInfo(1) ReleaseBridgeInfo GetBoardCount ConnectBridgeBoard(0) "
              "DisconnectBridgeBoard(0)");
}

struct SSkipCase {
    const char* what;
    // The value "text" names no fixture: it makes the test write a plain text file and list that
    // instead.
    const char* library;  // listed before TestBoardsA
    // When empty, the test looks for the start of the skip line with the library's path, and
    // leaves the reason after it open.
    const char* logged;
};

class SkippedLibraries : public HublaneTest, public ::testing::WithParamInterface<SSkipCase> {};

TEST_P(SkippedLibraries, AreLeftOutWithALogLine) {
    const SSkipCase& c = GetParam();
    // A file that is no library is written for the test, so that no other test has had Hublane skip it.
    const std::string path = std::string(c.library) == "text" ? m_folder.Write("libText.so", "not a library\n")
                                                               : Fixture(c.library);
    // The path of the file written for the test is known only at run time, so this text cannot
    // stand in the case table.
    const std::string logged = *c.logged ? c.logged : "skipped board library " + path + ": ";
    UseLibraries({path, Fixture("TestBoardsA")});
    // A skipped library takes up no indices: the two boards are those of TestBoardsA, and its
    // first one is index 0.
    EXPECT_EQ(m_hublane.Count(), 2);
    IKVBridgeBoard* board = m_hublane.Connect(0);
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->GetBridgeboardInfo()->devicePath, "testboards-A-0");
    m_hublane.Disconnect(board);
    EXPECT_THAT(Log(), HasSubstr(logged));
    // Skipped once, and not tried again.
    m_hublane.Count();
    const std::string log = Log();
    // Equal first and last positions mean one occurrence. The check above has already shown that
    // the text is there, without which both would be npos and also match.
    EXPECT_EQ(log.find(logged), log.rfind(logged)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Hublane, SkippedLibraries,
    ::testing::Values(SSkipCase{"missing an export", "TestBoardsNoExport", "it does not export GetPrivateSymbol"},
                      SSkipCase{"absent file", "TestBoardsAbsent", "libTestBoardsAbsent.so: no such file"},
                      SSkipCase{"not a library", "text", ""}),
    CaseName());

TEST_F(BoardLibraryProtocol, ALibraryThatOpensNothingGivesNoBoard) {
    UseLibraries({Fixture("TestBoardsEmpty"), Fixture("TestBoardsA")});
    // A library that loads but opens nothing still counts: its one board keeps index 0 and
    // TestBoardsA starts at 1, unlike a skipped library, which shifts the indices.
    EXPECT_EQ(m_hublane.Count(), 3);
    EXPECT_EQ(m_hublane.Connect(0), nullptr);
    EXPECT_EQ(m_hublane.Describe(0), nullptr);
    EXPECT_THAT(Log(), HasSubstr("ConnectBridgeBoard(0) opened no board"));
    EXPECT_THAT(Log(), HasSubstr("GetBridgeInfo(0) gave no description"));
    IKVBridgeBoard* board = m_hublane.Connect(1);
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->GetBridgeboardInfo()->devicePath, "testboards-A-0");
    m_hublane.Disconnect(board);
}

struct SReasonCase {
    const char* what;
    std::vector<const char*> libraries;
    int index;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SReasonCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SReasonCase& c, std::ostream* out) { *out << c.what; }

class ConnectReason : public HublaneTest, public ::testing::WithParamInterface<SReasonCase> {};

TEST_P(ConnectReason, SaysWhyNoBoardWasOpened) {
    const SReasonCase& c = GetParam();
    std::vector<std::string> paths;
    for (const char* library : c.libraries) paths.push_back(Fixture(library));
    UseLibraries(paths);
    EXPECT_EQ(m_hublane.Connect(c.index), nullptr);
    // The whole text is compared, so rewording a message in Hublane means changing the case table
    // below.
    EXPECT_STREQ(m_hublane.LastError(), c.reason);
}

// The first two cases have a valid index and fail in the library: its own reason is passed on
// unchanged, and where it has none Hublane names the file and the call. The others fail on the
// index, with wording that depends on how many boards there are: three are "0 to 2", a single one
// is "board 0".
INSTANTIATE_TEST_SUITE_P(
    Hublane, ConnectReason,
    ::testing::Values(
        SReasonCase{"the library's own reason", {"TestBoardsHeld", "TestBoardsA"}, 0, "board 0 is held by process 4242"},
        SReasonCase{"a library without a reason", {"TestBoardsEmpty"}, 0,
                    "libTestBoardsEmpty.so: ConnectBridgeBoard(0) opened no board"},
        SReasonCase{"an index past the last board", {"TestBoardsA", "TestBoardsB"}, 7,
                    "no board 7: the board libraries offer 3 boards, 0 to 2"},
        SReasonCase{"one board", {"TestBoardsB"}, 1, "no board 1: the board libraries offer one board, board 0"},
        SReasonCase{"no library", {}, 0, "no board 0: the board libraries offer no board"},
        SReasonCase{"a negative index", {"TestBoardsA"}, -1, "no board -1: board indices start at 0"}),
    CaseName());

TEST_F(BoardLibraryProtocol, TheConnectReasonBelongsToTheThreadThatConnected) {
    UseLibraries({Fixture("TestBoardsHeld"), Fixture("TestBoardsA")});
    ASSERT_EQ(m_hublane.Connect(0), nullptr);
    IKVBridgeBoard* board = nullptr;
    std::string otherReason = "not asked";
    std::thread other([&] {
        board = m_hublane.Connect(1);
        otherReason = m_hublane.LastError();
    });
    // Joining before the ASSERT matters twice: it makes the thread's writes to board and
    // otherReason visible here, and a failed ASSERT returns from the test, where destroying a
    // thread not yet joined would end the process.
    other.join();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(otherReason, "") << "a connect that succeeded leaves no reason";
    // The other thread's successful connect left its own reason empty, and this thread's reason
    // must have survived that.
    EXPECT_STREQ(m_hublane.LastError(), "board 0 is held by process 4242");
    EXPECT_THAT(Log(), HasSubstr("ConnectBridgeBoard(0) opened no board: board 0 is held by process 4242"));
    m_hublane.Disconnect(board);
    EXPECT_STREQ(m_hublane.LastError(), "board 0 is held by process 4242") << "only a connect changes it";
}

TEST_F(BoardLibraryProtocol, LoadsEachLibraryOnceAndLogsConnections) {
    UseLibraries({Fixture("TestBoardsA")});
    for (int round = 0; round < 3; ++round) {
        // The rounds connect boards 0, 1 and 0, so the library is used again both for another
        // board and for one already released.
        IKVBridgeBoard* board = m_hublane.Connect(round % 2);
        ASSERT_NE(board, nullptr);
        m_hublane.Disconnect(board);
    }
    const std::string log = Log();
    const std::string loaded = "loaded board library " + Fixture("TestBoardsA") + " (version 1.2.3)";
    // Presence is checked first, as the comparison of find and rfind after it also holds for a
    // text that is missing.
    EXPECT_NE(log.find(loaded), std::string::npos) << log;
    EXPECT_EQ(log.find(loaded), log.rfind(loaded));
    EXPECT_THAT(log, HasSubstr("connected board 1: Test Board A | testboards-A-1 | TestBoardsA"));
}

// A board library that throws ends no program: every call answers as a
// failure, the log says what was thrown, and the next call works.
TEST_F(BoardLibraryProtocol, ExceptionsOfABoardLibraryStayInHublane) {
    UseLibraries({Fixture("TestBoardsThrow")});
    // Counting works in this library, so indices 0 and 1 are valid and the null results below come
    // from the exceptions, not from the range check.
    EXPECT_EQ(m_hublane.Count(), 2);
    EXPECT_EQ(m_hublane.Describe(0), nullptr);
    EXPECT_THAT(Log(), HasSubstr("libTestBoardsThrow.so: GetBridgeInfo threw no description today"));

    EXPECT_EQ(m_hublane.Connect(1), nullptr);
    // Such an exception has no what() to quote, so the log can only name its kind.
    EXPECT_THAT(Log(), HasSubstr("libTestBoardsThrow.so: ConnectBridgeBoard threw an exception that is not a "
                                 "std::exception"));

    // Board 0 connects, though its record throws, and goes back to its library.
    IKVBridgeBoard* board = m_hublane.Connect(0);
    ASSERT_NE(board, nullptr);
    EXPECT_THAT(Log(), HasSubstr("GetBridgeboardInfo threw the board lost its record"));
    EXPECT_EQ(m_hublane.Disconnect(board), KV_BB_SUCCESS);
    EXPECT_THAT(Journal("TestBoardsThrow"), HasSubstr("DisconnectBridgeBoard(0)"));
}

}  // namespace
