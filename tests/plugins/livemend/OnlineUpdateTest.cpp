// Livemend's Read ID with its switch into update mode, and Program, Verify
// and Read through the customized commands, as the simulated bench's bus
// trace shows them.
#include <time.h>

#include <chrono>
#include <numeric>

#include "plugins/frame/Format.h"
#include "tests/plugins/livemend/LivemendBench.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Matched as a prefix: it spells out ten of the 20 bytes read, so the tests leave the rest of the
// line unchecked.
const char* const kIdAnswer = "I2CR bus=0 slave=0x22 alen=1 reg=0x0 len=20 => 0 data=46310a01504d34363331";

// Follows the complete switch: the supply goes off and on through pin 33, the chip is caught at
// its ordinary address 0x11, a write and command 9 move it to 0x22, and the ID is read there.
TEST_F(LivemendBench, ReadIdSwitchesAChipInItsOrdinaryMode) {
    Open("Chip=4631-online\n");
    std::string id;
    EXPECT_EQ(ReadID(&id), 0) << (*m_plugin)->GetErrorMessage();
    EXPECT_EQ(id, "4631A1PM4631");
    const std::vector<std::string> trace = NewTrace();
    ASSERT_THAT(trace, ::testing::Contains(StartsWith("I2CSCAN bus=0 => 0 present=0x11")));
    std::vector<std::string> withoutScans;
    // How many scans are made depends on timing, so they are filtered out before the exact
    // sequence is compared.
    for (const std::string& line : trace)
        if (line.rfind("I2CSCAN", 0) != 0 && line.rfind("CONNECT", 0) != 0) withoutScans.push_back(line);
    // The order is the point: the write must reach the chip at 0x11 after power returns, and the
    // ID read at 0x22 works only once command 9 has passed that address.
    EXPECT_THAT(withoutScans,
                ElementsAre("GPIODIR pin=33 dir=1 => 0", "GPIOSET pin=33 level=0 => 0", "GPIOSET pin=33 level=1 => 0",
                            "I2CW bus=0 slave=0x11 alen=1 reg=0xf7 len=4 data=4c495645 => 0",
                            "CMD code=9 len=1 data=22 => 0", StartsWith(kIdAnswer)));
    // Stored in decimal, 34 being 0x22. A later Read ID that finds the chip already switched uses
    // this key for the address.
    EXPECT_EQ(Setting(L"TempAddress"), "34");
    ASSERT_FALSE(m_manager->progress.empty());
    EXPECT_EQ(m_manager->progress.back(), 1.0);
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "");
}

TEST_F(LivemendBench, TheSwitchSleepsThroughItsSecondWithoutSupply) {
    Open("Chip=4631-online\n", kProduct, "TraceTime=1\n");
    timespec before{}, after{};
    // This clock counts processor time of the calling thread, which hardly moves while it sleeps,
    // so it separates a sleeping wait from a spinning one.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    ASSERT_EQ(ReadID(), 0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const double cpu = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(cpu, 0.25) << "a wait that spins takes the whole second";
    // The value -1 marks an edge that was not found. A missing "off" stops at the assertion, and a
    // missing "on" makes the difference negative, which fails the lower bound.
    double off = -1, on = -1;
    for (const std::string& line : NewTrace()) {
        if (line.rfind("GPIOSET pin=33 level=0 => 0", 0) == 0) off = TraceStampOf(line).at;
        if (line.rfind("GPIOSET pin=33 level=1 => 0", 0) == 0) on = TraceStampOf(line).at;
    }
    ASSERT_GE(off, 0);
    EXPECT_GE(on - off, 1.0);
    EXPECT_LT(on - off, 2.0);
}

TEST_F(LivemendBench, ABusScanTheBoardFailsEndsReadIdWithItsCode) {
    // The first scan is made to fail. The board's code -12 comes back as KV_BB_TIMEOUT, while the
    // message keeps the raw number.
    Open("Chip=4631-online\nFailOn=I2CSCAN\nFailTransfer=1\n");
    EXPECT_EQ(ReadID(), KV_BB_TIMEOUT);
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "The I2C bus scan failed (board code -12)");
    EXPECT_EQ(Count(NewTrace(), "GPIO"), 0u) << "no power cycle for a board that cannot scan";
}

