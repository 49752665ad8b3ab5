// Mtpwright against the simulated 4631 in MTP mode: the trace of each
// operation, and the chip's memory behind it.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/plugins/mtpwright/MtpBenchFixture.h"

namespace {

// Runs the plug-in's ID, program, read and verify operations on the simulated chip and checks them
// twice: by the bus calls in the trace and by the data that comes back. The expected traces are
// put together from the mode entry, the area set-up and the chunk commands, in the order they must
// appear. Mark() separates the calls under test from the preparation before them. Byte patterns
// made here wrap after 255 and so repeat every 256 bytes.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::vector<std::string> Repeated(const std::string& line, size_t times) { return std::vector<std::string>(times, line); }

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The empty write at the front asks whether the chip answers. When it fails, the whole sequence on
// pins 34 and 32 with the pattern follows.
const std::vector<std::string> kEntryOfSilentChip = {
    "I2CW bus=0 slave=0x1a alen=0 reg=0x0 len=0 data=",
    "GPIODIR pin=34 dir=1",
    "GPIOSET pin=34 level=0",
    "GPIOSET pin=34 level=1",
    "GPIODIR pin=32 dir=1",
    "GSOWCFG value=4411 mode=2",
    "GSOWSEND count=4 data=a546315ac33c96690ff0000000000000",
    "GPIODIR pin=32 dir=0",
    "GPIOSET pin=34 level=0",
};
// With the chip already in MTP mode the empty write succeeds, and only pin 34 is set low.
const std::vector<std::string> kEntryOfAnsweringChip = {
    "I2CW bus=0 slave=0x1a alen=0 reg=0x0 len=0 data=",
    "GPIOSET pin=34 level=0",
};

std::vector<std::string> AreaSetUp(const char* select) {
    return {"I2CW bus=0 slave=0x1a alen=1 reg=0x2 len=1 data=01", "I2CW bus=0 slave=0x1a alen=1 reg=0x2 len=1 data=03",
            std::string("I2CW bus=0 slave=0x1a alen=1 reg=0xf5 len=2 data=") + select + "00"};
}

TEST_F(MtpwrightOnBench, ReadIdEntersMtpModeOnce) {
    Open();
    const char* id = nullptr;
    ASSERT_EQ((*m_plugin)->ReadID(&id), 0);
    EXPECT_STREQ(id, kBenchChipId.c_str());
    // The first ID read does not give the ID, so the plug-in enters the mode and reads again. The
    // second ReadID() below needs one read and no entry.
    EXPECT_EQ(Calls(), Joined({{"I2CR bus=0 slave=0x1a alen=1 reg=0x0 len=20"}, kEntryOfSilentChip,
                               {"I2CR bus=0 slave=0x1a alen=1 reg=0x0 len=20"}}));
    Mark();
    ASSERT_EQ((*m_plugin)->ReadID(&id), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"I2CR bus=0 slave=0x1a alen=1 reg=0x0 len=20"}));
}

TEST_F(MtpwrightOnBench, ProgramAcrossTheBoundaryWritesEachAreaWithItsOwnEntryAndSetUp) {
    Open();
    const std::vector<uint8_t> data = Bytes(0x200, 0x10);
    ASSERT_EQ(Program()->ProgramBlock(0x3F00, 0x200, data.data()), 0);
    const std::vector<std::string> calls = Calls();
    std::vector<std::string> withoutData;  // the chunks' bytes are checked by reading them back
    for (const std::string& call : calls)
        withoutData.push_back(call.rfind("CMD code=5", 0) == 0 ? call.substr(0, call.find(" data=")) : call);
    // Each area gets 0x100 bytes, which makes four chunks of 64 data bytes with two bytes in
    // front, hence len=66. Main starts at word 0x3F00 / 4 = 0x0FC0 and Info at word 0 of its own
    // area. The second entry is the short one, as the first has already put the chip into MTP
    // mode.
    EXPECT_EQ(withoutData, Joined({kEntryOfSilentChip, AreaSetUp("82"),
                                   {"CMD code=9 len=1 data=1a", "CMD code=4 len=2 data=0fc0"},
                                   Repeated("CMD code=5 len=66", 4), kEntryOfAnsweringChip, AreaSetUp("83"),
                                   {"CMD code=9 len=1 data=1a", "CMD code=4 len=2 data=0000"},
                                   Repeated("CMD code=5 len=66", 4)}));
    const std::vector<std::string> lines = LinesOf("");
    // The very first call must fail, since a fresh chip does not answer; every later one must
    // succeed.
    EXPECT_EQ(lines[0], kEntryOfSilentChip[0] + " => -7");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i].find(" => 0"), std::string::npos) << lines[i];
    std::vector<uint8_t> back(0x200);
    ASSERT_EQ(Reader()->Read(0x3F00, 0x200, back.data()), 0);
    EXPECT_EQ(back, data);
}

