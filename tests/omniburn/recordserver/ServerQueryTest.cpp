// The server answers a filter as a station's file does: the same records in
// the same order, with the same fields.
#include "omniburn/recordserver/RecordsUploader.h"
#include "omniburn/recordserver/ServerQuery.h"
#include "tests/omniburn/recordserver/ServerFixture.h"
#include "tests/support/CaseName.h"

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
        } rows[] = {
            {"2025-03-04T10:00:00.000Z", "A", 0},   {"2025-03-03T23:59:59.999Z", "B", -74},
            {"2025-03-04T00:00:00.000Z", "A", -77}, {"2025-03-05T00:00:00.000Z", "B", 0},
            {"2025-03-04T10:00:00.000Z", "B", -2},  {"2025-03-04T00:00:00.001Z", "O'Brien; DROP", 0},
        };
        for (size_t i = 0; i < std::size(rows); ++i) {
            ProductionRecord r = StationRecord("st", static_cast<int>(i));
            r.time = rows[i].time;
            r.product = rows[i].product;
            r.result = rows[i].result;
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
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerQuery, ::testing::Values(
    FilterCase{"everything", {}},
    FilterCase{"since is inclusive", {"2025-03-04T00:00:00.000Z", "", "", false}},
    FilterCase{"until is exclusive", {"", "2025-03-05T00:00:00.000Z", "", false}},
    FilterCase{"to the millisecond", {"2025-03-04T00:00:00.001Z", "2025-03-04T10:00:00.000Z", "", false}},
    FilterCase{"a product exactly", {"", "", "B", false}},
    FilterCase{"a product with quotes", {"", "", "O'Brien; DROP", false}},
    FilterCase{"failed only", {"", "", "", true}},
    FilterCase{"all filters at once", {"2025-03-04T00:00:00.000Z", "", "B", true}},
    FilterCase{"the newest few", {"", "", "", false, 3}},
    FilterCase{"the newest of a filter", {"", "", "B", false, 2}}), CaseName());

}  // namespace