TEST_F(LivemendBench, AChipAlreadyInUpdateModeIsNotSwitchedAgain) {
    Open("Chip=4631-online\n");
    ASSERT_EQ(ReadID(), 0);
    // Discards the lines of the first Read ID, so the comparison below sees the second one alone.
    NewTrace();
    std::string id;
    EXPECT_EQ(ReadID(&id), 0);
    EXPECT_EQ(id, "4631A1PM4631");
    // A single scan finds 0x22, and the ID read follows directly, with no power cycle and no write
    // to 0x11.
    EXPECT_THAT(NewTrace(), ElementsAre("I2CSCAN bus=0 => 0 present=0x22", StartsWith(kIdAnswer)));
}

TEST_F(LivemendBench, AChipInUpdateModeIsReadAtTempAddress) {
    // Switched by an earlier run whose product file recorded no TempAddress:
    // the ID is read at 0x1A, where nothing answers.
    Open("Chip=4631-online\n");
    ASSERT_EQ(ReadID(), 0);
    CPrivateProfile profile;
    profile.SetFileName(KVToWide(m_ini).c_str(), 0);
    // A null value removes the key, which puts the file into the state described above while the
    // chip stays at 0x22.
    profile.WriteString(L"AddressConfig", L"TempAddress", nullptr);
    NewTrace();
    EXPECT_EQ(ReadID(), KV_BB_ADDRESS_NACK);
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "I2C read of 20 bytes from slave 0x1A register 0x0 failed (board code -7)");
    EXPECT_THAT(NewTrace(), ElementsAre("I2CSCAN bus=0 => 0 present=0x22",
                                        StartsWith("I2CR bus=0 slave=0x1a alen=1 reg=0x0 len=20 => -7")));
}

struct SAddressCase {
    const char* what;
    const char* slaveAddress;
};
void PrintTo(const SAddressCase& c, std::ostream* os) { *os << c.what; }

class LivemendSlaveAddress : public LivemendBench, public ::testing::WithParamInterface<SAddressCase> {};

