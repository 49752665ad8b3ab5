// The objects processes share by name (mutex, shared memory, the
// connection count, the device lock, the default-serial area), in a folder
// of the test's own (the locks' names carry it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "droidpipe/AbstractLock.h"
#include "droidpipe/ConnectionCount.h"
#include "droidpipe/DefaultSerialArea.h"
#include "droidpipe/DeviceLock.h"
#include "droidpipe/NamedMutex.h"
#include "droidpipe/NamedSharedMemory.h"
#include "droidpipe/ProcessIdentity.h"
#include "droidpipe/SharedObjectFolder.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

using namespace droidpipe;

namespace {

// DROIDPIPE_SHM_DIR leads the shared objects into m_folder, so tests neither meet each other's
// objects nor those of a running program. The override sits in an optional so that SetUp can build
// it from the folder's path and TearDown can end it while the folder still exists.
class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override { m_shm.emplace("DROIDPIPE_SHM_DIR", m_folder.Path().string()); }
    void TearDown() override { m_shm.reset(); }
    // Counts entries of whatever kind directly in the folder, without descending into subfolders.
    size_t FilesLeft() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                                                 std::filesystem::directory_iterator()));
    }

    TempDir m_folder;
    std::optional<ScopedEnvironment> m_shm;
};

struct NameCase {
    const char* what;
    const wchar_t* name;
    const char* file;
};

class SharedObjectName : public NamedObjects, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SharedObjectName, KeepsPlainCharactersAndEscapesTheRest) {
    EXPECT_EQ(SharedObjectPath(GetParam().name), m_folder.File(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedObjectName, ::testing::Values(
    NameCase{"usb serial", L"Droidpipe-R58M12ab_c-d", "Droidpipe-R58M12ab_c-d"},
    NameCase{"network serial", L"Droidpipe-192.168.1.23:5555", "Droidpipe-192.168.1.23_3A5555"},
    NameCase{"slashes stay in the folder", L"Droidpipe-../../etc/x", "Droidpipe-.._2F.._2Fetc_2Fx"},
    NameCase{"non-ASCII by its bytes", L"Droidpipe-\u00fc", "Droidpipe-_C3_BC"}),
    CaseName());

TEST_F(NamedObjects, TheFolderIsDevShmUnlessNamed) {
    // SetUp has just set the variable, so it must go before the default can show.
    unsetenv("DROIDPIPE_SHM_DIR");
    EXPECT_EQ(SharedObjectFolder(), "/dev/shm");
}

TEST_F(NamedObjects, AMutexHasOneHolder) {
    // Two objects of one name exclude each other even within one process and thread: the mutex
    // belongs to the object that took it, not to the process.
    CNamedMutex first(L"Test-Mutex"), second(L"Test-Mutex");
    ASSERT_TRUE(first.Wait(0));
    EXPECT_FALSE(second.Wait(30)) << "held by the first";
    first.Release();
    EXPECT_TRUE(second.Wait(30));
}

// The waiter has to end up with the mutex that later comers also see. Were it left holding a
// removed one, third would get a fresh mutex of the same name at once and got would turn false.
// The thread writes got and the test reads it after join, so it needs no lock.
TEST_F(NamedObjects, AWaiterTakesTheMutexOfWhoeverComesAfterARemoval) {
    CNamedMutex holder(L"Test-Mutex");
    ASSERT_TRUE(holder.Wait(0));
    bool got = false;
    std::thread waiter([&] {
        CNamedMutex mine(L"Test-Mutex");
        got = mine.Wait(CNamedMutex::NO_LIMIT);
        // While it is held, nobody else has it.
        CNamedMutex third(L"Test-Mutex");
        got = got && !third.Wait(20);
    });
    // Gives the thread time to be waiting already when the holder lets go; if it starts late, the
    // test still passes but covers less.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    holder.Release(true);
    waiter.join();
    EXPECT_TRUE(got);
}

TEST_F(NamedObjects, SharedMemoryStartsAsZerosAndIsShared) {
    CNamedSharedMemory first(L"Test-Memory", 64), second(L"Test-Memory", 64);
    // The first Open creates the memory and the second finds it, and the result tells the two
    // apart.
    ASSERT_EQ(first.Open(), CNamedSharedMemory::Opened::Created);
    ASSERT_EQ(second.Open(), CNamedSharedMemory::Opened::Existing);
    uint8_t* a = first.Map();
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a[i], 0) << i;
    // Seven bytes are the six letters and their terminator, so the other mapping can be read as a
    // C string.
    std::memcpy(a, "shared", 7);
    uint8_t* b = second.Map();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "shared");
    // Removal takes away the name, not the memory others have open: second still has the old area
    // and learns from IsCurrent that it is stale. Refresh then opens a new one, whose first byte
    // is 0 and no longer the 's' written above.
    first.Remove();
    EXPECT_FALSE(second.IsCurrent());
    ASSERT_TRUE(second.Refresh()) << "opens the new one";
    EXPECT_TRUE(second.IsCurrent());
    EXPECT_EQ(second.Map()[0], 0);
}

