// ROM files, whole process against whole process on the same files in the
// same run, at 1, 16 and 64 MiB of random bytes:
// - HEX -> .bin: `omniburn-cli convert` against `objcopy -I ihex -O binary`;
// - .qmf load with its digest check: `omniburn-cli info` against
//   `openssl dgst -sha256` of the same file;
// - .qmf -> .hex: `omniburn-cli convert` against `objcopy -I binary -O ihex`
//   of the same bytes, both with 16-byte records;
// - HEX -> HEX: `omniburn-cli convert` against `objcopy -I ihex -O ihex`;
// - HEX info: `omniburn-cli info` (every check of Load, a line per block)
//   against `objcopy -I ihex -O binary` to /dev/null;
// - HEX dry run and Verify: `omniburn-cli program --dry-run` and `verify` of
//   the 912x product on the simulated bench, which load the whole image as
//   the window does (a block record and the bytes of every record) and plan
//   it, against `objcopy -I ihex -O binary` to /dev/null; their memory also
//   as bytes per image byte.
// The HEX input is srec_cat's (16-byte records, type 04 addresses). Every
// output is checked: raw images byte for byte, HEX files by objcopy turning
// them back into the image (the first of each side) and by their digest
// (the rest), info's text, the dry run's plan and verify's status, and
// openssl's digest against the file.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <cryptopp/sha.h>

#include "bench/BenchSupport.h"

