// How fast ROM files load, against outside tools on the same files in the
// same run: our Intel HEX load against objcopy converting it to binary, our
// .qmf load (read and SHA-256) against openssl hashing the file.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <cryptopp/sha.h>

#include "omniburn/core/ProgramFile.h"

extern char** environ;

namespace {

constexpr size_t kImageSize = 16 << 20;
constexpr int kRounds = 5;

double Seconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) {
        std::fprintf(stderr, "rom_load_bench: a measured step failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a tool without a shell, its output discarded; true when it exits with 0.
bool Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool LoadAndClose(int (*load)(ProgramFile**, const char*), const std::string& path) {
    ProgramFile* file = nullptr;
    if (load(&file, path.c_str()) != 0) return false;
    return PF_Close(file) == 0;
}

// The peak resident size since the last reset, in bytes.
long PeakResident(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
    return 0;
}

void Report(const char* what, double ours, const char* tool, double theirs, double goal) {
    std::printf("%-10s ours %7.3f s  %-28s %7.3f s  ratio %.2f (goal <= %.1f)\n", what, ours, tool, theirs,
                ours / theirs, goal);
}

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "rom-load-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    const std::string bin = folder + "/image.bin", hex = folder + "/image.hex", qmf = folder + "/image.qmf";
    const std::string converted = folder + "/converted.bin";

    std::string image(kImageSize, '\0');
    std::mt19937_64 random(16);
    for (size_t i = 0; i < kImageSize; i += 8) {
        const uint64_t word = random();
        std::memcpy(&image[i], &word, 8);
    }
    std::ofstream(bin, std::ios::binary) << image;
    if (!Run({"srec_cat", bin, "-binary", "-o", hex, "-intel", "-output_block_size=32"})) return 1;
    ProgramFile* raw = nullptr;
    if (PF_LoadBin(&raw, bin.c_str()) != 0 || PF_SaveQmf(raw, qmf.c_str()) != 0) return 1;
    PF_Close(raw);

    // Check the HEX load once, and measure its memory while at it.
    const long before = PeakResident(true);
    ProgramFile* loaded = nullptr;
    if (PF_LoadHex(&loaded, hex.c_str()) != 0) return 1;
    const long peak = PeakResident(false);
    std::string back(kImageSize, '\0');
    const bool same = PF_Read(loaded, 0, kImageSize, reinterpret_cast<uint8_t*>(back.data())) == 0 && back == image;
    const int blocks = PF_GetBlockCount(loaded);
    PF_Close(loaded);
    if (!same) {
        std::fprintf(stderr, "rom_load_bench: the HEX file did not load to its image\n");
        return 1;
    }

    // Best of several rounds, the four steps interleaved so that a busy
    // machine slows all of them alike.
    double hexOurs = 1e9, hexObjcopy = 1e9, qmfOurs = 1e9, qmfOpenssl = 1e9, hashAlone = 1e9;
    const std::string qmfBytes = [&] {
        std::ifstream in(qmf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    for (int round = 0; round < kRounds; ++round) {
        hexOurs = std::min(hexOurs, Seconds([&] { return LoadAndClose(PF_LoadHex, hex); }));
        hexObjcopy = std::min(hexObjcopy, Seconds([&] { return Run({"objcopy", "-I", "ihex", "-O", "binary", hex, converted}); }));
        qmfOurs = std::min(qmfOurs, Seconds([&] { return LoadAndClose(PF_LoadQmf, qmf); }));
        qmfOpenssl = std::min(qmfOpenssl, Seconds([&] { return Run({"openssl", "dgst", "-sha256", qmf}); }));
        hashAlone = std::min(hashAlone, Seconds([&] {
            CryptoPP::SHA256 digest;
            uint8_t out[32];
            digest.Update(reinterpret_cast<const uint8_t*>(qmfBytes.data()), qmfBytes.size());
            digest.Final(out);
            return true;
        }));
    }

    std::printf("ROM file loads, 16 MiB of random data, best of %d rounds\n", kRounds);
    std::printf("Intel HEX: %.1f MiB file, %d records of 32 bytes; load peak %.1f MiB above the start (%.1fx the data)\n",
                double(std::filesystem::file_size(hex)) / (1 << 20), blocks, double(peak - before) / (1 << 20),
                double(peak - before) / kImageSize);
    Report("Intel HEX", hexOurs, "objcopy -I ihex -O binary", hexObjcopy, 1.0);
    Report(".qmf", qmfOurs, "openssl dgst -sha256", qmfOpenssl, 1.3);
    // What the .qmf load cannot go below: Crypto++ hashing the bytes already in memory.
    std::printf("%-10s Crypto++ SHA-256 of the same bytes in memory %.3f s, %.2f of openssl\n", "", hashAlone,
                hashAlone / qmfOpenssl);
    std::filesystem::remove_all(folder);
    return 0;
}