TEST_F(NamedObjects, AProcessIsAliveUntilItEnds) {
    EXPECT_TRUE(IsAlive(ThisProcess()));
    // An identity is a process id together with its start time. Moving the time by one plays a
    // later process that was given the same id.
    SProcessIdentity other = ThisProcess();
    other.startTime += 1;
    EXPECT_FALSE(IsAlive(other)) << "another process under a reused id";
    const pid_t child = fork();
    if (child == 0) _exit(0);
    // Reaping the child first makes sure its id names no process any more, not even a zombie.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(IsAlive({static_cast<int32_t>(child), 0}));
}

TEST_F(NamedObjects, TheConnectionCountRunsFirstAndLastOnce) {
    int firsts = 0, lasts = 0;
    // The comma counts the call and then returns 0, which Join takes as a successful first
    // connection; a negative value makes it fail, as the next test shows.
    const auto first = [&] { return ++firsts, 0; };
    const auto last = [&] { ++lasts; };
    std::wstring logged;
    const auto log = [&](const std::wstring& text) { logged += text; };
    // The count goes 1, 2, 1, 0. The first callback runs on the step from 0 to 1 and the last one
    // on the step from 1 to 0; the steps between run neither, whichever object takes them.
    CConnectionCount one(L"KV1"), two(L"KV1");
    ASSERT_EQ(one.Join(first, log), 1);
    ASSERT_EQ(two.Join(first, log), 1);
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(CConnectionCount::Peek(L"KV1"), 2);
    one.Leave(last);
    EXPECT_EQ(lasts, 0);
    EXPECT_EQ(CConnectionCount::Peek(L"KV1"), 1);
    two.Leave(last);
    EXPECT_EQ(lasts, 1);
    EXPECT_EQ(CConnectionCount::Peek(L"KV1"), 0);
    one.Close();
    two.Close();
    EXPECT_EQ(FilesLeft(), 0u) << "nothing is left once nobody counts";
    EXPECT_EQ(logged, L"");
}

