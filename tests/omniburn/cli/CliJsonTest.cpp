// --json on every command: one JSON object on standard output, parsed back
// here, with the common keys and what the command yields.
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/CaseName.h"

namespace {

using nlohmann::json;

class CliJson : public CliBench {
protected:
    // Runs with --json; the object, after checking it is the only output and has every common key.
    json Object(std::vector<std::string> args, int exitStatus) {
        args.insert(args.begin(), "--json");
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, exitStatus) << r.out << r.err;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
        const json object = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(object.is_object()) << r.out;
        if (!object.is_object()) return json::object();
        for (const char* key : {"command", "status", "result", "result_name", "exit_class", "exit_class_name",
                                "messages", "notes", "duration_ms", "record_id", "record_uid", "record_error"})
            EXPECT_TRUE(object.contains(key)) << key << " in " << r.out;
        EXPECT_EQ(object.value("exit_class", -1), exitStatus);
        // A command that failed never says success, whatever failed.
        if (exitStatus != 0 && exitStatus != 6) {
            EXPECT_NE(object.value("result", 0), 0) << r.out;
            EXPECT_NE(object.value("result_name", ""), "KV_MP_SUCCESS") << r.out;
        }
        return object;
    }
};

struct JsonCase {
    const char* what;
    std::vector<std::string> args;  // "@name": a file of the test's folder
    int exitStatus;
    std::function<void(const json&)> check;
};

void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.what; }

