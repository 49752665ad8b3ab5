// The record keeper alone: one outcome per operation, one record per outcome,
// and a records file that fails is named and tried again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/KVMemProgram.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// A plug-in with no behaviour behind it: only its library info carries data, and every other
// answer is null, zero or empty. That is enough for the recorder, which is given the plug-in as a
// fact and runs no operation on it here.
class VersionedPlugin : public IKVMemProgram {
public:
    const __SKVProgramInfo* GetLibraryInfo() override { return &m_info; }
    const __SKVMemoryMapEntry* GetMemoryMap() override { return nullptr; }
    uint64_t GetCapabilities() override { return 0; }
    int ReadID(const char**) override { return 0; }
    const char* GetErrorMessage() override { return ""; }
    IKVMemProgramModuleBase* GetModule(const char*) override { return nullptr; }
    const char* GetInfoMessage() override { return ""; }

private:
    __SKVProgramInfo m_info{"Test", 0x1234, "", "", 256};
};

class OperationRecorderTest : public ::testing::Test {
protected:
    // Opens the file anew on each call, so the tests see what was really written and not what the
    // recorder remembers. Ordering by id gives the rows in a fixed order, and a column that is
    // NULL comes back as the text "<null>".
    std::vector<RecordsDatabase::Row> Records() {
        RecordsDatabase db(recordsFile);
        return db.Rows("SELECT * FROM records ORDER BY id");
    }

    TempDir dir;
    // Built from dir, so it must stay declared after it. The recorder follows both and is
    // therefore destroyed before the folder is.
    std::string recordsFile = dir.File("records.sqlite");
    OperationRecorder recorder;
    VersionedPlugin plugin;
};

TEST_F(OperationRecorderTest, RecordsTheOutcomeWithTheFactsOfTheHost) {
    recorder.UseRecordsFile(recordsFile);
    recorder.SetFrontEnd("cli");
    recorder.SetBoardIdentity(2, "Simulated Bench | /dev/b2 | Benchsim");
    recorder.SetTags({"L42", "WO-7", "Ana"});
    const std::string image = dir.Write("image.bin", "abcd");
    const std::filesystem::path started = std::filesystem::current_path();
    // The facts name only the relative "image.bin", while the expected path is the absolute one
    // that Write returned. The folder is changed so that the relative name leads to that file; the
    // change holds for the whole process, so it is undone after Finish.
    std::filesystem::current_path(dir.Path());
    RecordFacts facts{"AC912x", &plugin, "/ws/libFusemill.so", true, "image.bin", "00ff"};
    // The chip ID is set on what Begin returns, after the running row exists, and is looked for in
    // the final row below.
    recorder.Begin("Program", facts).chipId = "AC9121";
    {
        // Before the plug-in is called: the row, running, with what is known then.
        const auto running = Records();
        // Stops the test here when there is no row, since the lines below index the first one.
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].at("state"), "running");
        EXPECT_EQ(running[0].at("status"), "Program running");
        EXPECT_EQ(running[0].at("result_name"), "KV_MP_UNKNOWN_ERROR") << "a failure should the process end now";
        EXPECT_EQ(running[0].at("pid"), std::to_string(getpid()));
        EXPECT_EQ(running[0].at("file_path"), image);
        EXPECT_EQ(running[0].at("file_sha256"), "00ff");
        EXPECT_EQ(running[0].at("lot"), "L42");
        EXPECT_EQ(running[0].at("uid"), recorder.Outcome().recordUid);
    }
    const OperationOutcome& outcome =
        recorder.Finish(0, "Program successfully", {"done", "really"}, 27, facts);
    std::filesystem::current_path(started);
    EXPECT_EQ(outcome.operation, "Program");
    EXPECT_EQ(outcome.resultName, "KV_MP_SUCCESS");
    EXPECT_EQ(outcome.filePath, image) << "the file absolute, wherever the tool was started";
    EXPECT_TRUE(outcome.recorded);
    EXPECT_EQ(outcome.recordError, "");

    const auto rows = Records();
    // Still one row after Finish: it completes the row that Begin inserted and adds no second one.
    ASSERT_EQ(rows.size(), 1u) << "the same row, now final";
    const auto& r = rows[0];
    EXPECT_EQ(r.at("state"), "done");
    EXPECT_EQ(r.at("id"), std::to_string(outcome.recordId));
    EXPECT_EQ(r.at("uid"), outcome.recordUid);
    EXPECT_EQ(r.at("operation"), "Program");
    EXPECT_EQ(r.at("status"), "Program successfully");
    EXPECT_EQ(r.at("messages"), R"(["done","really"])");
    EXPECT_EQ(r.at("duration_ms"), "27");
    EXPECT_EQ(r.at("product"), "AC912x");
    EXPECT_EQ(r.at("plugin_library"), "/ws/libFusemill.so");
    EXPECT_EQ(r.at("plugin_version"), "1.2.3.4");
    EXPECT_EQ(r.at("board_index"), "2");
    EXPECT_EQ(r.at("board"), "Simulated Bench | /dev/b2 | Benchsim");
    EXPECT_EQ(r.at("chip_id"), "AC9121");
    EXPECT_EQ(r.at("file_path"), image);
    EXPECT_EQ(r.at("file_sha256"), "00ff");
    EXPECT_EQ(r.at("front_end"), "cli");
    EXPECT_EQ(r.at("station"), KVStationName());
    // The three tags are taken by position: lot, then work order, then operator.
    EXPECT_EQ(r.at("lot"), "L42");
    EXPECT_EQ(r.at("work_order"), "WO-7");
    EXPECT_EQ(r.at("operator"), "Ana");
}

