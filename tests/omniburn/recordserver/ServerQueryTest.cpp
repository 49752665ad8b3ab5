// The server answers a filter as a station's file does: the same records in
// the same order, with the same fields.
#include "omniburn/recordserver/RecordsUploader.h"
#include "omniburn/recordserver/ServerQuery.h"
#include "tests/omniburn/recordserver/ServerFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordFilterWith.h"

namespace {

struct FilterCase {
    const char* what;
    RecordFilter filter;
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.what; }

class ServerQuery : public ServerFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ServerQuery, ListsWhatTheFileListsForTheSameFilter) {
    const std::string path = dir.File("st.sqlite");
    {
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
        // Out of time order, two at the same moment, failures among them.
        const struct {
            const char* time;
            const char* product;
            int result;
            const char* lot;
            RecordState state;
        } rows[] = {
            {"2025-03-04T10:00:00.000Z", "A", 0, "L1", RecordState::Done},
            {"2025-03-03T23:59:59.999Z", "B", -74, "L1", RecordState::Done},
            {"2025-03-04T00:00:00.000Z", "A", -77, "", RecordState::Done},
            {"2025-03-05T00:00:00.000Z", "B", 0, "L2", RecordState::Done},
            {"2025-03-04T10:00:00.000Z", "B", -2, "L2", RecordState::Done},
            {"2025-03-04T00:00:00.001Z", "O'Brien; DROP", 0, "", RecordState::Done},
            {"2025-03-04T11:00:00.000Z", "A", -78, "L1", RecordState::Interrupted},
        };
        for (size_t i = 0; i < std::size(rows); ++i) {
            ProductionRecord r = StationRecord("st", static_cast<int>(i));
            r.time = rows[i].time;
            r.product = rows[i].product;
            r.result = rows[i].result;
            r.lot = rows[i].lot;
            r.state = rows[i].state;
            r.workOrder = "WO-" + std::to_string(i % 2);
            r.operatorName = "ana";
            r.boardSerial = i % 2 ? "SN-1" : "";
            r.simulated = static_cast<int>(i % 3) - 1;
            ASSERT_TRUE(store.Insert(r));
        }
        RecordsUploader uploader(KVParseServerAddress(server->Url("line"), "", true));
        ASSERT_TRUE(uploader.SendPending(store, true).ok);
    }
    std::vector<ProductionRecord> local, remote;
    RecordsStore store;
    ASSERT_TRUE(store.Open(path));
    ASSERT_TRUE(store.Query(GetParam().filter, [&](const ProductionRecord& r) { local.push_back(r); }));
    PgSession session;
    ASSERT_TRUE(session.Connect(server->Url("line"), std::chrono::seconds(30))) << session.Error();
    ASSERT_TRUE(KVQueryServerRecords(session, GetParam().filter, [&](const ProductionRecord& r) { remote.push_back(r); }))
        << session.Error();
    ASSERT_EQ(remote.size(), local.size());
    for (size_t i = 0; i < local.size(); ++i) {
        const ProductionRecord &l = local[i], &r = remote[i];
        EXPECT_EQ(r.uid, l.uid) << i;
        EXPECT_EQ(r.time, l.time);
        EXPECT_EQ(r.station, l.station);
        EXPECT_EQ(r.osUser, l.osUser);
        EXPECT_EQ(r.frontEnd, l.frontEnd);
        EXPECT_EQ(r.product, l.product);
        EXPECT_EQ(r.pluginLibrary, l.pluginLibrary);
        EXPECT_EQ(r.pluginVersion, l.pluginVersion);
        EXPECT_EQ(r.boardIndex, l.boardIndex);
        EXPECT_EQ(r.board, l.board);
        EXPECT_EQ(r.chipId, l.chipId);
        EXPECT_EQ(r.filePath, l.filePath);
        EXPECT_EQ(r.fileSha256, l.fileSha256);
        EXPECT_EQ(r.operation, l.operation);
        EXPECT_EQ(r.result, l.result);
        EXPECT_EQ(r.resultName, l.resultName);
        EXPECT_EQ(r.status, l.status);
        EXPECT_EQ(r.messages, l.messages);
        EXPECT_EQ(r.durationMs, l.durationMs);
        EXPECT_EQ(r.state, l.state);
        EXPECT_EQ(r.lot, l.lot);
        EXPECT_EQ(r.workOrder, l.workOrder);
        EXPECT_EQ(r.operatorName, l.operatorName);
        EXPECT_EQ(r.boardSerial, l.boardSerial);
        EXPECT_EQ(r.simulated, l.simulated);
    }
    std::vector<RecordSummary> localSummary, remoteSummary;
    ASSERT_TRUE(store.Summary(GetParam().filter, localSummary));
    ASSERT_TRUE(KVQueryServerSummary(session, GetParam().filter, remoteSummary)) << session.Error();
    ASSERT_EQ(remoteSummary.size(), localSummary.size());
    for (size_t i = 0; i < localSummary.size(); ++i) {
        EXPECT_EQ(remoteSummary[i].product, localSummary[i].product);
        EXPECT_EQ(remoteSummary[i].lot, localSummary[i].lot);
        EXPECT_EQ(remoteSummary[i].counts.passed, localSummary[i].counts.passed);
        EXPECT_EQ(remoteSummary[i].counts.failed, localSummary[i].counts.failed);
        EXPECT_EQ(remoteSummary[i].counts.interrupted, localSummary[i].counts.interrupted);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerQuery, ::testing::Values(
    FilterCase{"everything", {}},
    FilterCase{"since is inclusive", FilterWith([](RecordFilter& f) { f.since = "2025-03-04T00:00:00.000Z"; })},
    FilterCase{"until is exclusive", FilterWith([](RecordFilter& f) { f.until = "2025-03-05T00:00:00.000Z"; })},
    FilterCase{"to the millisecond", FilterWith([](RecordFilter& f) {
                   f.since = "2025-03-04T00:00:00.001Z";
                   f.until = "2025-03-04T10:00:00.000Z";
               })},
    FilterCase{"a product exactly", FilterWith([](RecordFilter& f) { f.product = "B"; })},
    FilterCase{"a product with quotes", FilterWith([](RecordFilter& f) { f.product = "O'Brien; DROP"; })},
    FilterCase{"a lot", FilterWith([](RecordFilter& f) { f.lot = "L1"; })},
    FilterCase{"a work order and operator", FilterWith([](RecordFilter& f) {
                   f.workOrder = "WO-1";
                   f.operatorName = "ana";
               })},
    FilterCase{"failed only, the interrupted too", FilterWith([](RecordFilter& f) { f.failedOnly = true; })},
    FilterCase{"all filters at once", FilterWith([](RecordFilter& f) {
                   f.since = "2025-03-04T00:00:00.000Z";
                   f.product = "B";
                   f.failedOnly = true;
               })},
    FilterCase{"the newest few", FilterWith([](RecordFilter& f) { f.newest = 3; })},
    FilterCase{"the newest of a filter", FilterWith([](RecordFilter& f) {
                   f.product = "B";
                   f.newest = 2;
               })}), CaseName());

}  // namespace
