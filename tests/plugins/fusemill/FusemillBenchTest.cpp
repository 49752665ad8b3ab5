// Fusemill on the simulated bench: each operation as the host runs it, seen
// through its results, its messages and the bus trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "tests/plugins/fusemill/FusemillBench.h"
#include "shared/KVVerifyDifference.h"
#include "tests/support/CaseName.h"

namespace {

// Gives each test a bench with a fault-free chip. A test that wants a fault calls Bench again with
// the chip's keys, and has to do so before Load, which is what connects the board.
class FusemillOnBench : public FusemillBench {
protected:
    void SetUp() override {
        FusemillBench::SetUp();
        Bench();
    }
};

TEST_F(FusemillOnBench, ReadIdEntersProgrammingModeWhenTheChipIsSilent) {
    Load();
    // Drops the lines of connecting and set-up, so that trace[0] below is the first thing ReadID
    // does.
    TraceSince();
    const char* id = nullptr;
    EXPECT_EQ(Plugin()->ReadID(&id), 0);
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, "AC9121");
    const std::vector<std::string> trace = TraceSince();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[0], "GPIODIR pin=33 dir=1 => 0");
    EXPECT_EQ(trace[1], "GPIOSET pin=33 level=1 => 0");
    // The chip is powered through pin 33 and asked for its ID before any mode entry. The -7 shows
    // that it stays silent, which is what makes the plug-in send the four-count pattern and read
    // again.
    EXPECT_EQ(trace[2], "I2CR bus=0 slave=0x00 alen=0 reg=0x0 len=20 => -7");
    EXPECT_EQ(Count(trace, "GSOWSEND count=4 "), 1u);
    // The data are the ASCII codes of "AC9121": 41 43 39 31 32 31. Count looks for a substring, so
    // the rest of the 20 bytes is not compared.
    EXPECT_EQ(Count(trace, "I2CR bus=0 slave=0x00 alen=0 reg=0x0 len=20 => 0 data=414339313231"), 1u);
    EXPECT_EQ(trace.back(), "GPIOSET pin=33 level=0 => 0");
}

TEST_F(FusemillOnBench, ReadIdOfAChipAlreadyInProgrammingModeNeedsNoEntry) {
    Load();
    const char* id = nullptr;
    ASSERT_EQ(Plugin()->ReadID(&id), 0);
    // Replay the plug-in's own mode entry on the board, leaving the chip powered.
    std::string pattern;
    // The prefix is 22 characters long, so the hex digits start at index 22 and run up to the next
    // space.
    for (const std::string& line : TraceSince())
        if (line.rfind("GSOWSEND count=4 data=", 0) == 0) pattern = line.substr(22, line.find(' ', 22) - 22);
    ASSERT_FALSE(pattern.empty());
    // The board wants the pattern count in byte 0 and the pattern from byte 2 on; byte 1 stays 0.
    // Each pair of hex digits from the trace becomes one byte.
    std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE, 0);
    buffer[0] = 4;
    for (size_t i = 0; i < pattern.size() / 2; ++i) buffer[2 + i] = static_cast<uint8_t>(std::stoi(pattern.substr(2 * i, 2), nullptr, 16));
    IKVGPIOModule* gpio = m_board->GetGPIOModule();
    auto* wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
    ASSERT_TRUE(gpio && wire);
    // The order follows the plug-in's entry: the supply on pin 33 and then pin 34 go high, the
    // pattern is sent, pin 32 returns to input and pin 34 goes low. Pin 33 is left high, since
    // switching the supply off would lose the mode.
    for (int pin : {33, 34, 32}) ASSERT_EQ(gpio->GPIOSetDirection(pin, 1), 0);
    ASSERT_EQ(gpio->GPIOSetLevel(33, 1), 0);
    ASSERT_EQ(gpio->GPIOSetLevel(34, 1), 0);
    ASSERT_EQ(wire->GSOWSend(buffer.data(), 0), 0);
    ASSERT_EQ(gpio->GPIOSetDirection(32, 0), 0);
    ASSERT_EQ(gpio->GPIOSetLevel(34, 0), 0);
    // The entry made by hand left a GSOWSEND line of its own, which would spoil the count of zero
    // below.
    TraceSince();

    EXPECT_EQ(Plugin()->ReadID(&id), 0);
    EXPECT_STREQ(id, "AC9121");
    const std::vector<std::string> trace = TraceSince();
    EXPECT_EQ(Count(trace, "GSOWSEND"), 0u);
    EXPECT_EQ(Count(trace, "I2CR bus=0 slave=0x00"), 1u);
}

TEST_F(FusemillOnBench, ReadIdMismatchStillHandsOutTheId) {
    Load(With("Config", "DetectID", "AC9122"));
    const char* id = nullptr;
    // The result reports the mismatch and the pointer is set all the same: the product asks for
    // AC9122, the chip answers AC9121.
    EXPECT_EQ(Plugin()->ReadID(&id), KV_MP_ID_MISMATCH);
    EXPECT_STREQ(id, "AC9121");
}

TEST_F(FusemillOnBench, SetUpAtConstructionAndTheLogFile) {
    Load();
    const std::vector<std::string> trace = TraceSince();
    const std::vector<std::string> expected = {"GSOWCFG value=16000 mode=2 => 0", "GSOWSEND count=1 data=ffffffff => 0",
                                               "GPIODIR pin=32 dir=0 => 0", "I2CFREQ bus=0 kind=1 khz=100 => 0"};
    // Lines of the connection may come before the set-up, so the search starts at its first call;
    // from there the four calls must follow one another without a gap.
    auto first = std::find(trace.begin(), trace.end(), expected[0]);
    ASSERT_NE(first, trace.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 4), expected);
    EXPECT_TRUE(std::filesystem::exists(m_folder.File("i2c_log.txt")));
    EXPECT_NE(ProgramModule(), nullptr);
    EXPECT_NE(ReadModule(), nullptr);
}

