// ROM files, whole process against whole process on the same files in the
// same run, at 1, 16 and 64 MiB of random bytes:
// - HEX -> .bin: `omniburn-cli convert` against `objcopy -I ihex -O binary`;
// - .qmf load with its digest check: `omniburn-cli info` against
//   `openssl dgst -sha256` of the same file;
// - .qmf -> .hex: `omniburn-cli convert` against `objcopy -I binary -O ihex`
//   of the same bytes, both with 16-byte records;
// - HEX -> HEX: `omniburn-cli convert`, which holds every record as a block
//   as the window's Load does, against `objcopy -I ihex -O ihex`.
// The HEX input is srec_cat's (16-byte records, type 04 addresses). Every
// output is checked: raw images byte for byte, HEX files by objcopy turning
// them back into the image (the first of each side) and by their digest
// (the rest), info's text and openssl's digest against the file.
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
    bench::Runner::Start();
    std::string folder = (std::filesystem::temp_directory_path() / "rom-file-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) bench::Fail("no temporary folder");
    bench::PrintLoad();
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
        Report("HEX -> HEX, records held " + label, records, "objcopy -I ihex -O ihex", 0, 2.0);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
