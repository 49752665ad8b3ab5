// The records schema on a real server: made on an empty database with its
// indexes, made once when stations arrive together, refused when newer.
#include <thread>

#include "omniburn/recordserver/ServerSchema.h"
#include "tests/omniburn/recordserver/ServerFixture.h"

namespace {

class ServerSchemaTest : public ServerFixture {
protected:
    ServerSchema Prepare(bool create, const std::string& user = "admin") {
        PgSession session;
        EXPECT_TRUE(session.Connect(server->Url("line", user), std::chrono::seconds(30))) << session.Error();
        return KVPrepareServerSchema(session, create);
    }
};

TEST_F(ServerSchemaTest, IsMadeOnAnEmptyDatabaseWithItsIndexes) {
    const ServerSchema schema = Prepare(true);
    ASSERT_EQ(schema.state, ServerSchemaState::Ready) << schema.error;
    EXPECT_EQ(schema.version, KV_SERVER_SCHEMA_VERSION);
    EXPECT_EQ(schema.instance.size(), 32u);
    EXPECT_EQ(server->Sql("SELECT version || ' ' || instance FROM omniburn.schema", "line"),
              std::to_string(KV_SERVER_SCHEMA_VERSION) + " " + schema.instance);
    // Each index by the columns it covers.
    EXPECT_EQ(server->Sql("SELECT string_agg(indexname || ':' || regexp_replace(indexdef, '.*USING btree ', ''), ' '"
                          " ORDER BY indexname) FROM pg_indexes WHERE schemaname = 'omniburn' AND tablename = 'records'",
                          "line"),
              "records_chip_id:(chip_id) records_lot:(lot, \"time\") records_pkey:(id) "
              "records_serial:(product, serial) WHERE (serial IS NOT NULL) records_station:(station, \"time\") "
              "records_time:(\"time\") records_uid:(uid)");
    EXPECT_EQ(server->Sql("SELECT indisunique FROM pg_index WHERE indexrelid = 'omniburn.records_uid'::regclass", "line"),
              "t");
    EXPECT_EQ(server->Sql("SELECT string_agg(column_name || ' ' || data_type, ', ' ORDER BY ordinal_position)"
                          " FROM information_schema.columns WHERE table_schema = 'omniburn' AND table_name = 'records'",
                          "line"),
              "id bigint, uid text, time timestamp with time zone, station text, os_user text, front_end text, "
              "product text, plugin_library text, plugin_version text, board_index integer, board text, "
              "chip_id text, file_path text, file_sha256 text, operation text, result integer, result_name text, "
              "status text, messages jsonb, duration_ms bigint, station_id bigint, received timestamp with time zone, "
              "state text, lot text, work_order text, operator text, board_serial text, simulated boolean, serial bigint");

    const ServerSchema again = Prepare(true);
    EXPECT_EQ(again.state, ServerSchemaState::Ready);
    EXPECT_EQ(again.instance, schema.instance) << "an existing schema is used as it is";
}

TEST_F(ServerSchemaTest, IsMadeOnceWhenStationsArriveTogether) {
    constexpr int kStations = 6;
    std::vector<ServerSchema> seen(kStations);
    std::vector<std::thread> stations;
    for (int i = 0; i < kStations; ++i)
        stations.emplace_back([&, i] {
            PgSession session;
            if (session.Connect(server->Url("line"), std::chrono::seconds(30)))
                seen[i] = KVPrepareServerSchema(session, true);
            else
                seen[i].error = session.Error();
        });
    for (std::thread& t : stations) t.join();
    for (const ServerSchema& s : seen) {
        EXPECT_EQ(s.state, ServerSchemaState::Ready) << s.error;
        EXPECT_EQ(s.instance, seen[0].instance);
    }
    EXPECT_EQ(server->Sql("SELECT count(*) FROM omniburn.schema", "line"), "1");
}

TEST_F(ServerSchemaTest, ANewerOneIsRefusedAndLeftAlone) {
    ASSERT_EQ(Prepare(true).state, ServerSchemaState::Ready);
    server->Sql("UPDATE omniburn.schema SET version = " + std::to_string(KV_SERVER_SCHEMA_VERSION + 1) +
                    "; ALTER TABLE omniburn.records ADD COLUMN line_number integer",
                "line");
    for (bool create : {true, false}) {
        const ServerSchema schema = Prepare(create);
        EXPECT_EQ(schema.state, ServerSchemaState::Newer);
        EXPECT_NE(schema.error.find("its records schema omniburn is version " +
                                    std::to_string(KV_SERVER_SCHEMA_VERSION + 1) + ", newer than version " +
                                    std::to_string(KV_SERVER_SCHEMA_VERSION)),
                  std::string::npos)
            << schema.error;
    }
    EXPECT_EQ(server->Sql("SELECT version FROM omniburn.schema", "line"), std::to_string(KV_SERVER_SCHEMA_VERSION + 1));
}

TEST_F(ServerSchemaTest, ReadersNeitherMakeItNorNeedTheRightTo) {
    server->Sql("CREATE ROLE auditor LOGIN; REVOKE CREATE ON SCHEMA public FROM PUBLIC", "line");
    const ServerSchema missing = Prepare(false, "auditor");
    EXPECT_EQ(missing.state, ServerSchemaState::Missing) << missing.error;
    EXPECT_EQ(server->Sql("SELECT count(*) FROM pg_namespace WHERE nspname = 'omniburn'", "line"), "0");

    const ServerSchema refused = Prepare(true, "auditor");
    EXPECT_EQ(refused.state, ServerSchemaState::Failed);
    EXPECT_NE(refused.error.find("permission denied for database line"), std::string::npos) << refused.error;
}

}  // namespace