TEST_P(LivemendSlaveAddress, DecimalAndHexadecimalSelectTheSameAddress) {
    // OnlineAddress is written in decimal here as well; 17 and 0x11 must both lead to the same bus
    // write.
    Open("Chip=4631-online\n", "[Config]\nDetectID=4631A1PM4631\n[AddressConfig]\nSlaveAddress1=" +
                                   std::string(GetParam().slaveAddress) + "\nOnlineAddress=34\n");
    EXPECT_EQ(ReadID(), 0);
    EXPECT_THAT(NewTrace(), ::testing::Contains("I2CW bus=0 slave=0x11 alen=1 reg=0xf7 len=4 data=4c495645 => 0"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LivemendSlaveAddress,
                         ::testing::Values(SAddressCase{"decimal", "17"}, SAddressCase{"hexadecimal", "0x11"}),
                         CaseName());

// The texts are std::string, unlike in the other case types, because FullBus() assembles its own
// at run time.
struct SMissingChipCase {
    const char* what;
    std::string board;
    std::string message;
};
void PrintTo(const SMissingChipCase& c, std::ostream* os) { *os << c.what; }

class LivemendMissingChip : public LivemendBench, public ::testing::WithParamInterface<SMissingChipCase> {};

TEST_P(LivemendMissingChip, FailsAfterTheScanWindowNamingTheOtherAddresses) {
    // The product names 0x12, but the simulated chip answers at 0x11, so the scans see devices
    // without finding the expected one.
    Open(GetParam().board, "[AddressConfig]\nSlaveAddress1=0x12\nOnlineAddress=0x22\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadID(), KV_MP_DETECT_ID_FAILED);
    const auto took = std::chrono::steady_clock::now() - started;
    // Supply off for 1 s, then 5 s of scans.
    EXPECT_GE(took, std::chrono::milliseconds(6000));
    // The upper bound leaves 1.5 s for overhead and still catches a second round of power cycle
    // and scans.
    EXPECT_LT(took, std::chrono::milliseconds(7500));
    EXPECT_EQ((*m_plugin)->GetErrorMessage(), GetParam().message);
    const std::vector<std::string> trace = NewTrace();
    // With no device at the named address, nothing is written to the others that did answer.
    EXPECT_EQ(Count(trace, "I2CW"), 0u);
    EXPECT_EQ(Count(trace, "CMD"), 0u);
    EXPECT_GE(m_manager->progress.back(), 1.0);
}

// Devices at every address but the two the product names: more than the
// host's 255 characters can list, so the message keeps the first 47 and
// ends with "...".
SMissingChipCase FullBus() {
    SMissingChipCase c{"a full bus", "Chip=\nBystanders=", "Scanned Address:"};
    int listed = 0;
    for (unsigned a = 1; a < 128; ++a) {
        // These are the addresses the product looks for; a device at either would end the search
        // and spoil the case.
        if (a == 0x12 || a == 0x22) continue;
        // The list still ends in '=' before its first entry, which is how the leading comma is
        // avoided.
        c.board += (c.board.back() == '=' ? "" : ",") + KVFormat("0x%02X", a);
        // The heading takes 16 characters and an entry 5, so 47 entries and "..." make 16 + 235 +
        // 3 = 254. A 48th entry would bring it to 259, beyond the 255 that fit.
        if (listed++ < 47) c.message += KVFormat("0x%02X ", a);
    }
    c.board += "\n";
    c.message += "...";
    return c;
}

// In the first case 0x10 is the bystander and 0x11 the chip itself, still in its ordinary mode. On
// an empty bus there is nothing to list, so the message is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LivemendMissingChip,
    ::testing::Values(SMissingChipCase{"other devices", "Chip=4631-online\nBystanders=0x10\n", "Scanned Address:0x10 0x11 "},
                      SMissingChipCase{"empty bus", "Chip=\n", ""}, FullBus()),
    CaseName());

std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> data(length);
    // The sum wraps at 256. Seed 3 gives 03, 0a, 11 and seed 1 gives 01, 08, 0f, the bytes the
    // trace checks look for.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
    return data;
}

TEST_F(LivemendBench, ProgramSendsAtMost256BytesPerCommand) {
    Open("Chip=4631-online\n");
    ASSERT_EQ(ReadID(), 0);
    NewTrace();
    m_manager->progress.clear();
    const std::vector<uint8_t> data = Pattern(600, 3);
    EXPECT_EQ(m_program->ProgramBlock(0x100, 600, data.data()), 0);
    const std::vector<std::string> trace = NewTrace();
    ASSERT_EQ(trace.size(), 5u);
    // The address is sent once, in words of four bytes: 0x100 / 4 = 0x40.
    EXPECT_EQ(trace[0], "CMD code=4 len=2 data=0040 => 0");
    // The write commands carry two leading bytes and then data, with no address of their own, so
    // their order decides where the bytes land. 600 bytes split into 256, 256 and 88, giving
    // lengths 258, 258 and 90.
    EXPECT_THAT(trace[1], StartsWith("CMD code=5 len=258 data=0008030a11"));
    EXPECT_THAT(trace[2], StartsWith("CMD code=5 len=258 data=0008"));
    EXPECT_THAT(trace[3], StartsWith("CMD code=5 len=90 data=0008"));
    EXPECT_EQ(trace[4], "CMD code=7 len=1 data=00 => 0");
    // Progress is reported after each chunk as a fraction of the bytes sent, so the last value is
    // exactly 1.
    EXPECT_THAT(m_manager->progress, ElementsAre(256.0 / 600, 512.0 / 600, 1.0));
}

struct SRefusedCommandCase {
    const char* what;
    const char* failing;  // FailTransfer= of the commands
    const char* message;
};
void PrintTo(const SRefusedCommandCase& c, std::ostream* os) { *os << c.what; }

class LivemendRefusedCommand : public LivemendBench, public ::testing::WithParamInterface<SRefusedCommandCase> {};

// A failure has to stop the pass where it happens and keep its own code and message; no closing
// command 7 follows it.
TEST_P(LivemendRefusedCommand, EndsProgramAndReadWithTheBoardsCode) {
    Open(std::string("Chip=4631-online\nFailOn=CMD\nFailCode=-17\nFailTransfer=") + GetParam().failing + "\n");
    ASSERT_EQ(ReadID(), 0);  // command 9 is the first
    NewTrace();
    const std::vector<uint8_t> data = Pattern(600, 3);
    EXPECT_EQ(m_program->ProgramBlock(0, 600, data.data()), KV_BB_COMMAND_FAILED);
    EXPECT_EQ((*m_plugin)->GetErrorMessage(), std::string(GetParam().message) + " failed (board code -17)");
    const std::vector<std::string> trace = NewTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_THAT(trace.back(), ::testing::EndsWith("=> -17")) << "nothing after the refused command";
    std::vector<uint8_t> back(600);
    EXPECT_EQ(m_read->Read(0, 600, back.data()), KV_BB_COMMAND_FAILED) << "every later command fails too";
}

// Counting from command 9 as the first, number 2 sets the address, 3 to 5 write the three chunks
// of 600 bytes and 6 ends the pass. The dash after a number makes the later commands fail too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LivemendRefusedCommand,
    ::testing::Values(SRefusedCommandCase{"the start address", "2-", "Command 4 (set the word address 0x0000)"},
                      SRefusedCommandCase{"the second chunk", "4-", "Command 5 (write 256 bytes)"},
                      SRefusedCommandCase{"the end of the pass", "6-", "Command 7 (end of the pass)"}),
    CaseName());

