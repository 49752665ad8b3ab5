// The station's log: one entry a line, the newest kept, and the lines Copy
// and Save write, in local time whatever the zone.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "omniburn/core/status/OperationLog.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// 2025-03-04 12:34:56.789 UTC
constexpr int64_t kTime = 1741091696789;

// Time, board and operation are the same for each entry, so the tests differ only in text and
// outcome.
LogEntry Entry(const std::string& text, LogOutcome outcome = LogOutcome::Info) {
    return {kTime, "0: 912x on Simulated Bench (Board0)", "Program", text, outcome};
}

std::vector<std::string> Texts(const OperationLog& log) {
    std::vector<std::string> texts;
    for (const LogEntry& e : log.Entries()) texts.push_back(e.text);
    return texts;
}

TEST(OperationLog, TakesEachLineOfAMessageAsAnEntryOfItsOwn) {
    OperationLog log;
    // A CR LF pair counts as one break, and a break at the end opens no further entry. The blank
    // after "Device ID =" is kept, as the check on the texts shows.
    EXPECT_EQ(log.Add(Entry("ID mismatsh: \r\nFile ID = AC9121\r\nDevice ID = \r\n", LogOutcome::Failed)), 3u);
    // LF and CR each end a line on their own, and the empty line at the end is not stored: three
    // entries, not four.
    EXPECT_EQ(log.Add(Entry("one\ntwo\rthree\n\n")), 3u);
    EXPECT_EQ(log.Add(Entry("")), 0u);
    EXPECT_EQ(KVLogLineCount("one\ntwo\rthree\n\n"), 3u) << "what Add makes of it, counted before";
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"ID mismatsh: ", "File ID = AC9121", "Device ID = ", "one", "two",
                                                    "three"}));
    EXPECT_EQ(log.Entries().front().outcome, LogOutcome::Failed);
    EXPECT_EQ(log.Entries().back().operation, "Program");
}

TEST(OperationLog, KeepsTheNewestEntries) {
    OperationLog log(3);
    // The limit counts entries, not calls to Add. The last message brings two, so five entries
    // meet room for three: a and b go, and Dropped gives 2.
    for (const char* text : {"a", "b", "c", "d\ne"}) log.Add(Entry(text));
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(log.Dropped(), 2u);
}

TEST(OperationLog, LinesCarryTheLocalTimeTheBoardTheOperationAndTheText) {
    const struct {
        const char* zone;
        // A POSIX zone string gives what must be added to local time to reach UTC, so its sign is
        // the reverse of the usual one: -9:30 lies ahead of UTC, and 12:34:56 becomes 22:04:56.
        const char* time;
    } zones[] = {{"UTC0", "2025-03-04 12:34:56"}, {"<+0930>-9:30", "2025-03-04 22:04:56"}};
    for (const auto& z : zones) {
        ScopedEnvironment tz("TZ", z.zone);
        // The C library may keep the zone it read before, so it is told to read TZ again after the
        // change.
        tzset();
        EXPECT_EQ(KVLogLine(Entry("Program successfully")),
                  std::string(z.time) + "\t0: 912x on Simulated Bench (Board0)\tProgram\tProgram successfully");
        // The first 11 characters are the date and its blank; what is left is the time alone.
        EXPECT_EQ(KVLogTime(kTime, false), std::string(z.time).substr(11));
    }
    // The last ScopedEnvironment has ended with the loop, so the zone is read once more for what
    // follows.
    tzset();
    LogEntry tabbed = Entry("a\tb");
    tabbed.board = "x\ty";
    // Cutting off the 19 characters of date and time makes this check hold in whatever zone the
    // test runs.
    EXPECT_EQ(KVLogLine(tabbed).substr(19), "\tx y\tProgram\ta b") << "a tab inside a field keeps the columns";
}

}  // namespace