TEST_F(OperationRecorderTest, WithoutPluginBoardOrFileTheirColumnsStayEmpty) {
    recorder.UseRecordsFile(recordsFile);
    recorder.SetBoardIdentity(2, "a board that went");
    // Each fact here is half given: a library path without a plug-in, a digest without a file
    // name, and a board identity set above with false in the facts. The recorder must leave such
    // columns NULL and not store the half it has.
    const RecordFacts facts{"", nullptr, "/ws/libGone.so", false, "", "00ff"};
    recorder.Begin("Read ID", facts);
    recorder.Finish(KV_MP_DETECT_ID_FAILED, "Read ID failed (KV_MP_DETECT_ID_FAILED)", {}, 0, facts);
    const auto rows = Records();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("plugin_library"), "<null>");
    EXPECT_EQ(rows[0].at("board_index"), "<null>");
    EXPECT_EQ(rows[0].at("board"), "<null>");
    EXPECT_EQ(rows[0].at("file_path"), "<null>");
    EXPECT_EQ(rows[0].at("file_sha256"), "<null>") << "no digest without the file";
    EXPECT_EQ(rows[0].at("result_name"), "KV_MP_DETECT_ID_FAILED");
}

TEST_F(OperationRecorderTest, AFileThatCannotBeOpenedIsNamedAndTriedAgain) {
    // SQLite creates a missing database file but not a missing folder, so opening this path fails.
    // Begin and Finish still run to their end, and the failure shows only in recorded and
    // recordError.
    recorder.UseRecordsFile(dir.File("missing-folder/records.sqlite"));
    recorder.Begin("Erase", RecordFacts{});
    const OperationOutcome& failed = recorder.Finish(0, "Erase successfully", {}, 1, RecordFacts{});
    EXPECT_FALSE(failed.recorded);
    EXPECT_NE(failed.recordError.find("missing-folder/records.sqlite"), std::string::npos) << failed.recordError;
    EXPECT_EQ(failed.status, "Erase successfully") << "the operation's own outcome stands";

    // Only the folder is made; UseRecordsFile is not called again. The recorder must therefore
    // keep the path and try to open it anew for the next operation.
    std::filesystem::create_directories(dir.File("missing-folder"));
    recorder.Begin("Erase", RecordFacts{});
    EXPECT_EQ(recorder.Outcome().recordError, "") << "a new operation starts afresh";
    EXPECT_TRUE(recorder.Finish(0, "Erase successfully", {}, 1, RecordFacts{}).recorded);
}

TEST_F(OperationRecorderTest, AnOperationThatNeverStartedLeavesNoRow) {
    recorder.UseRecordsFile(recordsFile);
    recorder.Begin("Dump", RecordFacts{});
    // Shows that Begin did write a row, as the empty result after Cancel would otherwise prove
    // nothing.
    ASSERT_EQ(Records().size(), 1u);
    recorder.Cancel();
    EXPECT_TRUE(Records().empty());
}

}  // namespace