TEST_F(LivemendBench, ReadFailsWithTheCodeOfARefusedRead) {
    // Without a dash just the third command fails: command 9 is the first, the read at word 0 the
    // second, and the read at byte 0x100, word 0x0040, the third.
    Open("Chip=4631-online\nFailOn=CMD\nFailCode=-12\nFailTransfer=3\n");
    ASSERT_EQ(ReadID(), 0);
    std::vector<uint8_t> back(600);
    EXPECT_EQ(m_read->Read(0, 600, back.data()), KV_BB_TIMEOUT);
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "Command 6 (read 256 bytes at word 0x0040) failed (board code -12)");
}

TEST_F(LivemendBench, VerifyFindsOneChangedByte) {
    Open("Chip=4631-online\n");
    ASSERT_EQ(ReadID(), 0);
    std::vector<uint8_t> data = Pattern(1000, 9);
    ASSERT_EQ(m_program->ProgramBlock(0x2000, 1000, data.data()), 0);
    EXPECT_EQ(m_program->VerifyBlock(0x2000, 1000, data.data()), 0);
    // One flipped bit at index 777 lies past the first three 256-byte chunks (768 bytes), so a
    // comparison that stopped early would miss it.
    data[777] ^= 0x10;
    EXPECT_EQ(m_program->VerifyBlock(0x2000, 1000, data.data()), KV_MP_VERIFY_FAILED);
}

