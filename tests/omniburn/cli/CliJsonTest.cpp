// --json on every command: one JSON object on standard output, parsed back
// here, with the common keys and what the command yields.
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/FreePort.h"

namespace {

using nlohmann::json;

// Runs the command-line tool on a bench of simulated boards with --json and checks the one object
// it prints. Object starts the tool, compares the exit status, checks the common keys and hands
// the parsed object back. Two parameterized suites feed it from tables: a row gives a case name,
// the arguments and the expected exit status, then either a check of the payload or the expected
// result name. The failure suite first arranges its trouble, such as a damaged records file,
// before the tool starts. The tests at the end call Object directly, because each needs a product
// or a bench of its own.
class CliJson : public CliBench {
protected:
    // Runs with --json; the object, after checking it is the only output and has every common key.
    json Object(std::vector<std::string> args, int exitStatus) {
        // The option goes ahead of the command name. The arguments were taken by value, so the
        // caller's table row keeps its own list.
        args.insert(args.begin(), "--json");
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, exitStatus) << r.out << r.err;
        // The first newline must also be the last character, so a second line fails here. Empty
        // output slips through, since size() - 1 wraps round to npos, but the parse below then
        // yields no object.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
        // With exceptions turned off, text that is not JSON gives a discarded value, for which
        // is_object() is false, and the test reports the output instead of stopping on a throw.
        const json object = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(object.is_object()) << r.out;
        // EXPECT_TRUE does not leave the function. Without this return, value() below would throw
        // a type error on anything that is not an object.
        if (!object.is_object()) return json::object();
        for (const char* key : {"command", "status", "result", "result_name", "exit_class", "exit_class_name",
                                "messages", "notes", "duration_ms", "record_id", "record_uid", "record_error"})
            EXPECT_TRUE(object.contains(key)) << key << " in " << r.out;
        // The default of -1 matches no exit status used here, so a missing key fails too.
        EXPECT_EQ(object.value("exit_class", -1), exitStatus);
        // A command that failed never says success, whatever failed.
        if (exitStatus != 0 && exitStatus != 6) {
            // The default 0 makes a missing result fail. Exit status 6 is exempt because a chip
            // operation that passed may end with it when its record could not be written.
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
    // Receives the object after the common checks have run. It returns nothing, which the ASSERT
    // macros require, and such an assertion leaves only the check itself.
    std::function<void(const json&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// JsonCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.what; }

class CliJsonCommands : public CliJson, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(CliJsonCommands, PrintOneObject) {
    // Both input files are made for each case, whether it uses them or not. The .qmf carries the
    // chip ID the bench's chip reports, so the ID check of a Program passes.
    Image("image.qmf", "00000000");
    dir.Write("image.bin", std::string(32, '\x11'));
    std::vector<std::string> args;
    // rfind with position 0 is a prefix test: "@image.qmf" becomes the path of image.qmf in the
    // test's folder, while "-p" stays as it is. Output names such as "@dump.bin" go the same way,
    // so the file need not exist.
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
        // The lines below index entries 0 and 1, so a wrong count has to end the check here.
        ASSERT_EQ(o["boards"].size(), 2u);
        EXPECT_EQ(o["boards"][1]["index"], 1);
        EXPECT_NE(o["boards"][0]["description"].get<std::string>().find("Simulated Bench"), std::string::npos);
        EXPECT_EQ(o["boards"][0]["simulated"], true) << "the bench's boards are simulations";
        EXPECT_NE(o["boards"][1]["device"].get<std::string>().find("Board1.device"), std::string::npos);
        // Without trouble the key holds an empty array, not null. A board library that cannot do
        // its work is covered by the failure table.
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
        // Null says the record was stored. When the record has to wait, the failure suite expects
        // a string here.
        EXPECT_TRUE(o["record_error"].is_null());
    }},
    JsonCase{"blank-check", {"blank-check", "-p", "Bench"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Blank check successfully");
        EXPECT_TRUE(o["chip_id"].is_null()) << "no ID is read";
    }},
    JsonCase{"erase", {"erase", "-p", "Bench"}, 0, [](const json& o) { EXPECT_EQ(o["status"], "Erase successfully"); }},
    JsonCase{"program", {"program", "-p", "Bench", "-f", "@image.qmf"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Program successfully");
        // A SHA-256 digest is 32 bytes, printed as 64 hexadecimal digits.
        EXPECT_EQ(o["file_sha256"].get<std::string>().size(), 64u);
        // The folder differs from run to run, so only the last letter of "image.qmf" is compared.
        EXPECT_EQ(o["file"].get<std::string>().back(), 'f');
        EXPECT_GE(o["duration_ms"].get<int64_t>(), 0);
    }},
    JsonCase{"program --dry-run", {"program", "-p", "Bench", "-f", "@image.qmf", "--dry-run"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Dry run successfully");
        EXPECT_EQ(o["dry_run"], true);
        ASSERT_EQ(o["plan"].size(), 1u) << "two unnamed blocks one after the other are one write";
        // Comparing the whole object also catches an extra key. The file's blocks 0-15 and 16-31
        // touch and share the empty name, so the plan starts at block 0, covers 2 blocks and has
        // length 16 + 16 = 32.
        EXPECT_EQ(o["plan"][0], json({{"block", 0}, {"blocks", 2}, {"name", ""}, {"start", 0}, {"length", 32},
                                      {"regions", {"Code"}}}));
    }},
    JsonCase{"verify failing", {"verify", "-p", "Bench", "-f", "@image.qmf"}, 1, [](const json& o) {
        // Nothing was programmed before this, so the chip still reads zeros while the file counts
        // 00, 01, 02 and on. The second byte already differs.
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
        // Region contents are a string of two hexadecimal digits per byte, so 32 zero bytes are 64
        // zeros.
        EXPECT_EQ(o["regions"][0]["bytes"], std::string(64, '0')) << "a fresh chip";
        // JSON has no hexadecimal numbers; the output holds the plain number 240.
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
        // The file's blocks are listed as stored, 16 bytes each, whereas the dry run's plan joins
        // the same two into one write.
        EXPECT_EQ(o["blocks"], json::parse(R"([{"name":"","start":0,"length":16},{"name":"","start":16,"length":16}])"));
        EXPECT_EQ(o["modified"], false);
        EXPECT_TRUE(o["record_id"].is_null()) << "no chip operation";
    }},
    JsonCase{"info of a file that is not there", {"info", "-f", "@image.bin.x"}, 2, [](const json& o) {
        // A path that does not exist counts as wrong usage, exit status 2. A file that is there
        // but does not load ends with 3, as the failure table shows.
        EXPECT_EQ(o["exit_class_name"], "usage") << "it does not exist";
    }},
    JsonCase{"convert", {"convert", "-f", "@image.bin", "-o", "@out.qmf"}, 0, [](const json& o) {
        EXPECT_EQ(o["status"], "Convert successfully");
    }},
    JsonCase{"scan", {"scan"}, 0, [](const json& o) { EXPECT_EQ(o["present"], json::array({0x50})); }},
    JsonCase{"reg-read", {"reg-read", "0x50", "0xF0", "2"}, 0, [](const json& o) {
        // Register bytes are an array of numbers, unlike the hexadecimal string that read gives
        // for a region.
        EXPECT_EQ(o["bytes"], json::array({0, 0}));
    }},
    JsonCase{"reg-write", {"reg-write", "0x50", "0x10", "1"}, 0, [](const json& o) {
        EXPECT_EQ(o["command"], "reg-write");
    }},
    JsonCase{"a failed transfer", {"reg-read", "0x51", "0"}, 4, [](const json& o) {
        // The bench has a chip at 0x50 only, as the scan case shows, so nothing acknowledges 0x51.
        EXPECT_EQ(o["result_name"], "KV_BB_ADDRESS_NACK");
        EXPECT_EQ(o["status"], "reading register 0x00 of slave 0x51 failed (KV_BB_ADDRESS_NACK)");
    }},
    JsonCase{"records", {"records"}, 0, [](const json& o) {
        EXPECT_TRUE(o["records"].is_array());
        EXPECT_NE(o["records_file"].get<std::string>().find("records.sqlite"), std::string::npos);
    }},
    JsonCase{"an unknown command", {"porgram"}, 2, [](const json& o) {
        // The misspelt word is no command, so the field stays empty and the word appears in the
        // status text instead.
        EXPECT_EQ(o["command"], "");
        EXPECT_NE(o["status"].get<std::string>().find("porgram"), std::string::npos);
    }},
    JsonCase{"a product that is not there", {"erase", "-p", "Nope"}, 2, [](const json& o) {
        EXPECT_EQ(o["notes"], json::array({"unknown product 'Nope' (see 'omniburn-cli products')"}));
        EXPECT_EQ(o["result_name"], "KV_BB_BAD_PARAMETER");
    }}), CaseName());

// Every failure kind of every command: the exit class, and a result that
// names the failure. The one success result of a failing class: a chip
// operation (or every one of a gang's) that passed, whose record waits.
enum class Before { Nothing, DamagedRecords, TwoChips, DamagedRecordsTwoChips, FailingTransfer, NoAdbServer };

struct FailureCase {
    const char* what;
    Before before;
    std::vector<std::string> args;  // "@name": a file of the test's folder
    int exitStatus;
    const char* resultName;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class CliJsonFailures : public CliJson, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Has to run before the tool starts and after the test's other files are written, because it
    // may replace the bench's configuration or the records file.
    void Prepare(Before before) {
        // Both chips can use address 0x50 because each sits on its own board. In the usual bench
        // board 1 has no chip that answers, so a gang can pass only with this configuration.
        const std::string twoChips = "[Main]\nBoardCount=2\nLog=bench.log\n[Board0]\nChip=regmap256\nAddress=0x50\n"
                                     "[Board1]\nChip=regmap256\nAddress=0x50\n";
        switch (before) {
        case Before::Nothing: break;
        case Before::DamagedRecords: Damage(); break;
        case Before::TwoChips: dir.Write("Benchsim.ini", twoChips); break;
        case Before::DamagedRecordsTwoChips:
            Damage();
            dir.Write("Benchsim.ini", twoChips);
            break;
        // The case using this expects the ID check to go through and a later transfer to time out,
        // so the failure falls in the middle of the Program.
        case Before::FailingTransfer: dir.Write("Benchsim.ini", Bench("FailTransfer=2\n")); break;
        case Before::NoAdbServer:
            // Replaces the list of board libraries with a single one that talks to an ADB server,
            // so the simulated boards are not offered.
            environment["HUBLANE_CONFIG"] = dir.Write(
                "Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libDroidpipe.so\nLog=hublane.log\n");
            // The port was free when it was picked, so a connection to it finds no server
            // listening.
            environment["ADB_SERVER_SOCKET"] = "tcp:127.0.0.1:" + std::to_string(FreeLoopbackPort());
            break;
        }
    }
    // The text lacks the header of an SQLite database, so the file exists but cannot be used as
    // one. Chip operations still run; only their records have to wait.
    void Damage() { dir.Write("workspace/records.sqlite", "this is no database, nor ever was one"); }
};

TEST_P(CliJsonFailures, NeverSaySuccess) {
    const FailureCase& c = GetParam();
    Product("Broken", "");
    // The library named here does not exist, so the product can be selected but its plug-in fails
    // to load.
    dir.Write("workspace/ProductList/Broken.ini", "[ProgramAlgorithm]\nLibrary=libNotThere.so\n");
    Image("image.qmf", "00000000");
    // The bench's chip reports 00000000, so programming this file has to stop at the ID check.
    Image("other.qmf", "4631A1PM");
    std::string broken = TempDir::Read(dir.File("image.qmf"));
    // Exclusive or with 1 changes the last byte whatever its value, and the length stays the same.
    // The loader has to notice the damage from the contents alone.
    broken.back() ^= 0x01;
    dir.Write("broken.qmf", broken);
    Prepare(c.before);
    std::vector<std::string> args;
    for (std::string a : c.args) args.push_back(a.rfind("@", 0) == 0 ? dir.File(a.substr(1)) : a);
    const json o = Object(args, c.exitStatus);
    EXPECT_EQ(o.value("result_name", ""), c.resultName) << o.dump();
    const bool passed = std::string(c.resultName) == "KV_MP_SUCCESS";
    // Result 0 and the name KV_MP_SUCCESS must come together or not at all. The default -1 keeps a
    // missing result from counting as success.
    EXPECT_EQ(o.value("result", -1) == 0, passed) << o.dump();
    if (passed) {
        ASSERT_EQ(c.exitStatus, 6) << "a success result only where the chips passed and a record waits";
        // A gang reports how many of its boards have a waiting record, and here that must be all
        // of them. A single board gives the reason as text in record_error.
        if (o.contains("boards"))
            EXPECT_EQ(o["not_recorded"], o["boards"].size()) << o.dump();
        else
            EXPECT_TRUE(o["record_error"].is_string()) << o.dump();
    }
}

// Where several things go wrong, the chip's failure outranks the waiting record: read-id on board
// 1 with a damaged records file ends with 5, not 6. The same missing acknowledge is 4 from
// reg-write, a bare transfer, but 5 from read-id, a chip operation.
INSTANTIATE_TEST_SUITE_P(Cases, CliJsonFailures, ::testing::Values(
    FailureCase{"a missing option", Before::Nothing, {"read-id"}, 2, "KV_BB_BAD_PARAMETER"},
    FailureCase{"a log that cannot be opened", Before::Nothing, {"--log", "@none/log.txt", "read-id", "-p", "Bench"}, 2,
                "KV_BB_BAD_PARAMETER"},
    FailureCase{"a board path no board has", Before::Nothing, {"--board", "nowhere", "read-id", "-p", "Bench"}, 2,
                "KV_BB_BAD_PARAMETER"},
    FailureCase{"a plug-in that does not load, the board open", Before::Nothing, {"read-id", "-p", "Broken"}, 2,
                "KV_BB_BAD_PARAMETER"},
    FailureCase{"a gang's dump", Before::TwoChips, {"--board", "0,1", "dump", "-p", "Bench", "-o", "@d.bin"}, 2,
                "KV_BB_BAD_PARAMETER"},
    FailureCase{"no board", Before::Nothing, {"--board", "5", "program", "-p", "Bench", "-f", "@image.qmf"}, 4,
                "KV_BB_DEVICE_OPEN_FAILED"},
    FailureCase{"detect without a board", Before::Nothing, {"--board", "5", "detect"}, 4, "KV_BB_DEVICE_OPEN_FAILED"},
    FailureCase{"detect finding no chip", Before::Nothing, {"--board", "1", "detect"}, 5, "KV_MP_DETECT_ID_FAILED"},
    FailureCase{"a file that does not load", Before::Nothing, {"program", "-p", "Bench", "-f", "@broken.qmf"}, 3,
                "KV_PF_INVALID_FILE"},
    FailureCase{"info of a file that does not load", Before::Nothing, {"info", "-f", "@broken.qmf"}, 3,
                "KV_PF_INVALID_FILE"},
    FailureCase{"a conversion that cannot be saved", Before::Nothing, {"convert", "-f", "@image.qmf", "-o", "@none/x.bin"},
                3, "KV_PF_SAVE_FAILED"},
    FailureCase{"another chip than the file's", Before::Nothing, {"program", "-p", "Bench", "-f", "@other.qmf"}, 5,
                "KV_MP_ID_MISMATCH"},
    FailureCase{"a bus timeout after the ID check", Before::FailingTransfer,
                {"program", "-p", "Bench", "-f", "@image.qmf"}, 4, "KV_BB_TIMEOUT"},
    FailureCase{"a register out of range", Before::Nothing, {"reg-read", "0x50", "0x100"}, 2, "KV_BB_BAD_PARAMETER"},
    FailureCase{"a register read without a board", Before::Nothing, {"--board", "5", "reg-read", "0x50", "0"}, 4,
                "KV_BB_DEVICE_OPEN_FAILED"},
    FailureCase{"a scan without a board", Before::Nothing, {"--board", "5", "scan"}, 4, "KV_BB_DEVICE_OPEN_FAILED"},
    FailureCase{"a register write nobody takes", Before::Nothing, {"reg-write", "0x51", "0", "1"}, 4,
                "KV_BB_ADDRESS_NACK"},
    FailureCase{"a board list with problems", Before::NoAdbServer, {"boards"}, 4, "KV_BB_DEVICE_OPEN_FAILED"},
    FailureCase{"records since no time", Before::Nothing, {"records", "--since", "yesterday-ish"}, 2,
                "KV_BB_BAD_PARAMETER"},
    FailureCase{"records sync without a server", Before::Nothing, {"records", "sync"}, 2, "KV_BB_BAD_PARAMETER"},
    FailureCase{"records of a damaged file", Before::DamagedRecords, {"records"}, 6, "KV_MP_UNKNOWN_ERROR"},
    FailureCase{"records --summary of a damaged file", Before::DamagedRecords, {"records", "--summary"}, 6,
                "KV_MP_UNKNOWN_ERROR"},
    FailureCase{"records serials of a damaged file", Before::DamagedRecords, {"records", "serials"}, 6,
                "KV_MP_UNKNOWN_ERROR"},
    FailureCase{"a chip that passed, its record waiting", Before::DamagedRecords, {"read-id", "-p", "Bench"}, 6,
                "KV_MP_SUCCESS"},
    FailureCase{"a chip that failed, its record waiting", Before::DamagedRecords,
                {"--board", "1", "read-id", "-p", "Bench"}, 5, "KV_BB_ADDRESS_NACK"},
    FailureCase{"a gang with a board that failed", Before::Nothing, {"--board", "0,1", "read-id", "-p", "Bench"}, 5,
                "KV_BB_ADDRESS_NACK"},
    FailureCase{"a gang whose failed board a waiting record must not hide", Before::DamagedRecords,
                {"--board", "0,1", "read-id", "-p", "Bench"}, 5, "KV_BB_ADDRESS_NACK"},
    FailureCase{"a gang whose chips all passed, their records waiting", Before::DamagedRecordsTwoChips,
                {"--board", "0,1", "read-id", "-p", "Bench"}, 6, "KV_MP_SUCCESS"}), CaseName());

TEST_F(CliJson, ACommandTheProductDoesNotOfferIsNoSuccess) {
    std::string noErase = kBenchProduct;
    // The search text is 17 characters long. 0x3F has its six low bits set and 0x3D lacks the bit
    // of value 2, so one capability goes and the others stay. Should the text ever leave the
    // product, find gives npos and replace throws.
    noErase.replace(noErase.find("Capabilities=0x3F"), 17, "Capabilities=0x3D");
    Product("NoErase", noErase);
    EXPECT_EQ(Object({"erase", "-p", "NoErase"}, 2)["result_name"], "KV_BB_NOT_IMPLEMENTED");
}

TEST_F(CliJson, ReadGivesTheChipsBytesAndMessagesTheirLines) {
    // Program and read are separate processes, so this also relies on the simulated chip keeping
    // its contents between runs. If the Program failed, the comparison below would mean nothing.
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", Image("image.qmf", "00000000")}).status, 0);
    const json read = Object({"read", "-p", "Bench"}, 0);
    std::string counting;
    for (int i = 0; i < 32; ++i) {
        // Two digits and the terminating zero. The loop builds "000102" up to "1f", in lower case
        // as the tool prints it.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", i);
        counting += hex;
    }
    EXPECT_EQ(read["regions"][0]["bytes"], counting);
    // The doubled backslash puts a backslash and an n into the product's file, and the tool turns
    // them into a line break. JSON escapes that break again, so Object's check for a single line
    // still holds.
    Product("Talks", std::string(kBenchProduct) + "ErrorMessage=cells stuck\\nat row 3\nErase=-76\n");
    const json erase = Object({"erase", "-p", "Talks"}, 1);
    // A message of two lines stays one entry of the array.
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
    // A set, so the order in which the boards are listed does not matter. With the size of 2
    // checked above, equality with {0, 1} also rules out a board listed twice.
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
