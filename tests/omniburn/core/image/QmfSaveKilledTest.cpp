// Saves of a 16 MiB image killed at random moments: the target is always
// the old file or the new one, whole, and nothing a killed save leaves
// outlives the next save. A target with another hard link is refused, so
// it and its link keep the old content.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <linux/magic.h>
#include <random>
#include <set>
#include <string>

#include "omniburn/core/image/ProgramFileProblem.h"
#include "shared/common/AtomicFile.h"
#include "tests/omniburn/core/image/RomFileSupport.h"
#include "tests/support/CaseName.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 200;
constexpr size_t kImageSize = 16 << 20;

// A folder in memory where there is one, so that 200 saves take seconds:
// what a killed process leaves does not depend on the disk.
class SaveFolder {
public:
    SaveFolder() {
        struct statfs shm {};
        std::string pattern = statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0
                                  ? "/dev/shm/omniburn-test-XXXXXX"
                                  : (fs::temp_directory_path() / "omniburn-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~SaveFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path m_path;
};

// Which of `contents` the file holds whole: 0 or 1, or -1 for neither.
int Holds(const std::string& path, const std::string (&contents)[2]) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    int which = -1;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
        void* bytes = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (bytes != MAP_FAILED) {
            for (int i = 0; i < 2; ++i)
                if (contents[i].size() == size_t(st.st_size) && std::memcmp(bytes, contents[i].data(), contents[i].size()) == 0)
                    which = i;
            munmap(bytes, size_t(st.st_size));
        }
    }
    if (fd >= 0) close(fd);
    return which;
}

// The time a save takes in a child process, from the fork to its end.
std::chrono::microseconds ChildSaveTime(ProgramFile* image, const std::string& target, bool saves) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) _exit(PF_SaveQmf(image, target.c_str()) == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (saves ? 0 : 1));
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

ProgramFilePtr Image(uint8_t seed) {
    std::string bytes(kImageSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(seed + i * 31 + (i >> 12));
    ProgramFile* raw = nullptr;
    TempDir dir;
    EXPECT_EQ(PF_LoadBin(&raw, dir.Write("image.bin", bytes).c_str()), 0);
    return ProgramFilePtr(raw);
}

struct KilledCase {
    const char* what;
    bool hardLinked;
};
void PrintTo(const KilledCase& c, std::ostream* out) { *out << c.what; }

class QmfSaveKilled : public ::testing::TestWithParam<KilledCase> {};

TEST_P(QmfSaveKilled, LeavesTheOldFileOrTheNewOneWholeAndNothingBehind) {
    SaveFolder folder;
    const std::string target = folder.File("AC912x.qmf"), link = folder.File("link.qmf");
    // Two images saved in turn: each run starts from one of them and must end in one of them.
    const ProgramFilePtr images[2] = {Image(1), Image(2)};
    std::string contents[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(PF_SaveQmf(images[i].get(), target.c_str()), 0);
        contents[i] = TempDir::Read(target);
    }
    ASSERT_NE(contents[0], contents[1]);
    if (GetParam().hardLinked) {
        fs::create_hard_link(target, link);
        ASSERT_EQ(PF_SaveQmf(images[1].get(), target.c_str()), KV_PF_SAVE_FAILED);
        EXPECT_EQ(KVProgramFileProblem(),
                  target + " has 2 hard links; saving would break them: save under another name");
    }
    // Kills fall anywhere from the fork to a little after the save would have ended.
    const int64_t longest = ChildSaveTime(images[1].get(), target, !GetParam().hardLinked).count() * 6 / 5 + 1;
    const std::set<std::string> expected = GetParam().hardLinked ? std::set<std::string>{"AC912x.qmf", "link.qmf"}
                                                                 : std::set<std::string>{"AC912x.qmf"};

    std::mt19937 random(29);
    int mixed = 0, leftBehind = 0, replaced = 0, hiddenSeen = 0;
    // What a kill left: it must go with the next save that gets as far as
    // opening the target (the next run's may be killed before it does).
    const auto leftAfterTheNextSave = [&] {
        std::set<std::string> entries = folder.Entries();
        for (const std::string& name : expected) entries.erase(name);
        if (entries.empty()) return 0;
        hiddenSeen += int(entries.size());
        if (!GetParam().hardLinked) {
            KVAtomicFile next;
            EXPECT_TRUE(next.Open(target));
        }
        int left = 0;
        for (const std::string& name : folder.Entries()) left += expected.count(name) ? 0 : 1;
        return left;
    };
    for (int run = 0; run < kRuns; ++run) {
        const int before = Holds(target, contents);
        ASSERT_GE(before, 0);
        const pid_t child = fork();
        if (child == 0) _exit(PF_SaveQmf(images[1 - before].get(), target.c_str()) == 0 ? 0 : 1);
        const long wait = long(random() % uint64_t(longest));
        const timespec pause{wait / 1000000, (wait % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        const int now = Holds(target, contents);
        if (now < 0) ++mixed;
        if (now != before) ++replaced;
        if (GetParam().hardLinked) {
            EXPECT_EQ(Holds(link, contents), before) << "run " << run;
        }
        leftBehind += leftAfterTheNextSave();
    }

    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(leftBehind, 0);
    if (GetParam().hardLinked) {
        EXPECT_EQ(replaced, 0);
    } else {
        EXPECT_GT(replaced, 0) << "some saves must end before their kill";
        EXPECT_LT(replaced, kRuns) << "and some must be killed";
    }
    std::printf("%d killed saves: %d replaced the target, %d mixed, %d hidden names seen after a kill, %d left behind\n",
                kRuns, replaced, mixed, hiddenSeen, leftBehind);
}

INSTANTIATE_TEST_SUITE_P(Cases, QmfSaveKilled, ::testing::Values(KilledCase{"a plain target", false},
                                                                 KilledCase{"a hard-linked target", true}),
                         CaseName());

}  // namespace