class CliJsonCommands : public CliJson, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(CliJsonCommands, PrintOneObject) {
    Image("image.qmf", "00000000");
    dir.Write("image.bin", std::string(32, '\x11'));
    std::vector<std::string> args;
    for (std::string a : GetParam().args) args.push_back(a.rfind("@", 0) == 0 ? dir.File(a.substr(1)) : a);
    const json object = Object(args, GetParam().exitStatus);
    GetParam().check(object);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliJsonCommands, ::testing::Values(
    JsonCase{"products", {"products"}, 0, [](const json& o) {
        EXPECT_EQ(o["command"], "products");
        EXPECT_EQ(o["products"], json::array({"Bench"}));
    }},
    JsonCase{"boards", {"boards"}, 0, [](const json& o) {
        ASSERT_EQ(o["boards"].size(), 2u);
        EXPECT_EQ(o["boards"][1]["index"], 1);
        EXPECT_NE(o["boards"][0]["description"].get<std::string>().find("Simulated Bench"), std::string::npos);
        EXPECT_EQ(o["boards"][0]["simulated"], true) << "the bench's boards are simulations";
        EXPECT_NE(o["boards"][1]["device"].get<std::string>().find("Board1.device"), std::string::npos);
        EXPECT_EQ(o["problems"], json::array());
    }},
    JsonCase{"detect", {"detect"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Detect ID successfully");
        EXPECT_EQ(o["product"], "Bench");
        EXPECT_EQ(o["chip_id"], "00000000");
        EXPECT_TRUE(o["record_id"].is_number_integer());
    }},
    JsonCase{"read-id", {"read-id", "-p", "Bench"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Read ID successfully");
        EXPECT_EQ(o["result"], 0);
        EXPECT_EQ(o["result_name"], "KV_MP_SUCCESS");
        EXPECT_EQ(o["exit_class_name"], "success");
        EXPECT_EQ(o["chip_id"], "00000000");
        EXPECT_EQ(o["record_uid"].get<std::string>().size(), 32u);
        EXPECT_TRUE(o["record_error"].is_null());
    }},
    JsonCase{"blank-check", {"blank-check", "-p", "Bench"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Blank check successfully");
        EXPECT_TRUE(o["chip_id"].is_null()) << "no ID is read";
    }},
    JsonCase{"erase", {"erase", "-p", "Bench"}, 0, [](const json& o) { EXPECT_EQ(o["status"], "Erase successfully"); }},
    JsonCase{"program", {"program", "-p", "Bench", "-f", "@image.qmf"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Program successfully");
        EXPECT_EQ(o["file_sha256"].get<std::string>().size(), 64u);
        EXPECT_EQ(o["file"].get<std::string>().back(), 'f');
        EXPECT_GE(o["duration_ms"].get<int64_t>(), 0);
    }},
    JsonCase{"program --dry-run", {"program", "-p", "Bench", "-f", "@image.qmf", "--dry-run"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Dry run successfully");
        EXPECT_EQ(o["dry_run"], true);
        ASSERT_EQ(o["plan"].size(), 1u) << "two unnamed blocks one after the other are one write";
        EXPECT_EQ(o["plan"][0], json({{"block", 0}, {"blocks", 2}, {"name", ""}, {"start", 0}, {"length", 32},
                                      {"regions", {"Code"}}}));
    }},
    JsonCase{"verify failing", {"verify", "-p", "Bench", "-f", "@image.qmf"}, 1, [](const json& o) {
        EXPECT_EQ(o["status"], "Verify failed (KV_MP_VERIFY_FAILED)");
        EXPECT_EQ(o["result"], -74);
        EXPECT_EQ(o["result_name"], "KV_MP_VERIFY_FAILED");
        EXPECT_EQ(o["exit_class_name"], "operation");
        EXPECT_TRUE(o["record_id"].is_number_integer()) << "a failure is recorded too";
    }},
    JsonCase{"read", {"read", "-p", "Bench"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Read successfully");
        ASSERT_EQ(o["regions"].size(), 2u);
        EXPECT_EQ(o["regions"][0]["name"], "Code");
        EXPECT_EQ(o["regions"][0]["length"], 32);
        EXPECT_EQ(o["regions"][0]["bytes"], std::string(64, '0')) << "a fresh chip";
        EXPECT_EQ(o["regions"][1]["start"], 0xF0);
    }},
    JsonCase{"dump", {"dump", "-p", "Bench", "-o", "@dump.bin"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Dump successfully");
        EXPECT_NE(o["output"].get<std::string>().find("dump.bin"), std::string::npos);
    }},
    JsonCase{"info", {"info", "-f", "@image.qmf"}, 0, [](const json& o) {
        EXPECT_EQ(o["format"], "qmf");
        EXPECT_EQ(o["chip_id"], "00000000");
        EXPECT_EQ(o["mask"], json::array({0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(o["blocks"], json::parse(R"([{"name":"","start":0,"length":16},{"name":"","start":16,"length":16}])"));
        EXPECT_EQ(o["modified"], false);
        EXPECT_TRUE(o["record_id"].is_null()) << "no chip operation";
    }},
    JsonCase{"info of a file that is not there", {"info", "-f", "@image.bin.x"}, 2, [](const json& o) {
        EXPECT_EQ(o["exit_class_name"], "usage") << "it does not exist";
    }},
    JsonCase{"convert", {"convert", "-f", "@image.bin", "-o", "@out.qmf"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Convert successfully");
    }},
    JsonCase{"scan", {"scan"}, 0, [](const json& o) { EXPECT_EQ(o["present"], json::array({0x50})); }},
    JsonCase{"reg-read", {"reg-read", "0x50", "0xF0", "2"}, 0, [](const json& o) {
        EXPECT_EQ(o["bytes"], json::array({0, 0}));
    }},
    JsonCase{"reg-write", {"reg-write", "0x50", "0x10", "1"}, 0, [](const json& o) {
        EXPECT_EQ(o["command"], "reg-write");
    }},
    JsonCase{"a failed transfer", {"reg-read", "0x51", "0"}, 4, [](const json& o) {
        EXPECT_EQ(o["result_name"], "KV_BB_ADDRESS_NACK");
        EXPECT_EQ(o["status"], "reading register 0x00 of slave 0x51 failed (KV_BB_ADDRESS_NACK)");
    }},
    JsonCase{"records", {"records"}, 0, [](const json& o) {
        EXPECT_TRUE(o["records"].is_array());
        EXPECT_NE(o["records_file"].get<std::string>().find("records.sqlite"), std::string::npos);
    }},
    JsonCase{"an unknown command", {"porgram"}, 2, [](const json& o) {
        EXPECT_EQ(o["command"], "");
        EXPECT_NE(o["status"].get<std::string>().find("porgram"), std::string::npos);
    }},
    JsonCase{"a product that is not there", {"erase", "-p", "Nope"}, 2, [](const json& o) {
        EXPECT_EQ(o["notes"], json::array({"unknown product 'Nope' (see 'omniburn-cli products')"}));
        EXPECT_EQ(o["result_name"], "KV_BB_BAD_PARAMETER");
    }}), CaseName());

TEST_F(CliJson, ACommandTheProductDoesNotOfferIsNoSuccess) {
    std::string noErase = kBenchProduct;
    noErase.replace(noErase.find("Capabilities=0x3F"), 17, "Capabilities=0x3D");
    Product("NoErase", noErase);
    EXPECT_EQ(Object({"erase", "-p", "NoErase"}, 2)["result_name"], "KV_BB_NOT_IMPLEMENTED");
}

TEST_F(CliJson, ReadGivesTheChipsBytesAndMessagesTheirLines) {
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", Image("image.qmf", "00000000")}).status, 0);
    const json read = Object({"read", "-p", "Bench"}, 0);
    std::string counting;
    for (int i = 0; i < 32; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", i);
        counting += hex;
    }
    EXPECT_EQ(read["regions"][0]["bytes"], counting);
    Product("Talks", std::string(kBenchProduct) + "ErrorMessage=cells stuck\\nat row 3\nErase=-76\n");
    const json erase = Object({"erase", "-p", "Talks"}, 1);
    EXPECT_EQ(erase["messages"], json::array({"cells stuck\nat row 3"}));
}

TEST_F(CliJson, AGangIsOneObjectWithEveryBoardsOwn) {
    dir.Write("Benchsim.ini", "[Main]\nBoardCount=2\nLog=bench.log\n"
                              "[Board0]\nChip=regmap256\nAddress=0x50\n[Board1]\nChip=regmap256\nAddress=0x50\n");
    const json gang = Object({"--board", "0,1", "read-id", "-p", "Bench"}, 0);
    EXPECT_EQ(gang["status"], "2 passed, 0 failed");
    EXPECT_EQ(gang["passed"], 2);
    EXPECT_EQ(gang["failed"], 0);
    ASSERT_EQ(gang["boards"].size(), 2u);
    std::set<int> boards;
    for (const json& board : gang["boards"]) {
        boards.insert(board["board"].get<int>());
        EXPECT_EQ(board["status"], "Read ID successfully");
        EXPECT_EQ(board["chip_id"], "00000000");
        EXPECT_TRUE(board["record_id"].is_number_integer());
    }
    EXPECT_EQ(boards, (std::set<int>{0, 1}));
}

}  // namespace