// The open flags of the descriptor the process holds on `path`, or -1.
long OpenFlagsOf(const std::filesystem::path& path) {
    // Each entry of /proc/self/fd is a link to the file that the descriptor has open, which lets
    // the test look at a descriptor the plug-in never hands out.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code a link that cannot be read gives an empty path, which matches
        // nothing, instead of throwing.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        // The kernel writes the flags in octal, hence base 8.
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0) return std::stol(line.substr(6), nullptr, 8);
    }
    return -1;
}

TEST_F(FusemillOnBench, TheLogFileIsAppendedToAndNotInherited) {
    m_folder.Write("i2c_log.txt", "kept\n");
    Load();
    // The kernel's links hold resolved paths, so the name is resolved as well; a temporary folder
    // reached through a link would otherwise never match.
    const long flags = OpenFlagsOf(std::filesystem::canonical(m_folder.File("i2c_log.txt")));
    ASSERT_NE(flags, -1) << "the plug-in holds the log open";
    // O_APPEND puts each write at the end of the file, and O_CLOEXEC closes the descriptor in a
    // program started from this process.
    EXPECT_TRUE(flags & O_APPEND);
    EXPECT_TRUE(flags & O_CLOEXEC);
    // The plug-in is gone before the file is read, so anything it wrote while closing would show
    // up as well.
    Unload();
    EXPECT_EQ(TempDir::Read(m_folder.File("i2c_log.txt")), "kept\n") << "not truncated";
}

// One obstacle under the log's name: make puts it into the test's folder, told is the message the
// host should then fetch.
struct SLogCase {
    const char* what;
    std::function<void(const TempDir&)> make;
    const char* told;
};
void PrintTo(const SLogCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface instead of TestWithParam, because the fixture already is a gtest Test and
// must not get a second such base.
class FusemillLogFile : public FusemillOnBench, public ::testing::WithParamInterface<SLogCase> {};

// Without a QApplication the reason opens the next message the host
// fetches, once, and nothing goes to standard error by itself.
TEST_P(FusemillLogFile, ANameThatIsNoPlainFileIsToldAndLeftAlone) {
    // The obstacle has to be there before Load: the plug-in opens the log during its set-up,
    // relative to the working directory, which SetUp moved into this folder.
    GetParam().make(m_folder);
    testing::internal::CaptureStderr();
    Load();
    const char* id = nullptr;
    EXPECT_EQ(Plugin()->ReadID(&id), 0) << "the chip is still served";
    EXPECT_EQ(std::string(Plugin()->GetInfoMessage()), GetParam().told);
    EXPECT_EQ(Plugin()->ReadID(&id), 0);
    EXPECT_EQ(std::string(Plugin()->GetInfoMessage()), "") << "told once";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Each case writes this file, so the check holds for all three. It matters for the symbolic
    // link, where following the link would have changed the file's contents or emptied it.
    EXPECT_EQ(TempDir::Read(m_folder.File("target.txt")), "someone else's\n");
}

// The told texts are the system's own for EISDIR, ELOOP and ENXIO. ENXIO is what a non-blocking
// open for writing gives on a FIFO without a reader; a blocking open would wait for one and hang
// the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, FusemillLogFile,
    ::testing::Values(SLogCase{"a folder", [](const TempDir& d) { std::filesystem::create_directory(d.File("i2c_log.txt")); d.Write("target.txt", "someone else's\n"); },
                               "i2c_log.txt: Is a directory"},
                      SLogCase{"a symbolic link",
                               [](const TempDir& d) {
                                   d.Write("target.txt", "someone else's\n");
                                   std::filesystem::create_symlink(d.File("target.txt"), d.File("i2c_log.txt"));
                               },
                               "i2c_log.txt: Too many levels of symbolic links"},
                      SLogCase{"a FIFO nobody reads",
                               [](const TempDir& d) {
                                   d.Write("target.txt", "someone else's\n");
                                   ASSERT_EQ(mkfifo(d.File("i2c_log.txt").c_str(), 0600), 0);
                               },
                               "i2c_log.txt: No such device or address"}),
    CaseName());

TEST_F(FusemillOnBench, AutomaticProgramFillsBlockZeroThenOneThenRefuses) {
    Load();
    const std::vector<uint8_t> first = Image(1), second = Image(2), third = Image(3);
    // The three files all start at address 0. The automatic choice adds the offset of the first
    // blank block, so the second image ends up at 8192.
    SOutcome outcome = ProgramFile({{0, first}});
    EXPECT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_NE(outcome.info.find("Write Block 0 successfully"), std::string::npos) << outcome.info;
    outcome = ProgramFile({{0, second}});
    EXPECT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_NE(outcome.info.find("Write Block 1 successfully"), std::string::npos) << outcome.info;
    outcome = ProgramFile({{0, third}});
    EXPECT_EQ(outcome.result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(outcome.error, "No Available Block: both OTP blocks are programmed");
    // Both blocks still hold their images after the refused third program.
    EXPECT_EQ(Chip(0, 8192), first);
    EXPECT_EQ(Chip(8192, 8192), second);
}

TEST_F(FusemillOnBench, ProgramReportsBothCrcWords) {
    Load();
    const std::vector<uint8_t> image = Image(7);
    const SOutcome outcome = ProgramFile({{0, image}});
    ASSERT_EQ(outcome.result, 0);
    char crc[64];
    // The CRC covers the 8188 bytes ahead of the word at CRC32ByteAddr. Image stores that same CRC
    // in its last word, so after a good write the file's and the chip's value are equal.
    std::snprintf(crc, sizeof crc, "File CRC 0x%08X\r\nRead CRC 0x%08X\r\n", KVOtpCrc32(image.data(), 8188),
                  KVOtpCrc32(image.data(), 8188));
    EXPECT_EQ(outcome.info, std::string(crc) + "Write Block 0 successfully");
}

TEST_F(FusemillOnBench, AutomaticBlankCheckFindsTheFirstBlankBlock) {
    Load();
    SOutcome outcome = BlankCheck();
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.info, "Block 0 is blank");
    ASSERT_EQ(ProgramFile({{0, Image(1)}}).result, 0);
    // One programmed block does not make the check fail: it asks whether a block is left for the
    // next Program, and fails when both are in use.
    outcome = BlankCheck();
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.info, "Block 1 is blank");
    ASSERT_EQ(ProgramFile({{0, Image(2)}}).result, 0);
    outcome = BlankCheck();
    EXPECT_EQ(outcome.result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(outcome.error, "IC is not blank");
}

