#include "shared/common/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <map>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;
constexpr uid_t kSaver = 65533;  // a user who is neither the files' owner nor the folders'; also a group

bool IsRoot() { return geteuid() == 0; }

// Whether the folder's file system makes unnamed files (O_TMPFILE); where it
// does not, a save names its temporary and a killed one leaves it for the next.
bool TakesUnnamedFiles(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

size_t EntryCount(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

// Every entry under a folder as lstat sees it, with the content of regular files.
std::map<std::string, std::string> Entries(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_uid) + " " + std::to_string(st.st_nlink);
        if (S_ISREG(st.st_mode)) what += " " + TempDir::Read(entry.path());
        if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
        entries[entry.path().string()] = what;
    }
    return entries;
}

// Runs `body` in a child process, as `uid` when given; true when it exits with 0.
bool InChild(const std::function<bool()>& body, uid_t uid = uid_t(-1), gid_t gid = gid_t(-1)) {
    const pid_t child = fork();
    if (child == 0) {
        if (gid != gid_t(-1) && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0)) _exit(3);
        if (uid != uid_t(-1) && setresuid(uid, uid, uid) != 0) _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir.Write("data.bin", "old");
    {
        KVAtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("new content"));
        EXPECT_EQ(TempDir::Read(path), "old");
        if (TakesUnnamedFiles(dir.Path())) {
            EXPECT_EQ(EntryCount(dir.Path()), 1u);  // nothing named while it is written
        }
    }  // destroyed without Commit
    EXPECT_EQ(TempDir::Read(path), "old");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);

    KVAtomicFile file;
    ASSERT_TRUE(file.Open(path));
    std::string big(3 << 20, 'x');  // larger than the internal buffer
    ASSERT_TRUE(file.Write("head"));
    ASSERT_TRUE(file.Write(big));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(TempDir::Read(path), "head" + big);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(AtomicFile, MissingFolderFails) {
    TempDir dir;
    KVAtomicFile file;
    EXPECT_FALSE(file.Open(dir.File("none/x")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(file.Error().find(dir.File("none/x")), std::string::npos) << file.Error();
}

// Another user's file that anyone may write, in a folder of `mode` that the saver reaches.
std::string OtherUsersFile(const TempDir& d, mode_t mode) {
    chmod(d.Path().c_str(), 0755);
    fs::create_directory(d.File("folder"));
    chmod(d.File("folder").c_str(), mode);
    const std::string file = d.Write("folder/image.qmf", "old");
    chmod(file.c_str(), 0666);
    chown(file.c_str(), kOtherUser, kOtherGroup);
    return file;
}

// Targets a save must refuse, leaving every file as it was.
struct RefusedCase {
    const char* what;
    bool needsRoot;
    std::function<std::string(const TempDir&)> make;  // the path to save to
    int error;
    const char* says = "";     // in the message after the path
    uid_t saver = uid_t(-1);   // the user who saves; -1: the test's own
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

const RefusedCase kRefused[] = {
    {"a FIFO", false, [](const TempDir& d) { mkfifo(d.File("fifo").c_str(), 0644); return d.File("fifo"); }, EINVAL},
    {"a link to a FIFO", false,
     [](const TempDir& d) {
         mkfifo(d.File("fifo").c_str(), 0644);
         fs::create_symlink("fifo", d.File("link.qmf"));
         return d.File("link.qmf");
     },
     EINVAL},
    {"a link to a device node", true,
     [](const TempDir& d) {
         mknod(d.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         fs::create_symlink(d.File("null"), d.File("link.qmf"));
         return d.File("link.qmf");
     },
     EINVAL},
    {"a folder", false, [](const TempDir& d) { fs::create_directory(d.File("sub")); return d.File("sub"); }, EISDIR},
    {"a link to a folder", false,
     [](const TempDir& d) {
         fs::create_directory(d.File("sub"));
         fs::create_symlink("sub", d.File("link.qmf"));
         return d.File("link.qmf");
     },
     EISDIR},
    {"a dangling link", false,
     [](const TempDir& d) {
         fs::create_symlink("missing.qmf", d.File("link.qmf"));
         return d.File("link.qmf");
     },
     ENOENT},
    {"a link planted by another user in a sticky folder", true,
     [](const TempDir& d) {
         const std::string victim = d.Write("victim", "secret");
         chmod(victim.c_str(), 0600);
         fs::create_directory(d.File("shared"));
         chmod(d.File("shared").c_str(), 01777);
         fs::create_symlink(victim, d.File("shared/image.qmf"));
         lchown(d.File("shared/image.qmf").c_str(), kOtherUser, kOtherGroup);
         return d.File("shared/image.qmf");
     },
     EACCES},
    // Replacing would cut the other name off the content; writing into the
    // file instead would leave it half old, half new when the save is killed.
    {"a file with another hard link", false,
     [](const TempDir& d) {
         d.Write("image.qmf", "old");
         fs::create_hard_link(d.File("image.qmf"), d.File("other.qmf"));
         return d.File("image.qmf");
     },
     EMLINK, "image.qmf has 2 hard links; saving would break them: save under another name"},
    {"another user's file in a sticky folder", true,
     [](const TempDir& d) { return OtherUsersFile(d, 01777); },
     EPERM, "image.qmf is another user's file in a sticky folder, which only its owner may replace: save under another name",
     kSaver},
    {"a file whose owner the saver cannot give a new file", true,
     [](const TempDir& d) { return OtherUsersFile(d, 0777); },
     EPERM, "image.qmf belongs to another user; a saved file could not keep its owner: save under another name", kSaver},
    {"a file of the saver's in a group the saver is not in", true,
     [](const TempDir& d) {
         chmod(d.Path().c_str(), 0755);
         fs::create_directory(d.File("mine"));
         chown(d.File("mine").c_str(), kSaver, kSaver);
         const std::string file = d.Write("mine/image.qmf", "old");
         chown(file.c_str(), kSaver, kOtherGroup);
         return file;
     },
     EPERM, "image.qmf belongs to a group you are not in; a saved file could not keep its group: save under another name",
     kSaver},
};

class AtomicFileRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AtomicFileRefuses, AndChangesNothing) {
    const RefusedCase& c = GetParam();
    if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "needs root to make another user's file, link or a device node";
    TempDir dir;
    const std::string path = c.make(dir);
    const auto before = Entries(dir.Path());
    // The refusal is checked where the save runs, which may be another user's process.
    EXPECT_TRUE(InChild(
        [&] {
            KVAtomicFile file;
            const bool saved = file.Open(path) && file.Write("new") && file.Commit();
            const int error = errno;
            const bool says = file.Error().find(c.says) != std::string::npos && !file.Error().empty();
            if (!says) std::fprintf(stderr, "the message: %s\n", file.Error().c_str());
            if (error != c.error) std::fprintf(stderr, "errno %d, not %d\n", error, c.error);
            return !saved && error == c.error && says;
        },
        c.saver, c.saver));
    EXPECT_EQ(Entries(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileRefuses, ::testing::ValuesIn(kRefused), CaseName());

// Links that are followed: the file they name gets the content, the link stays.
struct FollowedCase {
    const char* what;
    bool needsRoot;
    bool stickyFolder;
    uid_t folderOwner;  // -1: the caller
    uid_t linkOwner;    // -1: the caller
};
void PrintTo(const FollowedCase& c, std::ostream* out) { *out << c.what; }

class AtomicFileFollows : public ::testing::TestWithParam<FollowedCase> {};

TEST_P(AtomicFileFollows, TheLinkToItsFile) {
    const FollowedCase& c = GetParam();
    if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "needs root to give a folder or link to another user";
    TempDir dir;
    const std::string real = dir.Write("real.ini", "a");
    fs::create_directory(dir.File("links"));
    fs::create_symlink(real, dir.File("links/link.ini"));
    if (c.linkOwner != uid_t(-1)) lchown(dir.File("links/link.ini").c_str(), c.linkOwner, kOtherGroup);
    if (c.folderOwner != uid_t(-1)) chown(dir.File("links").c_str(), c.folderOwner, kOtherGroup);
    if (c.stickyFolder) chmod(dir.File("links").c_str(), 01777);
    ASSERT_TRUE(KVWriteFileAtomically(dir.File("links/link.ini"), "b"));
    EXPECT_TRUE(fs::is_symlink(dir.File("links/link.ini")));
    EXPECT_EQ(TempDir::Read(real), "b");
    EXPECT_EQ(EntryCount(dir.File("links")), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileFollows, ::testing::Values(
    FollowedCase{"a link in an ordinary folder", false, false, uid_t(-1), uid_t(-1)},
    FollowedCase{"the callers own link in a sticky folder", false, true, uid_t(-1), uid_t(-1)},
    FollowedCase{"a link of the sticky folders owner", true, true, kOtherUser, kOtherUser},
    FollowedCase{"another users link in a folder that is not sticky", true, false, uid_t(-1), kOtherUser}),
    CaseName());

TEST(AtomicFile, RefusesAWriteProtectedFileAsCpWould) {
    TempDir dir;
    fs::create_directory(dir.File("mine"));
    const std::string path = dir.Write("mine/image.qmf", "old");
    chmod(path.c_str(), 0444);
    uid_t user = uid_t(-1);
    gid_t group = gid_t(-1);
    if (IsRoot()) {  // root may write anything: the refusal is an ordinary user's
        user = kOtherUser;
        group = kOtherGroup;
        chmod(dir.Path().c_str(), 0755);
        chown(dir.File("mine").c_str(), user, group);
        chown(path.c_str(), user, group);
    }
    EXPECT_TRUE(InChild([&] { return !KVWriteFileAtomically(path, "new") && errno == EACCES; }, user, group));
    EXPECT_EQ(TempDir::Read(path), "old");
    EXPECT_EQ(EntryCount(dir.File("mine")), 1u);
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.Write("image.qmf", "old content");
    chmod(path.c_str(), 0640);
    struct stat before {};
    stat(path.c_str(), &before);

    ASSERT_TRUE(KVWriteFileAtomically(path, "new"));
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(TempDir::Read(path), "new");
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed into place, never the old one written into";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// Names are bytes, as long as the file system takes: the hidden name of a
// replacement is shortened to fit.
TEST(AtomicFile, SavesEveryNameTheFileSystemTakes) {
    TempDir dir;
    const long longest = pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    for (const std::string& name : {std::string(size_t(longest), 'n'), std::string(size_t(longest) - 5, 'n') + ".qmf",
                                    std::string("bad\xff\xfe.qmf"), std::string(size_t(longest) - 3, '\xe9') + ".qm"}) {
        SCOPED_TRACE(name.size());
        const std::string path = dir.File(name);
        ASSERT_TRUE(KVWriteFileAtomically(path, "first")) << "a new file";
        ASSERT_TRUE(KVWriteFileAtomically(path, "second")) << "a replacement";
        EXPECT_EQ(TempDir::Read(path), "second");
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
        fs::remove(path);
    }
    KVAtomicFile file;
    EXPECT_FALSE(file.Open(dir.File(std::string(size_t(longest) + 1, 'n'))));
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(AtomicFile, KeepsTheOwnerOfAFileItReplaces) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    const std::string path = dir.Write("image.qmf", "old");
    chown(path.c_str(), kOtherUser, kOtherGroup);
    chmod(path.c_str(), 0604);
    ASSERT_TRUE(KVWriteFileAtomically(path, "new"));
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(TempDir::Read(path), "new");
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_gid, kOtherGroup);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
}

// A filter that ends the process at any umask(2) call.
bool ForbidUmask() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The umask is the process's, shared by every thread creating files: a save reads
// it through the kernel, never by setting it.
TEST(AtomicFile, NewFileTakesTheUmaskWithoutChangingIt) {
    TempDir dir;
    const std::string path = dir.File("new.qmf");
    EXPECT_TRUE(InChild([&] {
        umask(027);
        if (!ForbidUmask()) return false;
        if (!KVWriteFileAtomically(path, "new")) return false;
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0640;
    }));
    EXPECT_EQ(TempDir::Read(path), "new");
}

TEST(AtomicFile, AKilledSaveLeavesNothingBehind) {
    TempDir dir;
    if (!TakesUnnamedFiles(dir.Path())) GTEST_SKIP() << "the file system of " << dir.Path() << " makes no unnamed files";
    const std::string path = dir.Write("image.qmf", "old");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        KVAtomicFile file;
        const std::string bytes(3 << 20, 'x');
        if (file.Open(path) && file.Write(bytes) && file.Write(bytes)) (void)!write(ready[1], "r", 1);
        pause();
        _exit(0);
    }
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(TempDir::Read(path), "old");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// A hidden name a killed save left (killed between naming its file and the
// rename, or on a file system without unnamed files) goes with the next save
// of the same target, as soon as no live save holds it; nothing else does.
TEST(AtomicFile, RemovesTemporariesOfItsTargetThatNoSaveHolds) {
    TempDir dir;
    const std::string longName(size_t(pathconf(dir.Path().c_str(), _PC_NAME_MAX)), 'n');
    for (const std::string& target : {std::string("image.qmf"), longName}) {
        SCOPED_TRACE(target.size());
        const std::string path = dir.Write(target, "old");
        const std::string hidden = "." + target.substr(0, std::min(target.size(), longName.size() - 8)) + ".";
        dir.Write(hidden + "Ab12Cd", "left by a killed save");
        const std::string held = dir.Write(hidden + "Xy34Zw", "a save under way");
        dir.Write(hidden + "Ab1", "not a name of ours: its suffix is too short");
        dir.Write(".other.qmf.Ab12Cd", "another file's");
        // A live save holds its file with a lock on it.
        const int fd = open(held.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
        ASSERT_TRUE(KVWriteFileAtomically(path, "new"));
        close(fd);
        EXPECT_FALSE(fs::exists(dir.File(hidden + "Ab12Cd")));
        EXPECT_TRUE(fs::exists(held));
        EXPECT_TRUE(fs::exists(dir.File(hidden + "Ab1")));
        EXPECT_TRUE(fs::exists(dir.File(".other.qmf.Ab12Cd")));
        EXPECT_EQ(TempDir::Read(path), "new");
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

}  // namespace