namespace {

const std::string kCli = OMNIBURN_BIN_DIR "/omniburn-cli";

std::string Digest(const std::string& bytes) {
    uint8_t digest[CryptoPP::SHA256::DIGESTSIZE];
    CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string text;
    for (uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Checks HEX outputs of one side: the first turns back into the image, the
// others are the same file as the first.
class HexCheck {
public:
    HexCheck(std::string folder, const std::string& image, std::string what)
        : m_folder(std::move(folder)), m_image(image), m_what(std::move(what)) {}

    void operator()(const std::string& hex) {
        const std::string digest = Digest(bench::ReadFile(hex));
        if (m_digest.empty()) {
            const std::string back = m_folder + "/check.bin";
            bench::RunProcess({"objcopy", "-I", "ihex", "-O", "binary", hex, back});
            bench::ExpectFile(back, m_image, m_what.c_str());
            m_digest = digest;
        } else if (digest != m_digest) {
            bench::Fail("%s: %s differs from the first run's output", m_what.c_str(), hex.c_str());
        }
    }

private:
    std::string m_folder;
    const std::string& m_image;
    std::string m_what;
    std::string m_digest;
};

// info's listing of a HEX file of 16-byte records from 0: every block, in order.
void ExpectHexInfo(const std::string& path, size_t size) {
    const std::string text = bench::ReadFile(path);
    const size_t records = size / 16;
    char last[96];
    std::snprintf(last, sizeof last, "Block %zu: name \"\" start 0x%08zX length 0x00000010 (16)\nModified: no\n",
                  records - 1, size - 16);
    if (text.rfind("Format: hex\nChip ID: \nID mask: none\nBlocks: " + std::to_string(records) +
                       "\nBlock 0: name \"\" start 0x00000000 length 0x00000010 (16)\n",
                   0) != 0 ||
        text.find(last) == std::string::npos || text.size() < records * 60 ||
        text.compare(text.size() - 23, 23, "Load file successfully\n") != 0)
        bench::Fail("omniburn-cli info of the HEX file printed %zu bytes beginning:\n%.300s", text.size(), text.c_str());
}

// A dry run of the whole image on the 912x: one write per region it falls in, refused past the chip's 16 KiB.
void ExpectDryRun(const std::string& path, size_t size) {
    const std::string text = bench::ReadFile(path);
    const std::string first = "would write blocks 0-503 0x00000000-0x00001F7F (8064 bytes) into Firmware Code0\n";
    char beyond[128];
    std::snprintf(beyond, sizeof beyond, "would write blocks 1024-%zu 0x00004000-0x%08zX (%zu bytes) into no region\n",
                  size / 16 - 1, size - 1, size - 0x4000);
    if (text.rfind(first, 0) != 0 || text.find(beyond) == std::string::npos ||
        text.find("Dry run failed (KV_PF_OUT_OF_MEM_RANGE)\n") == std::string::npos)
        bench::Fail("omniburn-cli program --dry-run printed:\n%.600s", text.c_str());
}

// The demo's 912x workspace and the simulated bench with the chip on board 0,
// for the processes the runner starts (it takes the environment it is started with).
void SetUpBench(const std::string& folder) {
    bench::WriteFile(folder + "/Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
    bench::WriteFile(folder + "/Benchsim.ini", "[Main]\nBoardCount=1\n[Board0]\nChip=912x\n");
    setenv("HUBLANE_CONFIG", (folder + "/Hublane.ini").c_str(), 1);
    setenv("BENCHSIM_CONFIG", (folder + "/Benchsim.ini").c_str(), 1);
    const std::string demo = OMNIBURN_BIN_DIR "/workspace";
    std::filesystem::create_directories(folder + "/workspace/ProductList");
    std::filesystem::copy_file(demo + "/ProductList/AC912x OTP.ini", folder + "/workspace/ProductList/AC912x OTP.ini");
    std::filesystem::create_symlink(demo + "/libFusemill.so", folder + "/workspace/libFusemill.so");
}

// The dry run and Verify of the image, in bytes per image byte: what they
// take more than the same command on the 912x sample (the process with the
// plug-in and its Qt libraries), and the whole peak.
void BytesPerImageByte(const std::string& what, const bench::Pair& pair, double basePeakMiB, size_t size) {
    const double peak = bench::Summarize(bench::Peaks(pair.ours)).median;
    const double image = double(size) / (1 << 20);
    const double grown = (peak - basePeakMiB) / image;
    std::printf("%-34s %.2f bytes per image byte (%.1f MiB, %.1f MiB of it the process with the plug-in), "
                "%.2f with it  goal <= 5.00  %s\n",
                (what + "  memory").c_str(), grown, peak, basePeakMiB, peak / image, grown <= 5.0 ? "met" : "NOT MET");
    std::fflush(stdout);
}

void ExpectInfo(const std::string& path, size_t size) {
    char block[96];
    std::snprintf(block, sizeof block, "Block 0: name \"\" start 0x00000000 length 0x%08zX (%zu)\n", size, size);
    const std::string text = bench::ReadFile(path);
    if (text.find("Format: qmf\n") == std::string::npos || text.find("Blocks: 1\n") == std::string::npos ||
        text.find(block) == std::string::npos || text.find("Load file successfully\n") == std::string::npos)
        bench::Fail("omniburn-cli info printed:\n%s", text.c_str());
}

// A case that writes a file: ours, objcopy with its output flushed (the
// reference: the same durable file), and objcopy as it runs, unflushed,
// shown without a goal so that the flush's share is plain.
struct Writing {
    bench::Pair flushed;
    bench::Pair unflushed;
};

Writing MeasureWriting(int rounds, const std::function<bench::Sample()>& ours,
                       const std::vector<std::string>& objcopy, const std::function<void()>& check) {
    const std::string& output = objcopy.back();
    auto samples = bench::InterleaveArms(rounds, {ours,
                                                  [&] {
                                                      const bench::Sample s = bench::RunProcessFlushed(objcopy, output);
                                                      check();
                                                      return s;
                                                  },
                                                  [&] {
                                                      const bench::Sample s = bench::RunProcess(objcopy);
                                                      check();
                                                      return s;
                                                  }});
    return {{samples[0], samples[1]}, {samples[0], samples[2]}};
}

void Report(const std::string& what, const Writing& writing, const std::string& objcopy, double timeGoal,
            double peakGoal) {
    bench::TimeLine(what, writing.flushed, objcopy + " + fsync", timeGoal);
    bench::TimeLine(what, writing.unflushed, objcopy + " unflushed", 0);
    if (peakGoal > 0) bench::PeakLine(what, writing.flushed, objcopy, peakGoal);
}

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "rom-file-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) bench::Fail("no temporary folder");
    SetUpBench(folder);
    bench::Runner::Start();
    bench::PrintLoad();
    const std::string workspace = folder + "/workspace";
    const auto dryRun = [&](const std::string& image) {
        return std::vector<std::string>{kCli, "-w", workspace, "program", "-p", "AC912x OTP", "--dry-run", "-f", image};
    };
    const auto verify = [&](const std::string& image) {
        return std::vector<std::string>{kCli, "-w", workspace, "verify", "-p", "AC912x OTP", "-f", image};
    };
    // The process with the plug-in, on the 912x sample (8 KiB).
    std::vector<double> basePeaks;
    for (int i = 0; i < 5; ++i)
        basePeaks.push_back(bench::RunProcess(dryRun(OMNIBURN_BIN_DIR "/workspace/samples/AC912x.hex")).peakMiB);
    const double basePeak = bench::Summarize(basePeaks).median;
    std::printf("ROM files: median (min-max) of interleaved runs, whole processes. Ours flushes every file it\n"
                "writes to the disk (fsync) before it replaces the target; objcopy does not, so the reference\n"
                "is objcopy with its output flushed after it exits, inside its measured time; the line after\n"
                "it shows objcopy unflushed, without a goal\n");

    for (const size_t mib : {1, 16, 64}) {
        const size_t size = mib << 20;
        const int rounds = mib == 64 ? 7 : 15;
        const int loadRounds = 31;  // a load takes milliseconds; more rounds steady its median
        const std::string label = std::to_string(mib) + " MiB";
        std::string image(size, '\0');
        std::mt19937_64 random(mib);
        for (size_t i = 0; i < size; i += 8) {
            const uint64_t word = random();
            std::memcpy(&image[i], &word, 8);
        }
        const std::string bin = folder + "/image.bin", hex = folder + "/image.hex", qmf = folder + "/image.qmf";
        bench::WriteFile(bin, image);
        bench::RunProcess({"srec_cat", bin, "-binary", "-o", hex, "-intel", "-output_block_size=16"});
        bench::RunProcess({kCli, "convert", "-f", bin, "-o", qmf});
        const std::string qmfDigest = Digest(bench::ReadFile(qmf));
        std::printf("%s: image.hex %.1f MiB, image.qmf %.1f MiB, %d rounds (loads %d)\n", label.c_str(),
                    double(std::filesystem::file_size(hex)) / (1 << 20),
                    double(std::filesystem::file_size(qmf)) / (1 << 20), rounds, loadRounds);

        const std::string ours = folder + "/ours", theirs = folder + "/theirs";
        const Writing toBin = MeasureWriting(
            rounds,
            [&] {
                const bench::Sample s = bench::RunProcess({kCli, "convert", "-f", hex, "-o", ours + ".bin"});
                bench::ExpectFile(ours + ".bin", image, "omniburn-cli convert to .bin");
                return s;
            },
            {"objcopy", "-I", "ihex", "-O", "binary", hex, theirs + ".bin"},
            [&] { bench::ExpectFile(theirs + ".bin", image, "objcopy -O binary"); });
        Report("HEX -> .bin " + label, toBin, "objcopy -I ihex -O binary", mib >= 16 ? 1.0 : 0, 2.0);

        bench::Pair load = bench::Interleave(
            loadRounds,
            [&] {
                const bench::Sample s = bench::RunProcess({kCli, "info", "-f", qmf}, ours + ".txt");
                ExpectInfo(ours + ".txt", size);
                return s;
            },
            [&] {
                const bench::Sample s = bench::RunProcess({"openssl", "dgst", "-sha256", qmf}, theirs + ".txt");
                if (bench::ReadFile(theirs + ".txt").find("= " + qmfDigest) == std::string::npos)
                    bench::Fail("openssl printed another digest: %s", bench::ReadFile(theirs + ".txt").c_str());
                return s;
            });
        bench::TimeLine(".qmf load " + label, load, "openssl dgst -sha256", 1.2);

        HexCheck oursHex(folder, image, "omniburn-cli convert to .hex"), theirsHex(folder, image, "objcopy -O ihex");
        const Writing toHex = MeasureWriting(
            rounds,
            [&] {
                const bench::Sample s =
                    bench::RunProcess({kCli, "convert", "-f", qmf, "-o", ours + ".hex", "--record-size", "16"});
                oursHex(ours + ".hex");
                return s;
            },
            {"objcopy", "-I", "binary", "-O", "ihex", bin, theirs + ".hex"}, [&] { theirsHex(theirs + ".hex"); });
        Report(".qmf -> .hex " + label, toHex, "objcopy -I binary -O ihex", 1.0, 0);

        const bench::Pair info = bench::Interleave(
            rounds,
            [&] {
                const bench::Sample s = bench::RunProcess({kCli, "info", "-f", hex}, ours + ".txt");
                ExpectHexInfo(ours + ".txt", size);
                return s;
            },
            [&] { return bench::RunProcess({"objcopy", "-I", "ihex", "-O", "binary", hex, "/dev/null"}); });
        bench::TimeLine("HEX info " + label, info, "objcopy -I ihex -O binary >/dev/null", mib == 64 ? 1.5 : 0);
        bench::PeakLine("HEX info " + label, info, "objcopy -I ihex -O binary >/dev/null", mib == 64 ? 2.0 : 0);

        const bench::Pair dry = bench::Interleave(
            rounds,
            [&] {
                const bench::Sample s = bench::RunProcessEnding(dryRun(hex), ours + ".txt", 3);
                ExpectDryRun(ours + ".txt", size);
                return s;
            },
            [&] { return bench::RunProcess({"objcopy", "-I", "ihex", "-O", "binary", hex, "/dev/null"}); });
        bench::TimeLine("HEX dry run " + label, dry, "objcopy -I ihex -O binary >/dev/null", 0);
        bench::PeakLine("HEX dry run " + label, dry, "objcopy -I ihex -O binary >/dev/null", 0);
        BytesPerImageByte("HEX dry run " + label, dry, basePeak, size);
        const bench::Pair checked = bench::Interleave(
            rounds,
            [&] {
                const bench::Sample s = bench::RunProcessEnding(verify(hex), ours + ".txt", 1);
                // A fresh chip: nothing to compare with, once the whole image is loaded.
                if (bench::ReadFile(ours + ".txt").rfind("Verify failed (KV_MP_UNKNOWN_ERROR)", 0) != 0)
                    bench::Fail("omniburn-cli verify printed: %s", bench::ReadFile(ours + ".txt").c_str());
                return s;
            },
            [&] { return bench::RunProcess({"objcopy", "-I", "ihex", "-O", "binary", hex, "/dev/null"}); });
        BytesPerImageByte("HEX Verify " + label, checked, basePeak, size);

        HexCheck oursRecords(folder, image, "omniburn-cli convert HEX to HEX"),
            theirsRecords(folder, image, "objcopy -I ihex -O ihex");
        const Writing records = MeasureWriting(
            rounds,
            [&] {
                const bench::Sample s = bench::RunProcess({kCli, "convert", "-f", hex, "-o", ours + ".hex"});
                oursRecords(ours + ".hex");
                return s;
            },
            {"objcopy", "-I", "ihex", "-O", "ihex", hex, theirs + ".hex"}, [&] { theirsRecords(theirs + ".hex"); });
        Report("HEX -> HEX " + label, records, "objcopy -I ihex -O ihex", 0, 2.0);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