TEST_F(NamedObjects, AFailedFirstConnectionCountsNothing) {
    CConnectionCount count(L"KV2");
    // Join answers 0 when the first callback fails, and the count stays at 0, so a later Join
    // would be the first again.
    EXPECT_EQ(count.Join([] { return -1; }, [](const std::wstring&) {}), 0);
    EXPECT_EQ(CConnectionCount::Peek(L"KV2"), 0);
    count.Close();
    EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(NamedObjects, TheShareOfAProcessThatDiedIsDropped) {
    const pid_t child = fork();
    if (child == 0) {
        CConnectionCount crashed(L"KV3");
        // _exit runs no destructors, so the child ends with its share still counted, as after a
        // crash. Its exit code is 0 if Join succeeded, which the test checks before it relies on
        // that share.
        _exit(crashed.Join([] { return 0; }, [](const std::wstring&) {}) == 1 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    // Peek leaves out shares whose process has ended, so the count needs no Leave from the dead
    // child, and the next Join counts as the first.
    EXPECT_EQ(CConnectionCount::Peek(L"KV3"), 0) << "its process is gone";
    int firsts = 0;
    CConnectionCount next(L"KV3");
    ASSERT_EQ(next.Join([&] { return ++firsts, 0; }, [](const std::wstring&) {}), 1);
    EXPECT_EQ(firsts, 1) << "the first live connection again";
    int lasts = 0;
    next.Leave([&] { ++lasts; });
    EXPECT_EQ(lasts, 1);
}

TEST_F(NamedObjects, AJoinThatCannotHaveTheMutexFails) {
    // This is the name the count's own mutex has for "KV4". While it is held elsewhere Join gives
    // up, logs one text and returns 0 without calling the first callback.
    CAbstractLock holder(L"Droidpipe-KV4-Mutex");
    ASSERT_EQ(holder.TryAcquire(), CAbstractLock::Try::Held);
    std::wstring logged;
    CConnectionCount count(L"KV4");
    int firsts = 0;
    EXPECT_EQ(count.Join([&] { return ++firsts, 0; }, [&](const std::wstring& text) { logged += text; }), 0);
    EXPECT_EQ(logged, L" Map shared memory Failed");
    EXPECT_EQ(firsts, 0);
}

// Builds the user part of the text that Holder() returns. An id without a passwd entry, common in
// containers, is written as "uid" and its number.
std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry ? entry->pw_name : "uid " + std::to_string(uid);
}

TEST_F(NamedObjects, ADeviceLockHasOneHolderOverAllItsUsers) {
    CDeviceLock first(L"KV5"), second(L"KV5");
    ASSERT_EQ(first.Acquire(0), CDeviceLock::Result::Held);
    EXPECT_EQ(second.Acquire(30), CDeviceLock::Result::Busy);
    // The failed Acquire just before is what tells second who holds the lock.
    EXPECT_EQ(second.Holder(), "process " + std::to_string(getpid()) + " (user " + UserName(geteuid()) + ")");
    first.Release();
    EXPECT_EQ(second.Acquire(30), CDeviceLock::Result::Held);
    EXPECT_EQ(first.Acquire(0), CDeviceLock::Result::Busy);
    EXPECT_EQ(FilesLeft(), 0u) << "a lock is no file anybody could take over";
    second.Release();
}

// What used to stand in a lock file's place (another user's file of mode
// 0600, a link, a pipe, a folder) no longer matters: the lock is no file.
struct PlaceCase {
    const char* what;
    // The callbacks use ASSERT macros, which return from the callback alone: a failed setup is
    // recorded, but the test goes on.
    std::function<void(const std::string& path)> put;
};

// Makes a failing case print its name; googletest would otherwise dump the bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class SomethingInTheLocksPlace : public NamedObjects, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(SomethingInTheLocksPlace, TakesNothingAway) {
    // Puts the obstacle at the path of every name listed, the locks' and the shared memory's,
    // before a lock or a count is made. Both must then work as if the folder were empty.
    for (const wchar_t* name : {L"Droidpipe-KV7-Lock", L"Droidpipe-KV7-LockWait", L"Droidpipe-KV7-Mutex",
                                L"Droidpipe-KV7-Connection-0", L"Droidpipe-KV7"})
        GetParam().put(SharedObjectPath(name));
    CDeviceLock lock(L"KV7");
    EXPECT_EQ(lock.Acquire(30), CDeviceLock::Result::Held);
    CConnectionCount count(L"KV7");
    EXPECT_EQ(count.Join([] { return 0; }, [](const std::wstring&) {}), 1);
    EXPECT_EQ(CConnectionCount::Peek(L"KV7"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SomethingInTheLocksPlace, ::testing::Values(
    PlaceCase{"another user's file of mode 0600",
              [](const std::string& path) {
                  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                  ASSERT_GE(fd, 0);
                  close(fd);
                  // Giving a file away takes root. For other users the file stays their own, so
                  // the case then checks less.
                  if (geteuid() == 0) {
                      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                  }
              }},
    PlaceCase{"a link", [](const std::string& path) { ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0); }},
    PlaceCase{"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
    PlaceCase{"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0000), 0); }}),
    CaseName());

// A lock lasts as long as its holder's process: held by another user's
// live process, a waiter gives up after its wait and is told who holds
// it; the moment that process ends the lock is free, with nothing left
// to clean up.
TEST_F(NamedObjects, ALockGoesWithItsHoldersProcess) {
    // The child reports over ready whether it got the lock. Nothing is written to hold, so the
    // child's read blocks and keeps the lock until the signal comes.
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const uid_t other = geteuid() == 0 ? 65534 : geteuid();
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first: once the user id is given up, the process may no longer
        // change its group.
        if (other != geteuid() && (setgid(other) != 0 || setuid(other) != 0)) _exit(2);
        CDeviceLock held(L"KV8");
        const char answer = held.Acquire(0) == CDeviceLock::Result::Held ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        char any;
        (void)!read(hold[0], &any, 1);  // until the test ends it
        _exit(0);
    }
    char answer = 0;
    // Blocks until the child has answered, so the waiter below cannot get in ahead of it.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    CDeviceLock waiter(L"KV8");
    EXPECT_EQ(waiter.Acquire(30), CDeviceLock::Result::Busy);
    EXPECT_EQ(waiter.Holder(), "process " + std::to_string(child) + " (user " + UserName(other) + ")");
    kill(child, SIGKILL);
    // Returns once the child has ended and its descriptors are closed, which is why the next
    // Acquire needs no waiting time.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(waiter.Acquire(0), CDeviceLock::Result::Held) << "the holder is gone, and the lock with it";
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
}

TEST_F(NamedObjects, AUsersObjectCarriesItsIdAndIsNobodyElses) {
    const std::string path = SharedObjectPath(L"Test-Area", ESharedBy::User);
    // An object shared by a user's own processes has "-uid" and the effective user id after its
    // name, so two users never meet at one path.
    EXPECT_EQ(path, m_folder.File("Test-Area-uid" + std::to_string(geteuid())));
    bool created = false;
    const int fd = OpenSharedObject(path, ESharedBy::User, true, &created);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(created);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may read and write,
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fd);
    if (geteuid() != 0) return;
    // One that another user made under this user's name is not taken.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_LT(OpenSharedObject(path, ESharedBy::User, true), 0);
}

TEST_F(NamedObjects, TheDefaultSerialAreaIsClearedWhenOpened) {
    // Leaves a serial in the area before it is opened; Open has to clear it, so that a reader sees
    // just what is written from then on.
    ASSERT_TRUE(CDefaultSerialArea::Write("127.0.0.1:5555"));
    CDefaultSerialArea area;
    ASSERT_TRUE(area.Open());
    EXPECT_EQ(area.Read(), "");
    ASSERT_TRUE(CDefaultSerialArea::Write("R58M12"));
    EXPECT_EQ(area.Read(), "R58M12");
    // Of 600 characters 511 are kept, which leaves a 512th byte for the terminator.
    ASSERT_TRUE(CDefaultSerialArea::Write(std::string(600, 'x')));
    EXPECT_EQ(area.Read(), std::string(511, 'x')) << "cut to the area, terminated";
    EXPECT_GE(std::filesystem::file_size(area.Path()), CDefaultSerialArea::SIZE);
}

}  // namespace