TEST_F(MtpwrightOnBench, BlockInTheInfoAreaTouchesOnlyTheInfoArea) {
    Open();
    const std::vector<uint8_t> data = Bytes(100, 0x80);
    ASSERT_EQ(Program()->ProgramBlock(0x4100, 100, data.data()), 0);
    EXPECT_EQ(LinesOf("I2CW bus=0 slave=0x1a alen=1 reg=0xf5"),
              (std::vector<std::string>{"I2CW bus=0 slave=0x1a alen=1 reg=0xf5 len=2 data=8300 => 0"}));
    // 0x4100 is 0x100 bytes into Info, so the word address is 0x0040.
    EXPECT_EQ(LinesOf("CMD code=4"), (std::vector<std::string>{"CMD code=4 len=2 data=0040 => 0"}));
    const std::vector<std::string> writes = LinesOf("CMD code=5");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].rfind("CMD code=5 len=66 data=0008808182", 0), 0u) << writes[0];
    // 100 bytes split into 64 and 36, so the last command carries 36 + 2 = 38 bytes and its data
    // goes on at 0x80 + 64 = 0xC0.
    EXPECT_EQ(writes[1].rfind("CMD code=5 len=38 data=0008c0c1", 0), 0u) << writes[1];
}

TEST_F(MtpwrightOnBench, AnsweringChipGetsNoPulseAndNoPattern) {
    Open();
    const char* id = nullptr;
    ASSERT_EQ((*m_plugin)->ReadID(&id), 0);  // now in MTP mode
    Mark();
    uint8_t word[4];
    ASSERT_EQ(Reader()->Read(0, 4, word), 0);
    std::vector<std::string> gpioAndWire;
    for (const std::string& call : Calls())
        if (call.rfind("GPIO", 0) == 0 || call.rfind("GSOW", 0) == 0) gpioAndWire.push_back(call);
    EXPECT_EQ(gpioAndWire, (std::vector<std::string>{"GPIOSET pin=34 level=0"}));
}

TEST_F(MtpwrightOnBench, WholeRegionReadsTwoHundredFiftySixMainAndThirtyInfoChunks) {
    Open();
    std::vector<uint8_t> image(18304);
    // i * 7 alone repeats every 256 bytes. Adding the page number makes each page differ, so a
    // chunk read from or written to the wrong page is caught.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ASSERT_EQ(Program()->ProgramBlock(0, 18304, image.data()), 0);
    Mark();
    std::vector<uint8_t> back(18304);
    ASSERT_EQ(Reader()->Read(0, 18304, back.data()), 0);
    EXPECT_EQ(back, image);
    size_t main = 0, info = 0;
    const std::string request = "CMD code=6 len=4 data=";
    // The request begins with the high byte of the region's word address. Main ends at word 0x0FFF
    // and Info starts at 0x1000, so a first byte of 10 or more means Info.
    for (const std::string& line : LinesOf(request)) (line.compare(request.size(), 2, "10") >= 0 ? info : main)++;
    EXPECT_EQ(main, 256u);
    EXPECT_EQ(info, 30u);
    // One code 9 command per chunk: 256 + 30 = 286.
    EXPECT_EQ(LinesOf("CMD code=9").size(), 286u);
    // A read across both areas asks for the chip once, whereas programming does so again for each
    // area.
    EXPECT_EQ(LinesOf("I2CW bus=0 slave=0x1a alen=0").size(), 1u);
}

TEST_F(MtpwrightOnBench, AddressEncodingsAtTheEndOfMainAndTheStartOfInfo) {
    Open();
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(Program()->ProgramBlock(0x3FF8, 8, eight), 0);
    ASSERT_EQ(Program()->ProgramBlock(0x4000, 8, eight), 0);
    EXPECT_EQ(LinesOf("CMD code=4"),
              (std::vector<std::string>{"CMD code=4 len=2 data=0ffe => 0", "CMD code=4 len=2 data=0000 => 0"}));
    Mark();
    uint8_t back[16];
    ASSERT_EQ(Reader()->Read(0x3FF8, 16, back), 0);
    // The 16 bytes straddle 0x4000, so they are fetched as two requests of 8, although both would
    // fit into one chunk.
    EXPECT_EQ(LinesOf("CMD code=6"), (std::vector<std::string>{"CMD code=6 len=4 data=0ffe0008 => 0 data=0102030405060708",
                                                              "CMD code=6 len=4 data=10000008 => 0 data=0102030405060708"}));
}