TEST_F(LivemendBench, ReadReturnsTheFirmwareWordAddressed) {
    Open("Chip=4631-online\n");
    ASSERT_EQ(ReadID(), 0);
    const std::vector<uint8_t> data = Pattern(16384, 1);
    ASSERT_EQ(m_program->ProgramBlock(0, 16384, data.data()), 0);
    NewTrace();
    m_manager->progress.clear();
    std::vector<uint8_t> back(16384);
    ASSERT_EQ(m_read->Read(0, 16384, back.data()), 0);
    EXPECT_EQ(back, data);
    const std::vector<std::string> trace = NewTrace();
    // 16384 / 256 makes 64 reads, and one command 7 closes the pass.
    ASSERT_EQ(trace.size(), 65u);
    // The request holds a word address and a byte count, two bytes each with the high byte first:
    // 0000 and 0100, which is 256. The address grows by 0x40 words per read and reaches 63 * 0x40
    // = 0xfc0.
    EXPECT_THAT(trace[0], StartsWith("CMD code=6 len=4 data=00000100 => 0 data=01080f"));
    EXPECT_THAT(trace[1], StartsWith("CMD code=6 len=4 data=00400100 => 0"));
    EXPECT_THAT(trace[63], StartsWith("CMD code=6 len=4 data=0fc00100 => 0"));
    EXPECT_EQ(trace[64], "CMD code=7 len=1 data=00 => 0");
    EXPECT_EQ(m_manager->progress.size(), 64u);
    EXPECT_EQ(m_manager->progress.back(), 1.0);
    // A short read at the end of the region.
    uint8_t tail[3];
    // The start must lie on a word but the length need not: 0x3FFC / 4 is word 0x0fff, read for 3
    // bytes. The region's last byte stays unread, hence end() - 1 below.
    ASSERT_EQ(m_read->Read(0x3FFC, 3, tail), 0);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 3), std::vector<uint8_t>(data.end() - 4, data.end() - 1));
    EXPECT_THAT(NewTrace(), ElementsAre(StartsWith("CMD code=6 len=4 data=0fff0003 => 0"), "CMD code=7 len=1 data=00 => 0"));
}

struct SRangeCase {
    const char* what;
    uint32_t start;
    uint32_t length;
};
void PrintTo(const SRangeCase& c, std::ostream* os) { *os << c.what; }

class LivemendRange : public LivemendBench, public ::testing::WithParamInterface<SRangeCase> {};

// Read ID is deliberately not run here: the range check comes before any traffic, so the chip's
// mode plays no part. All three operations must refuse the same ranges.
TEST_P(LivemendRange, ARangeTheChipCannotAddressIsRefusedBeforeAnyCommand) {
    Open("Chip=4631-online\n");
    const SRangeCase& c = GetParam();
    std::vector<uint8_t> data(c.length, 0x5A);
    NewTrace();
    EXPECT_EQ(m_program->ProgramBlock(c.start, c.length, data.data()), KV_BB_BAD_PARAMETER);
    EXPECT_STRNE((*m_plugin)->GetErrorMessage(), "");
    EXPECT_EQ(m_program->VerifyBlock(c.start, c.length, data.data()), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_read->Read(c.start, c.length, data.data()), KV_BB_BAD_PARAMETER);
    EXPECT_TRUE(NewTrace().empty());
}

// 0x102 leaves a remainder of 2 when divided by 4, 0x3F00 + 0x200 ends at 0x4100, past the 0x4000
// bytes of firmware, and 0x4000 is the first address outside.
INSTANTIATE_TEST_SUITE_P(Cases, LivemendRange,
                         ::testing::Values(SRangeCase{"not on a word", 0x102, 16},
                                           SRangeCase{"beyond the firmware", 0x3F00, 0x200},
                                           SRangeCase{"start beyond the firmware", 0x4000, 4}),
                         CaseName());

// Builds its own manager with a null board instead of calling Open(), so the fixture's pointers
// stay null and its TearDown() has no board to disconnect.
TEST_F(LivemendBench, WithoutABoardNothingIsReady) {
    TestManager manager(nullptr);
    LoadedPlugin plugin(kLivemend, &manager, m_folder.Write("ProductList/PM4631 Online.ini", kProduct));
    ASSERT_NE(plugin.Get(), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_PROGRAM), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_READ), nullptr);
    // Read ID accepts a null output pointer and reports a failed detection when there is no board.
    EXPECT_EQ(plugin->ReadID(nullptr), KV_MP_DETECT_ID_FAILED);
    EXPECT_EQ(plugin->GetCapabilities(), 0x5Cu);
    const __SKVMemoryMapEntry* map = plugin->GetMemoryMap();
    // The memory map and library information do not depend on a board. The entry with an empty
    // name follows the one real region.
    EXPECT_STREQ(map[0].name, "Firmware Code");
    EXPECT_EQ(map[0].length, 16384u);
    EXPECT_STREQ(map[1].name, "");
    EXPECT_STREQ(plugin->GetLibraryInfo()->name, "Livemend");
}

}  // namespace