TEST_F(FusemillOnBench, AutomaticVerifyOfABlankChipFindsNothing) {
    Load();
    const SOutcome outcome = VerifyFile({{0, Image(1)}});
    // A chip with nothing to verify has its own code, -101, apart from a verify that found a
    // difference, and the text must not contain "Fail".
    EXPECT_EQ(outcome.result, -101);
    EXPECT_EQ(outcome.error.find("Fail"), std::string::npos);
}

TEST_F(FusemillOnBench, AutomaticVerifyChecksTheLastProgrammedBlock) {
    Load();
    const std::vector<uint8_t> first = Image(1), second = Image(2);
    ASSERT_EQ(ProgramFile({{0, first}}).result, 0);
    SOutcome outcome = VerifyFile({{0, first}});
    EXPECT_EQ(outcome.result, 0) << outcome.error;
    // rfind with position 0 matches at the start only, so the text has to open with this line.
    EXPECT_EQ(outcome.info.rfind("Block 0 is verified asSuccess\r\nFile CRC 0x", 0), 0u) << outcome.info;
    ASSERT_EQ(ProgramFile({{0, second}}).result, 0);
    outcome = VerifyFile({{0, second}});
    EXPECT_EQ(outcome.result, 0) << outcome.error;
    char expected[128];
    const uint32_t crc = KVOtpCrc32(second.data(), 8188);
    std::snprintf(expected, sizeof expected, "Block 1 is verified asSuccess\r\nFile CRC 0x%08X\r\nRead CRC 0x%08X\r\n", crc, crc);
    EXPECT_EQ(outcome.info, expected);
    // The first image is no longer what the last block holds.
    outcome = VerifyFile({{0, first}});
    // Block 0 still holds this very image, but the automatic Verify looks at the block programmed
    // last.
    EXPECT_EQ(outcome.result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(outcome.error.rfind("Block 1 is verified asFail\r\nFile CRC", 0), 0u) << outcome.error;
    // After the texts, where: the CRC word of block 1 (8192 + 8188), byte by byte.
    KVVerifyDifference d;
    ASSERT_TRUE(KVFindVerifyDifference(outcome.error, d)) << outcome.error;
    const uint32_t firstCrc = KVOtpCrc32(first.data(), 8188), secondCrc = KVOtpCrc32(second.data(), 8188);
    // Works out the expected report from the two CRCs, low byte first, as Image stores them: at
    // becomes the offset of the first byte that differs, differing the number of such bytes. The
    // images differ elsewhere too, yet the report is about the CRC word.
    uint64_t differing = 0;
    int at = -1;
    for (int i = 0; i < 4; ++i)
        if (((firstCrc >> (8 * i)) & 0xFF) != ((secondCrc >> (8 * i)) & 0xFF)) {
            ++differing;
            if (at < 0) at = i;
        }
    // Block 1 starts at 8192 and its CRC word lies 8188 further, so the word is at 16380 (0x3FFC)
    // and the reported address between that and 16383.
    EXPECT_EQ(d.address, 8192u + 8188u + uint32_t(at));
    EXPECT_EQ(d.expected, (firstCrc >> (8 * at)) & 0xFF);
    EXPECT_EQ(d.found, (secondCrc >> (8 * at)) & 0xFF);
    EXPECT_EQ(d.differing, differing);
    EXPECT_EQ(outcome.error.substr(outcome.error.size() - KVVerifyDifferenceText(d).size()), KVVerifyDifferenceText(d))
        << "the last line";
}

TEST_F(FusemillOnBench, AMarginVerifyNamesTheFirstDifferenceAndCountsThemAll) {
    Load();
    const std::vector<uint8_t> image = Image(4);
    ASSERT_EQ(ProgramFile({{0, image}}).result, 0);
    // Three bytes of the compared window other than the file says, the CRC word as it was.
    std::vector<uint8_t> other = image;
    // The three offsets lie inside the window of 64 bytes that ReadVerifySize sets; a change at
    // 0x40 or above would be outside it.
    for (size_t i : {0x11, 0x12, 0x30}) other[i] ^= 0x5A;
    const SOutcome outcome = VerifyFile({{0, other}});
    EXPECT_EQ(outcome.result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(outcome.error.rfind("Block 0 is verified asFail\r\n", 0), 0u) << outcome.error;
    KVVerifyDifference d;
    ASSERT_TRUE(KVFindVerifyDifference(outcome.error, d)) << outcome.error;
    // The word in the text counts in fours: byte 0x11 is 17, and 17 / 4 gives word 4. Expected
    // comes from the file and found from the chip, which holds the unchanged image.
    EXPECT_EQ(d.address, 0x11u);
    EXPECT_EQ(d.expected, other[0x11]);
    EXPECT_EQ(d.found, image[0x11]);
    EXPECT_EQ(d.differing, 3u) << "every byte of the window is compared";
    EXPECT_NE(outcome.error.find("Margin verify (trim 0x04, command 0x40): word 0x4 reads 0x"), std::string::npos)
        << outcome.error;
}

TEST_F(FusemillBench, ASetUpTheBoardFailsLeavesTheCallAndItsCodeForTheHost) {
    // The first transfer after connect is the set-up's idle pattern.
    Bench("FailTransfer=1\n");
    Load();
    // The plug-in object exists in spite of the failed set-up, so Load succeeds. It offers no
    // program module, and ReadID returns the code that the set-up met.
    EXPECT_EQ(Plugin()->GetModule(KV_MODULE_PROGRAM), nullptr);
    const char* id = nullptr;
    EXPECT_EQ(Plugin()->ReadID(&id), KV_BB_TIMEOUT) << "the board's code, not a failed ID read";
    EXPECT_STREQ(Plugin()->GetErrorMessage(),
                 "the plug-in could not set up the chip: Sending the single-wire idle pattern failed (board code -12)");
}

TEST_F(FusemillOnBench, ReadReturnsTheProgrammedBytes) {
    Load();
    const std::vector<uint8_t> image = Image(5);
    ASSERT_EQ(ProgramFile({{0, image}}).result, 0);
    TraceSince();
    // Unaligned start and length: pages, then single words, then the cut.
    std::vector<uint8_t> bytes(1000);
    // Bytes 3 to 1002 lie in words 0 to 250. Three pages of 64 words cover 192 of them and 59
    // remain; the first three bytes and the last one of what was read are then cut off.
    ASSERT_EQ(Read(3, bytes).result, 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>(image.begin() + 3, image.begin() + 1003));
    const std::vector<std::string> trace = TraceSince();
    EXPECT_EQ(Count(trace, "I2CR bus=0 slave=0x40 alen=0 reg=0x0 len=256"), 3u);  // 251 words: 3 pages
    EXPECT_EQ(Count(trace, "I2CW bus=0 slave=0x40 alen=1 reg=0x27 len=0"), 59u); // and 59 words
    EXPECT_EQ(Chip(8192, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(FusemillOnBench, WriteRetryZeroStillPollsOnce) {
    // A retry count of 0 must not skip the status check, or a page would be taken as written
    // without asking the chip.
    Load(With("Config", "WriteRetry", "0"));
    TraceSince();
    ASSERT_EQ(ProgramFile({{0, Image(1, 256)}}).result, 0);
    const std::vector<std::string> trace = TraceSince();
    // The search stops at the page's program command, and the indices count trace lines from
    // there: 1 selects the status register, 2 reads it as 00, and 3 must not select it again.
    const auto program = std::find(trace.begin(), trace.end(), "I2CW bus=0 slave=0x40 alen=1 reg=0x38 len=1 data=02 => 0");
    ASSERT_NE(program, trace.end());
    EXPECT_EQ(program[1], "I2CW bus=0 slave=0x40 alen=1 reg=0x42 len=0 data= => 0");
    EXPECT_EQ(program[2].rfind("I2CR bus=0 slave=0x40 alen=0 reg=0x0 len=1 => 0 data=00", 0), 0u);
    EXPECT_EQ(program[3].find("reg=0x42"), std::string::npos) << "a second poll";
}

TEST_F(FusemillOnBench, WriteDelayFixesThePageWait) {
    // A page of 0xFF has 2048 one bits: 1,024 ms unless "WriteDelay" fixes the wait.
    const std::vector<uint8_t> page(256, 0xFF);
    using Clock = std::chrono::steady_clock;
    Load(With("Config", "WriteDelay", "5", With("Config", "Block", "0")));
    // The clock starts after Load, so connecting does not count. The limit covers the whole
    // Program, its checks included.
    auto start = Clock::now();
    ASSERT_EQ(ProgramFile({{0, page}}).result, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1024));
    // With -1 the wait follows from the data, at half a millisecond for each one bit: 256 * 8 =
    // 2048 bits give 1,024 ms. The second page goes to 256, next to the first.
    Load(With("Config", "WriteDelay", "-1", With("Config", "Block", "0")));
    start = Clock::now();
    ASSERT_EQ(ProgramFile({{256, page}}).result, 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1024));
}

TEST_F(FusemillOnBench, UnalignedShortBlockIsWrittenWordByWord) {
    // A fixed block compares the window at its absolute address: none here.
    Load(With("Config", "Block", "0", With("MemoryMap", "ReadVerifySize", "0")));
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    TraceSince();
    // 100 bytes from 0x1002 end at 0x1065 and touch the words from 0x1000 to 0x1064, which are 26.
    // The first and the last are covered in part and filled up with 0xFF, which leaves the other
    // cells blank.
    ASSERT_EQ(ProgramFile({{0x1002, data}}).result, 0);
    const std::vector<std::string> trace = TraceSince();
    EXPECT_EQ(Count(trace, "alen=2"), 0u) << "no page write";
    std::vector<std::string> words;
    // A word takes two writes, its address to 0x20 and then its data to 0x22, so the line before
    // each data write belongs to it.
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].find("reg=0x22 len=4") != std::string::npos) words.push_back(trace[i - 1] + " | " + trace[i]);
    ASSERT_EQ(words.size(), 26u);
    // The word address goes out low byte first: 0x1000 / 4 is 0x400, sent as 0004, and the last
    // word, 0x419, as 1904. The ffff ahead of 0102 stands for the two bytes before 0x1002.
    EXPECT_EQ(words.front(), "I2CW bus=0 slave=0x40 alen=1 reg=0x20 len=2 data=0004 => 0 | "
                             "I2CW bus=0 slave=0x40 alen=1 reg=0x22 len=4 data=ffff0102 => 0");
    // 58 characters are just the address line; the data line behind it is left out of the
    // comparison.
    EXPECT_EQ(words.back().substr(0, 58), "I2CW bus=0 slave=0x40 alen=1 reg=0x20 len=2 data=1904 => 0");
    // The expected bytes are the 26 words: two of 0xFF, the 100 data bytes, and two of 0xFF again.
    EXPECT_EQ(Chip(0x1000, 104), [&] {
        std::vector<uint8_t> expected(104, 0xFF);
        std::copy(data.begin(), data.end(), expected.begin() + 2);
        return expected;
    }());
}

TEST_F(FusemillOnBench, AWalkOfSeveralBlocksStaysInOneOtpBlock) {
    Load();
    const std::vector<uint8_t> image = Image(9);
    const std::vector<uint8_t> code(image.begin(), image.begin() + 8064), trim(image.begin() + 8064, image.end());
    // The walk opens with the file offer, which is refused but tells the plug-in that a new file
    // begins. The block is chosen once for that file; otherwise the second piece would find block
    // 0 in use and go to block 1.
    SOutcome outcome = ProgramWalk({{0, code}, {8064, trim}});
    ASSERT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_NE(outcome.info.find("Write Block 0 successfully"), std::string::npos) << outcome.info;
    EXPECT_EQ(Chip(0, 8192), image);
    EXPECT_EQ(Chip(8192, 8192), std::vector<uint8_t>(8192, 0xFF)) << "block 1 untouched";
    outcome = VerifyWalk({{0, code}, {8064, trim}});
    EXPECT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_EQ(outcome.info.rfind("Block 0 is verified asSuccess\r\n", 0), 0u) << outcome.info;

    // A second file of two blocks goes to block 1, both of its blocks.
    const std::vector<uint8_t> next = Image(10);
    // A new file offer lets the plug-in choose again, and now block 0 is taken. Both pieces must
    // follow to 8192 and 8192 + 8064.
    outcome = ProgramWalk({{0, {next.begin(), next.begin() + 8064}}, {8064, {next.begin() + 8064, next.end()}}});
    ASSERT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_NE(outcome.info.find("Write Block 1 successfully"), std::string::npos) << outcome.info;
    EXPECT_EQ(Chip(8192, 8192), next);
}

TEST_F(FusemillOnBench, BlocksDrivenWithoutTheFileOfferChooseEachTheirBlock) {
    Load();
    const std::vector<uint8_t> image = Image(9);
    IKVMemProgramModule* program = ProgramModule();
    ASSERT_EQ(program->ProgramBlock(0, 8064, image.data()), 0);
    ASSERT_EQ(program->ProgramBlock(8064, 128, image.data() + 8064), 0);
    // The second call found block 0 in use and chose block 1.
    EXPECT_EQ(Chip(8192 + 8064, 128), std::vector<uint8_t>(image.begin() + 8064, image.end()));
    // The place in block 0 where the second piece would have belonged is still blank.
    EXPECT_EQ(Chip(8064, 128), std::vector<uint8_t>(128, 0xFF));
}

TEST_F(FusemillOnBench, AFixedBlockProgramOverProgrammedCellsIsRefused) {
    // Length 8 tests the range's first word; a fixed block has no window here.
    const std::string product =
        With("Config", "Block", "0", With("BlankCheck", "Length", "8", With("MemoryMap", "ReadVerifySize", "0")));
    Load(product);
    const std::vector<uint8_t> zeros(8, 0x00), ones(8, 0xFF);
    ASSERT_EQ(ProgramFile({{0x100, zeros}}).result, 0);
    TraceSince();
    // The new data are 0xFF, the value of a blank cell, and are refused all the same: what the
    // cells already hold decides. The second call starts one word further on, at 0x104, and meets
    // programmed cells too.
    EXPECT_EQ(ProgramFile({{0x100, ones}}).result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(ProgramFile({{0x104, ones}}).result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(Count(TraceSince(), "reg=0x22"), 0u) << "nothing written";
    EXPECT_EQ(Chip(0x100, 8), zeros);
}

TEST_F(FusemillOnBench, ABlankCheckLengthBelowAWordIsRefused) {
    // A word has four bytes, so 3 is the largest length that leaves nothing to test; 0 and -1
    // cover the empty and the negative setting.
    for (const char* length : {"-1", "0", "3"}) {
        Load(With("BlankCheck", "Length", length));
        TraceSince();
        SOutcome outcome = BlankCheck();
        EXPECT_EQ(outcome.result, KV_BB_BAD_PARAMETER) << length;
        EXPECT_EQ(outcome.error, "Invalid BlankCheck Length");
        outcome = ProgramFile({{0, Image(1)}});
        EXPECT_EQ(outcome.result, KV_BB_BAD_PARAMETER);
        EXPECT_EQ(outcome.error, "Invalid BlankCheck Length");
        outcome = VerifyFile({{0, Image(1)}});
        EXPECT_EQ(outcome.result, KV_BB_BAD_PARAMETER);
        // TraceSince was last called before the three operations, so an empty list means that none
        // of them used the bus or even switched the supply on.
        EXPECT_EQ(TraceSince(), std::vector<std::string>{}) << "the chip was touched";
    }
    // A fixed-block Verify runs no range blank test and needs no length.
    Load(With("Config", "Block", "0", With("BlankCheck", "Length", "-1")));
    // The chip is blank, so this Verify fails on the comparison. A bad-parameter code here would
    // mean that the length had been looked at.
    EXPECT_EQ(VerifyFile({{0, Image(1)}}).result, KV_MP_VERIFY_FAILED);
}

TEST_F(FusemillOnBench, ABlockBeyondTheMemoryIsRefused) {
    Load(With("Config", "Block", "1"));
    TraceSince();
    // Block 1 adds 0x2000, so the data would go to 0x3F00 and end at 0x40FF, while the two blocks
    // end at 0x3FFF. The part that would fit is not written either.
    const SOutcome outcome = ProgramFile({{0x1F00, std::vector<uint8_t>(0x200, 0x5A)}});
    EXPECT_EQ(outcome.result, KV_BB_BAD_PARAMETER);
    EXPECT_EQ(outcome.error, "Address 0x3F00-0x40FF lies outside the OTP memory");
    EXPECT_EQ(Count(TraceSince(), "reg=0x22"), 0u);
    EXPECT_EQ(Chip(0, 0x100), std::vector<uint8_t>(0x100, 0xFF));
}

TEST_F(FusemillOnBench, ChecksOutsideTheDataAreLeftOutAndSaidSo) {
    // The CRC word at 8188 straddles the end of a block of 8190 bytes, and
    // the window of 8192 bytes reaches beyond it.
    Load(With("MemoryMap", "ReadVerifySize", "8192"));
    std::vector<uint8_t> image = Image(4);
    // The CRC word needs the bytes 8188 to 8191 and the last two are cut off. The same cut spoils
    // the last of the window's 2048 words, so 2047 are compared.
    image.resize(8190);
    const SOutcome outcome = ProgramFile({{0, image}});
    ASSERT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_EQ(outcome.info,
              "Write Block 0 successfully\r\n"
              "CRC word at data offset 0x1FFC reaches beyond the data: CRC not checked\r\n"
              "Verify window 0x0-0x1FFF reaches beyond the data: 2047 of 2048 words compared\r\n");
}

TEST_F(FusemillOnBench, AWeakBitIsCaughtByItsMarginVerify) {
    Bench("WeakBit=0x20\nWeakBitMask=0x04\nWeakBitMargin=3\n");
    Load();
    std::vector<uint8_t> image = Image(3);
    // A bit is programmed by clearing it. Left at one, the weak cell would stay blank and there
    // would be nothing weak to find.
    image[0x20] &= ~0x04;  // the weak cell's bit is programmed
    SOutcome outcome = ProgramFile({{0, image}});
    EXPECT_EQ(outcome.result, KV_MP_VERIFY_FAILED);
    // Program already failed on its own margin verify, but the data are in the chip, so a separate
    // Verify can be checked for the difference it reports.
    outcome = VerifyFile({{0, image}});
    EXPECT_EQ(outcome.result, KV_MP_VERIFY_FAILED);
    EXPECT_EQ(outcome.error.rfind("Block 0 is verified asFail\r\n", 0), 0u) << outcome.error;
    KVVerifyDifference d;
    ASSERT_TRUE(KVFindVerifyDifference(outcome.error, d)) << "in the margin passes too: " << outcome.error;
    EXPECT_EQ(d.address, 0x20u);
    EXPECT_EQ(d.differing, 1u);
    EXPECT_EQ(d.expected, image[0x20]);
    EXPECT_EQ(d.found, image[0x20] | 0x04) << "the weak bit reads blank under the margin";
    EXPECT_EQ(Chip(0, 8192), image) << "a normal read sees the bit burnt";
}

TEST_F(FusemillOnBench, AWeakBitUnderTheSkippedConditionGoesUnseen) {
    Bench("WeakBit=0x20\nWeakBitMask=0x04\nWeakBitMargin=2\n");
    Load(With("Config", "SkipCrc8", "1"));
    std::vector<uint8_t> image = Image(3);
    image[0x20] &= ~0x04;
    // The cell gives way under the second margin condition alone, and SkipCrc8 leaves that one
    // out, so Program reports success.
    EXPECT_EQ(ProgramFile({{0, image}}).result, 0);
    // Loading again with the default settings brings the second condition back. The chip is not
    // programmed again, so Verify judges the cells written above.
    Load();
    EXPECT_EQ(VerifyFile({{0, image}}).result, KV_MP_VERIFY_FAILED) << "all three conditions catch it";
}

TEST_F(FusemillOnBench, AStuckBusyStatusFailsTheProgram) {
    Bench("StuckBusy=1\n");
    Load();
    // A status that never turns ready must end the polling with a failure. The full image goes
    // through the page writes, the 8 bytes below through the word writes, which poll on a path of
    // their own.
    EXPECT_EQ(ProgramFile({{0, Image(1)}}).result, KV_MP_PROGRAM_FAILED);
    EXPECT_EQ(ProgramFile({{0, std::vector<uint8_t>(8, 0)}}).result, KV_MP_PROGRAM_FAILED) << "word writes too";
}

TEST_F(FusemillOnBench, AVrr0ErrorFailsTheRead) {
    Bench("Vrr0Error=1\n");
    Load();
    TraceSince();
    std::vector<uint8_t> bytes(16);
    const SOutcome outcome = Read(0, bytes);
    EXPECT_EQ(outcome.result, KV_MP_RAD_FAILED);
    EXPECT_EQ(outcome.error, "Set VRR0 failed");
    const std::vector<std::string> trace = TraceSince();
    EXPECT_EQ(Count(trace, "I2CR bus=0 slave=0x03 alen=0 reg=0x0 len=2 => 0 data=0020"), 1u);
    // The supply has to go off on the failing path as well, as the last thing the operation does.
    EXPECT_EQ(trace.back(), "GPIOSET pin=33 level=0 => 0");
}

TEST_F(FusemillOnBench, TheChipKeepsItsMemoryAcrossConnections) {
    Load();
    const std::vector<uint8_t> image = Image(11);
    ASSERT_EQ(ProgramFile({{0, image}}).result, 0);
    // Unload disconnects the board, so the next Load finds the image only if the chip's state file
    // carried it over.
    Unload();
    Load();
    const SOutcome outcome = VerifyFile({{0, image}});
    EXPECT_EQ(outcome.result, 0) << outcome.error;
    EXPECT_EQ(BlankCheck().info, "Block 1 is blank");
}

TEST_F(FusemillBench, ABoardWithoutAChipFailsWithTheBoardsCode) {
    // Bench would put a 912x on the board, so the section is written out here without one.
    WriteBench("[Board0]\nChip=\nTrace=trace.txt\n");
    Load();
    const char* id = nullptr;
    EXPECT_EQ(Plugin()->ReadID(&id), KV_BB_ADDRESS_NACK);
    // The chip is not known to be anything: the texts say which transfer failed.
    const std::string probe = "I2C write of 1 byte to slave 0x02 failed (board code -7)";
    SOutcome outcome = BlankCheck();
    EXPECT_EQ(outcome.result, KV_BB_ADDRESS_NACK);
    EXPECT_EQ(outcome.error, probe);
    outcome = VerifyFile({{0, Image(1)}});
    EXPECT_EQ(outcome.result, KV_BB_ADDRESS_NACK);
    // Verify puts "Fail" ahead of the transfer's text, while the blank check gives the text by
    // itself.
    EXPECT_EQ(outcome.error, "Fail\r\n" + probe);
    EXPECT_EQ(ProgramFile({{0, Image(1)}}).result, KV_BB_ADDRESS_NACK);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(Read(0, bytes).result, KV_BB_ADDRESS_NACK);
    // Every operation switched the supply off again.
    const std::vector<std::string> trace = TraceSince();
    // Equal counts mean that each switching on was matched, and the last line shows that the off
    // came after it.
    EXPECT_EQ(Count(trace, "GPIOSET pin=33 level=1"), Count(trace, "GPIOSET pin=33 level=0"));
    EXPECT_EQ(trace.back(), "GPIOSET pin=33 level=0 => 0");
}

TEST_F(FusemillBench, ATrimRegisterReadBackDifferentlyFailsWithItsOwnCode) {
    Bench("TrimReadback=0\n");
    Load();
    SOutcome outcome = ProgramFile({{0, Image(1)}});
    EXPECT_EQ(outcome.result, -100);
    EXPECT_EQ(outcome.error, "Trim register 0 reads back 0x05 instead of 0x04\r\n");
    // The text matches the start of a register number, so it covers the page load at 0x40 as well
    // as the status poll at 0x42.
    EXPECT_EQ(Count(TraceSince(), "reg=0x4"), 0u) << "no page was loaded";
    outcome = BlankCheck();
    EXPECT_EQ(outcome.result, -100);
    EXPECT_EQ(outcome.error, "Trim register 0 reads back 0x05 instead of 0x04\r\n");
}

TEST_F(FusemillBench, APageCrc8MismatchFailsTheRead) {
    Bench("PageCrc8Error=0x104\n");
    Load();
    std::vector<uint8_t> bytes(1024);
    const SOutcome outcome = Read(0, bytes);
    EXPECT_EQ(outcome.result, KV_MP_RAD_FAILED);
    // The bad byte 0x104 lies in the second page, 0x100 to 0x1FF. The message names the page by
    // its first word: 0x100 / 4 = 0x40.
    EXPECT_EQ(outcome.error.rfind("Word address 0x40 page read failed\r\nThe chip's page CRC-8 0x", 0), 0u) << outcome.error;
    EXPECT_EQ(TraceSince().back(), "GPIOSET pin=33 level=0 => 0");
}

TEST_F(FusemillBench, ABlankTestTheBusFailsEndsProgramAndBurnsNoSpareBlock) {
    // Transfers count from connect: the set-up's idle pattern, the mode
    // entry's pattern, the bus probe, then the blank test of block 0.
    Bench("FailTransfer=4\n");
    Load();
    // A blank test that the bus broke off says nothing about block 0. Taken as "not blank", it
    // would send the automatic choice on to block 1 and use up a block that cannot be erased.
    SOutcome outcome = ProgramFile({{0, Image(1)}});
    EXPECT_EQ(outcome.result, KV_BB_TIMEOUT);
    EXPECT_EQ(outcome.error, "I2C write of 5 bytes to slave 0x40 failed (board code -12)");
    EXPECT_EQ(Count(TraceSince(), "alen=2"), 0u) << "nothing was programmed";
    EXPECT_EQ(Chip(0, 16384), std::vector<uint8_t>(16384, 0xFF));
}

TEST_F(FusemillOnBench, VerifyOfABlankChipSaysNoBlockIsProgrammed) {
    Load();
    const SOutcome outcome = VerifyFile({{0, Image(1)}});
    EXPECT_EQ(outcome.result, -101);
    EXPECT_EQ(outcome.error, "No block is programmed: the chip is blank\r\n");
}

TEST_F(FusemillOnBench, ProgramAndVerifyMoveTheBarThroughTheWholeOperation) {
    // A window over the whole block gives the margin verifies enough words to show how the bar
    // moves through them.
    Load(With("MemoryMap", "ReadVerifySize", "8192"));
    for (bool program : {true, false}) {
        // The manager collects the fractions of all operations, so the list is emptied before
        // each; otherwise Verify would start behind Program's 1.0 and not be sorted.
        m_manager->progress.clear();
        const SOutcome outcome = program ? ProgramFile({{0, Image(1)}}) : VerifyFile({{0, Image(1)}});
        ASSERT_EQ(outcome.result, 0) << outcome.error;
        const std::vector<double>& steps = m_manager->progress;
        ASSERT_GE(steps.size(), 100u) << (program ? "Program" : "Verify");
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_EQ(steps.back(), 1.0);
        // Writing the pages is the smaller part: the margin verifies read every word three times.
        if (program) {
            // 8192 bytes are 32 pages of 256, so with one step a page steps[31] belongs to the
            // last one. A bar that counted pages alone would stand at 1.0 there.
            EXPECT_LT(steps[31], 0.3) << "the bar reached its end with the pages";
        }
    }
}

TEST_F(FusemillOnBench, AnExceptionInTheOperationSwitchesTheSupplyOff) {
    Load();
    // SetProgress calls this from inside the plug-in's operation. Past one half the supply is on,
    // so the exception has to cross the plug-in's own clean-up before it is turned into a result.
    m_manager->onProgress = [](double fraction) {
        if (fraction > 0.5) throw std::runtime_error("the host's progress bar went away");
    };
    const SOutcome outcome = ProgramFile({{0, Image(1)}});
    EXPECT_EQ(outcome.result, KV_MP_UNKNOWN_ERROR);
    EXPECT_EQ(outcome.error, "Program stopped: Fusemill failed with an exception (the host's progress bar went away)");
    const std::vector<std::string> trace = TraceSince();
    EXPECT_EQ(trace.back(), "GPIOSET pin=33 level=0 => 0");
    // The supply was switched off as often as on, so the exception left no operation half closed.
    EXPECT_EQ(Count(trace, "GPIOSET pin=33 level=1"), Count(trace, "GPIOSET pin=33 level=0"));
}

// The gap the plug-in leaves after every trace line of its Program (or its
// Read) that holds `after`, before its next call: at least `ms`.
struct SWaitCase {
    const char* what;
    // A piece of the trace line after which the wait is due; the fixture's Program supplies the
    // lines, or its Read if read is set.
    const char* after;
    double ms;
    bool read;
    friend void PrintTo(const SWaitCase& c, std::ostream* os) { *os << c.what; }
};

class FusemillWaits : public FusemillBench, public ::testing::WithParamInterface<SWaitCase> {};

TEST_P(FusemillWaits, HoldOnTheTraceTimeStamps) {
    Bench("", "TraceTime=1\n");
    Load(With("Config", "WriteDelay", "3"));
    TraceSince();
    // 512 bytes are two pages, so the waits belonging to a page are met more than once.
    ASSERT_EQ(ProgramFile({{0, Image(1, 512)}}).result, 0);
    const std::vector<std::string> program = TraceSince();
    std::vector<uint8_t> bytes(512);
    ASSERT_EQ(Read(0, bytes).result, 0);
    const std::vector<std::string> read = TraceSince();
    const std::vector<std::string>& trace = GetParam().read ? read : program;
    size_t seen = 0;
    // Stops one line short, because the last line has no successor to measure the gap to.
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
        // The stamps are in seconds and the case's wait in milliseconds, hence the division by
        // 1000. Two microseconds of slack keep a gap that comes out a hair short from failing.
        const STraceStamp line = TraceStampOf(trace[i]), next = TraceStampOf(trace[i + 1]);
        if (line.line.find(GetParam().after) == std::string::npos) continue;
        ++seen;
        // The bench takes no wire time here: a call ends as it begins.
        EXPECT_GE(next.at - line.at + 2e-6, GetParam().ms / 1000) << trace[i] << "\n" << trace[i + 1];
    }
    // A text that matches no line would leave the loop without a single comparison, and the case
    // would pass untested.
    EXPECT_GT(seen, 0u) << "no line with " << GetParam().after;
}

// The 3 ms after a page program are the WriteDelay that the test loads; the two have to be changed
// together. The other waits do not come from that setting.
INSTANTIATE_TEST_SUITE_P(
    Cases, FusemillWaits,
    ::testing::Values(SWaitCase{"settling after the supply", "GPIOSET pin=33 level=1", 10, false},
                      SWaitCase{"after the mode entry", "GPIOSET pin=34 level=0", 10, false},
                      SWaitCase{"after a page load", "alen=2 reg=0x40", 1, false},
                      SWaitCase{"after a page program, WriteDelay", "reg=0x38 len=1 data=02", 3, false},
                      SWaitCase{"after a range command", "alen=0 reg=0x0 len=2 data=3880", 10, false},
                      SWaitCase{"after a margin command", "alen=0 reg=0x0 len=2 data=3840", 10, false},
                      SWaitCase{"after the mode entry of a Read", "GPIOSET pin=34 level=0", 10, true},
                      SWaitCase{"after a page read", "reg=0x38 len=1 data=01", 2, true}),
    CaseName());

// Each entry of commands joins the data of two writes: the trim setting and the margin command
// that runs under it.
struct SMarginCase {
    const char* what;
    const char* skipCrc8;
    std::vector<std::string> commands;  // the margin commands, in order
    friend void PrintTo(const SMarginCase& c, std::ostream* os) { *os << c.what; }
};

class FusemillMarginVerify : public FusemillOnBench, public ::testing::WithParamInterface<SMarginCase> {};

TEST_P(FusemillMarginVerify, RunsTheMarginConditions) {
    Load(With("Config", "SkipCrc8", GetParam().skipCrc8));
    TraceSince();
    ASSERT_EQ(ProgramFile({{0, Image(1)}}).result, 0);
    std::vector<std::string> commands;
    const std::vector<std::string> trace = TraceSince();
    for (size_t i = 0; i < trace.size(); ++i) {
        const std::string& line = trace[i];
        // Commands that start with 38 are the range and the margin commands; 3880 is the range
        // command and is left out. The trim write stands three trace lines ahead of its command,
        // so another transfer between the two would shift what is picked up here.
        if (line.rfind("I2CW bus=0 slave=0x40 alen=0 reg=0x0 len=2 data=38", 0) == 0 && line.find("data=3880") == std::string::npos)
            commands.push_back(trace[i - 3].substr(trace[i - 3].find("data=")) + " " + line.substr(line.find("data=")));
    }
    EXPECT_EQ(commands, GetParam().commands);
}

// In the first case the trim and command pairs are 0x04 with 0x40, 0x04 with 0x08, and 0x0C with
// 0x40. SkipCrc8 drops the pair with 0x08 and leaves the order of the others as it was.
INSTANTIATE_TEST_SUITE_P(
    Bench, FusemillMarginVerify,
    ::testing::Values(SMarginCase{"three conditions", "0", {"data=4604 => 0 data=3840 => 0", "data=4604 => 0 data=3808 => 0", "data=460c => 0 data=3840 => 0"}},
                      SMarginCase{"SkipCrc8 leaves out the middle one", "1", {"data=4604 => 0 data=3840 => 0", "data=460c => 0 data=3840 => 0"}}),
    CaseName());

}  // namespace