TEST_F(MtpwrightOnBench, VerifyCatchesOneChangedByteAndCellsRewrite) {
    Open();
    std::vector<uint8_t> data = Bytes(0x300, 0);
    ASSERT_EQ(Program()->ProgramBlock(0x3E80, 0x300, data.data()), 0);
    EXPECT_EQ(Program()->VerifyBlock(0x3E80, 0x300, data.data()), 0);
    // The range ends at 0x4180, so its last byte lies in Info: the comparison has to go on past
    // the Main part to find it.
    data[0x2FF] ^= 0x40;
    EXPECT_EQ(Program()->VerifyBlock(0x3E80, 0x300, data.data()), KV_MP_VERIFY_FAILED);
    ASSERT_EQ(Program()->ProgramBlock(0x3E80, 0x300, data.data()), 0) << "MTP cells take new bytes";
    EXPECT_EQ(Program()->VerifyBlock(0x3E80, 0x300, data.data()), 0);
}

TEST_F(MtpwrightOnBench, MemoryAndModeOutliveTheConnection) {
    Open("State=state/board0.state\n");
    const std::vector<uint8_t> data = Bytes(64, 0xA0);
    ASSERT_EQ(Program()->ProgramBlock(0x4700, 64, data.data()), 0);
    Reload();
    EXPECT_EQ(Program()->VerifyBlock(0x4700, 64, data.data()), 0);
    // Reload() sets a new mark, so this covers only the new connection; a chip that had lost its
    // mode would need the pattern again.
    EXPECT_TRUE(LinesOf("GSOW").empty()) << "the chip is still in MTP mode";
}

TEST_F(MtpwrightOnBench, ChipOfAnotherIdMismatches) {
    Open("Name=MTP4632\n");
    const char* id = nullptr;
    EXPECT_EQ((*m_plugin)->ReadID(&id), KV_MP_ID_MISMATCH);
    // The ID that was read is handed out even though the call reports a mismatch.
    EXPECT_STREQ(id, "4631A1MTP4632");
}

TEST_F(MtpwrightOnBench, ModeEntryHoldsItsWaitsOnTheTraceTimeStamps) {
    // Open() passes on board keys only, so the bench is written directly to turn on the time
    // stamps.
    WriteBench("[Board0]\nChip=4631-mtp\nTrace=trace.txt\n", 1, "TraceTime=1\n");
    Reload();
    const char* id = nullptr;
    ASSERT_EQ((*m_plugin)->ReadID(&id), 0);
    std::vector<STraceStamp> pins;
    for (const std::string& line : Lines("trace.txt"))
        if (line.rfind("GPIO", 0) == 0 || line.rfind("I2CR", 0) == 0) pins.push_back(TraceStampOf(line));
    // Reset low, 100 ms, high, 1 ms, the pattern ..., low and 10 ms to settle before the ID read.
    struct Gap {
        const char* from;
        const char* to;
        double ms;
    } gaps[] = {{"GPIOSET pin=34 level=0", "GPIOSET pin=34 level=1", 100},
                {"GPIOSET pin=34 level=1", "GPIODIR pin=32 dir=1", 1},
                {"GPIOSET pin=34 level=0", "I2CR bus=0 slave=0x1a", 10}};
    for (const Gap& gap : gaps) {
        double from = -1, to = -1;
        for (const STraceStamp& pin : pins) {
            // `from` moves on to the latest match until `to` is found. Pin 34 goes low twice, and
            // the third gap must start at the second time, after the pattern.
            if (pin.line.rfind(gap.from, 0) == 0 && to < 0) from = pin.at;  // no wire time is taken here
            // An I2CR line ahead of any `from` is passed over, which leaves out the ID read made
            // before the mode entry.
            if (pin.line.rfind(gap.to, 0) == 0 && from >= 0 && to < 0) to = pin.at;
        }
        ASSERT_GE(from, 0) << gap.from;
        ASSERT_GE(to, 0) << gap.to;
        // Only a lower limit is tested, as a wait may last longer; the two microseconds are slack
        // for the time stamps.
        EXPECT_GE(to - from + 2e-6, gap.ms / 1000) << gap.from << " -> " << gap.to;
    }
}

TEST_F(MtpwrightOnBench, BoardFailuresComeBackAsTheyCame) {
    Open("FailOn=CMD\nFailTransfer=3\nFailCode=-21\n");
    const std::vector<uint8_t> data = Bytes(0x80, 0);
    EXPECT_EQ(Program()->ProgramBlock(0, 0x80, data.data()), KV_BB_USB_TRANSFER_FAILED);
    // The third CMD call is the first data chunk, after code 9 and code 4. 0x80 bytes would need a
    // second chunk, which must not be sent.
    EXPECT_EQ(LinesOf("CMD").size(), 3u) << "nothing after the failing chunk";
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "Command 5 with 66 data bytes failed (board code -21)");
}

}  // namespace
