#pragma once
// A private server with an empty database "line", station records files in
// a temporary folder, and both sides read for comparison: the files through
// SQLite, the server through psql.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omniburn/records/RecordsStore.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

// A record as station `station` might write it, its fields told apart by `n`.
inline ProductionRecord StationRecord(const std::string& station, int n) {
    ProductionRecord r;
    r.time = "2025-03-04T12:" + std::string(n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + ":00." +
             std::to_string(100 + n % 900) + "Z";
    r.station = station;
    r.osUser = "operator";
    r.frontEnd = n % 2 ? "window" : "cli";
    r.product = "AC912x OTP";
    r.pluginLibrary = "/ws/libFusemill.so";
    r.pluginVersion = "1.0.0.0";
    r.boardIndex = n % 4;
    r.board = "Simulated Bench | /dev/b" + std::to_string(n % 4) + " | Benchsim";
    r.chipId = "AC91" + std::to_string(n % 100);
    r.filePath = "/images/AC912x.qmf";
    r.fileSha256 = std::string(64, "0123456789abcdef"[n % 16]);
    r.operation = "Program";
    r.result = n % 5 ? 0 : -74;
    r.resultName = n % 5 ? "KV_MP_SUCCESS" : "KV_MP_VERIFY_FAILED";
    r.status = r.result ? "Program failed (KV_MP_VERIFY_FAILED)" : "Program successfully";
    r.messages = {"File CRC 0x" + std::to_string(n), "Write Block 0 successfully"};
    r.durationMs = 7000 + n;
    return r;
}

// The columns both sides are compared on, as text: the server's through
// to_char and casts, the file's as SQLite gives them.
inline const char* kCompared =
    "uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board, chip_id, "
    "file_path, file_sha256, operation, result, result_name, status, messages, duration_ms, station_id";

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }

    void StartServer(PostgresServer::Options options) {
        server = std::make_unique<PostgresServer>(options);
        server->CreateDatabase("line");
    }

    // A records file of `count` records of `station` (created when missing).
    std::string StationFile(const std::string& station, int count, int first = 0) {
        const std::string path = dir.File(station + ".sqlite");
        RecordsStore store;
        EXPECT_TRUE(store.Open(path)) << store.Error();
        for (int i = first; i < first + count; ++i) {
            ProductionRecord r = StationRecord(station, i);
            EXPECT_TRUE(store.Insert(r)) << store.Error();
        }
        return path;
    }

    // uid -> the record's columns, as the server holds them.
    std::map<std::string, std::vector<std::string>> ServerRecords() const {
        std::map<std::string, std::vector<std::string>> records;
        for (auto& row : server->Rows(
                 "SELECT uid, to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), station, os_user,"
                 " front_end, product, plugin_library, plugin_version, board_index, board, chip_id, file_path,"
                 " file_sha256, operation, result, result_name, status, messages::text, duration_ms, station_id"
                 " FROM omniburn.records",
                 "line"))
            records[row[0]] = Normalized(row);
        return records;
    }
    // uid -> the record's columns, as a station's file holds them.
    static std::map<std::string, std::vector<std::string>> FileRecords(const std::string& path) {
        std::map<std::string, std::vector<std::string>> records;
        RecordsDatabase db(path);
        for (const auto& row : db.Rows("SELECT *, id AS station_id FROM records")) {
            std::vector<std::string> values;
            for (const std::string& column : Columns()) values.push_back(row.at(column));
            records[row.at("uid")] = Normalized(values);
        }
        return records;
    }
    std::string ServerCount() const { return server->Sql("SELECT count(*) FROM omniburn.records", "line"); }

    static std::vector<std::string> Columns() {
        std::vector<std::string> columns;
        std::string all = kCompared;
        for (size_t from = 0, at; from < all.size(); from = at + 2) {
            at = all.find(", ", from);
            if (at == std::string::npos) at = all.size();
            columns.push_back(all.substr(from, at - from));
        }
        return columns;
    }

    TempDir dir;
    std::unique_ptr<PostgresServer> server;

private:
    // The messages as a list, whichever way the JSON array was spaced.
    static std::vector<std::string> Normalized(std::vector<std::string> values) {
        std::string& messages = values[17];
        messages = nlohmann::json::parse(messages, nullptr, false).dump();
        return values;
    }
};
