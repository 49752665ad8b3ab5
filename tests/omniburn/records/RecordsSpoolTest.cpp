// A record the file cannot take goes to the spool beside it, and the next
// write that succeeds moves it in, once. Only when the spool cannot be
// written either is it lost, and then it says so.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>

#include "omniburn/records/RecordKeeper.h"
#include "omniburn/records/RecordsSpool.h"
#include "omniburn/records/RecordsStore.h"
#include "omniburn/records/StationIdentity.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// The status serves the queries below as the name of the record. The message holds a line break on
// purpose, since the spool keeps one record per line. No uid is set: the keeper gives one when it
// writes.
ProductionRecord Record(const std::string& status) {
    ProductionRecord r;
    r.time = "2025-03-04T12:00:00.000Z";
    r.station = KVStationName();
    r.osUser = "op";
    r.frontEnd = "cli";
    r.product = "AC912x OTP";
    r.operation = "Read ID";
    r.resultName = "KV_MP_SUCCESS";
    r.status = status;
    r.messages = {"line 1\r\nline 2"};
    r.workOrder = "WO-1";
    return r;
}

// The records file held by another writer for as long as the object lives.
class Locker {
public:
    // EXCLUSIVE takes the lock at once instead of at the first change, so other writers are shut
    // out from here on. The COMMIT has nothing to store and only releases it.
    explicit Locker(const std::string& path) : m_db(path) { m_db.Exec("BEGIN EXCLUSIVE"); }
    ~Locker() { m_db.Exec("COMMIT"); }

private:
    RecordsDatabase m_db;
};

// Counts newlines, which equals the records in a spool; a message's line break written raw would
// make the count too high.
size_t Lines(const std::string& path) {
    const std::string text = TempDir::Read(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(RecordsSpool, ABusyFileDefersTheRecordAndTheNextWriteMovesItInOnce) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    {
        // Creates the file with its tables first, so that the lock is the only obstacle to the
        // writes below.
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
    }
    RecordKeeper keeper(path);
    // How long a locked file is waited for before the record is deferred. The lock below is held
    // across both writes, so a longer wait would only slow the test.
    keeper.Store().SetWait(std::chrono::milliseconds(50));
    ProductionRecord first = Record("first"), running = Record("running");
    RecordWrite deferred;
    {
        // Held for this block only; the checks and writes after it find the file free.
        Locker lock(path);
        deferred = keeper.Write(first);
        EXPECT_EQ(keeper.Begin(running).fate, RecordFate::Deferred) << "a running row too";
    }
    EXPECT_EQ(deferred.fate, RecordFate::Deferred);
    // rfind with position 0 matches at the start only, so this tests the beginning of the text.
    EXPECT_EQ(deferred.Text().rfind("RECORD DEFERRED: records file " + path + ": database is locked", 0), 0u)
        << deferred.Text();
    EXPECT_NE(deferred.Text().find(path + ".spool"), std::string::npos) << "says where it is";
    EXPECT_EQ(Lines(path + ".spool"), 2u);

    ProductionRecord second = Record("second");
    // This one write stores its own record and both deferred ones.
    ASSERT_EQ(keeper.Write(second).fate, RecordFate::Written) << keeper.Store().Error();
    RecordsDatabase db(path);
    // The inner query sorts first, so that the joined text does not depend on the order of the
    // rows.
    EXPECT_EQ(db.Value("SELECT group_concat(status, ',') FROM (SELECT status FROM records ORDER BY status)"),
              "first,running,second");
    EXPECT_EQ(db.Value("SELECT messages FROM records WHERE status = 'first'"), R"(["line 1\r\nline 2"])");
    EXPECT_EQ(db.Value("SELECT work_order FROM records WHERE status = 'first'"), "WO-1");
    EXPECT_EQ(db.Value("SELECT uid FROM records WHERE status = 'first'"), first.uid) << "the uid it was given";
    EXPECT_EQ(std::filesystem::file_size(path + ".spool"), 0u) << "emptied once moved";

    // The running row finishes into the file in place.
    running.status = "done now";
    // Finish must find the row that came in through the spool: the count stays 3 and the same row
    // turns to done.
    ASSERT_EQ(keeper.Finish(running).fate, RecordFate::Written);
    EXPECT_EQ(db.Value("SELECT count(*) FROM records"), "3");
    EXPECT_EQ(db.Value("SELECT state FROM records WHERE status = 'done now'"), "done");
}

TEST(RecordsSpool, AMoveCutShortIsDoneAgainWithoutStoringAnythingTwice) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    RecordsStore store;
    ASSERT_TRUE(store.Open(path));
    RecordsSpool spool(path);
    std::string error;
    ProductionRecord a = Record("a"), b = Record("b");
    // The keeper is bypassed here, so the uids have to be set by hand; the spool's copy and the
    // file's copy of a record then carry the same one.
    a.uid = KVNewRecordUid();
    b.uid = KVNewRecordUid();
    b.state = RecordState::Running;
    // Pid 1 exists as long as the system runs, so the opening below has no vanished process to
    // mark b as interrupted for.
    b.pid = 1;  // still running
    ASSERT_TRUE(spool.Append(a, error)) << error;
    ASSERT_TRUE(spool.Append(b, error)) << error;
    // The records reached the file, but the spool was not emptied: a crash in between.
    ASSERT_TRUE(store.Merge({a, b})) << store.Error();
    ASSERT_TRUE(store.Merge({a, b})) << "a record stored again stays one";
    store.Close();
    // Merging through the store does not touch the spool, so both records still wait and the
    // opening stores them a third time. The count of 2 at the end covers that as well.
    EXPECT_TRUE(spool.Waiting());
    ASSERT_TRUE(store.Open(path)) << "opening moves the spool in";
    EXPECT_FALSE(spool.Waiting());
    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("SELECT count(*) FROM records"), "2");
    EXPECT_EQ(db.Value("SELECT state FROM records WHERE status = 'b'"), "running");
}

TEST(RecordsSpool, ARecordIsLostOnlyWhenNeitherFileNorSpoolCanTakeItAndThenSaysSo) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    {
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
    }
    // Opening a directory for writing fails with EISDIR even for root, whom file permissions would
    // not stop.
    std::filesystem::create_directory(path + ".spool");  // the spool cannot be a file there
    RecordKeeper keeper(path);
    keeper.Store().SetWait(std::chrono::milliseconds(20));
    ProductionRecord record = Record("lost");
    RecordWrite write;
    {
        Locker lock(path);
        write = keeper.Write(record);
    }
    EXPECT_EQ(write.fate, RecordFate::Lost);
    // The text gives both reasons, the file's first and then the spool's, so that whoever reads it
    // can see why neither took the record.
    EXPECT_EQ(write.Text().rfind("NOT RECORDED: records file " + path + ": database is locked; spool " + path +
                                     ".spool: Is a directory",
                                 0),
              0u)
        << write.Text();
}

TEST(RecordsSpool, AFullDiskIsCalledThat) {
    EXPECT_EQ(KVSystemErrorText(ENOSPC), "the disk is full");
    // A used-up quota reads the same as a full disk; other errors keep the system's own text.
    EXPECT_EQ(KVSystemErrorText(EDQUOT), "the disk is full");
    EXPECT_EQ(KVSystemErrorText(EACCES), "Permission denied");
}

// A file system that is full: every write of the default VFS fails with
// SQLITE_FULL while `full` is set, as SQLite's own does on ENOSPC.
struct FullDisk {
    // The members are static because SQLite calls Open and Write as plain functions without an
    // object. All instances would share them, so only one FullDisk may exist at a time.
    static inline bool full = false;
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    static inline const sqlite3_io_methods* realMethods = nullptr;

    // SQLite allocates szOsFile bytes and passes them as a sqlite3_file, so base must come first
    // for the casts to hold.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // allocated after this struct
    };

    static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
        // Fails before the real file is touched, so nothing of the refused write reaches the disk.
        if (full) return SQLITE_FULL;
        sqlite3_file* r = reinterpret_cast<File*>(f)->real;
        return r->pMethods->xWrite(r, data, n, at);
    }
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        auto* file = reinterpret_cast<File*>(f);
        // The real VFS's own file object lies directly behind this struct, in the room the
        // constructor adds to szOsFile.
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
        const int rc = real->xOpen(real, name, file->real, flags, out);
        if (rc != SQLITE_OK || !file->real->pMethods) {
            // Null methods tell SQLite that there is no open file here, so it will not call xClose
            // on it.
            f->pMethods = nullptr;
            return rc;
        }
        realMethods = file->real->pMethods;
        // Copying the whole table keeps its version number, which tells SQLite which of the later
        // methods exist. The function pointers must then all be replaced: the real ones would take
        // a File for their own structure. Each replacement looks up the method through the real
        // file it was called for.
        methods = *realMethods;
        // Every method goes to the real file; only writes can fail.
#define KV_FORWARD(name, ...) methods.name = [](sqlite3_file* g, auto... a) { sqlite3_file* r = reinterpret_cast<File*>(g)->real; return r->pMethods->name(r, a...); }
        KV_FORWARD(xClose);
        KV_FORWARD(xRead);
        KV_FORWARD(xTruncate);
        KV_FORWARD(xSync);
        KV_FORWARD(xFileSize);
        KV_FORWARD(xLock);
        KV_FORWARD(xUnlock);
        KV_FORWARD(xCheckReservedLock);
        KV_FORWARD(xFileControl);
        KV_FORWARD(xSectorSize);
        KV_FORWARD(xDeviceCharacteristics);
        KV_FORWARD(xShmMap);
        KV_FORWARD(xShmLock);
        KV_FORWARD(xShmBarrier);
        KV_FORWARD(xShmUnmap);
        KV_FORWARD(xFetch);
        KV_FORWARD(xUnfetch);
#undef KV_FORWARD
        methods.xWrite = Write;
        f->pMethods = &methods;
        return rc;
    }
    FullDisk() {
        real = sqlite3_vfs_find(nullptr);
        // The copy keeps the default's other functions, such as deleting a file or testing for
        // one; only opening is replaced.
        vfs = *real;
        vfs.zName = "omniburn-full-disk";
        // Room for the wrapper and the real file object behind it; Open depends on this sum.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs.xOpen = Open;
        // The 1 makes it the default, so files opened without naming a VFS now pass through it.
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FullDisk() {
        full = false;
        sqlite3_vfs_unregister(&vfs);
        // Registering the real one again with 1 makes it the default for the tests that follow.
        sqlite3_vfs_register(real, 1);
    }
};

TEST(RecordsSpool, AFullDiskUnderTheFileSaysSoAndTheRecordWaitsInTheSpool) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    // Must be declared before the keeper and the database: they are destroyed in reverse order, so
    // their files are closed before the VFS is taken away.
    FullDisk disk;
    RecordKeeper keeper(path);
    ProductionRecord warm = Record("before");
    // A write while there is still room creates the file and its tables, so the later failure
    // concerns the record itself.
    ASSERT_EQ(keeper.Write(warm).fate, RecordFate::Written) << keeper.Store().Error();
    FullDisk::full = true;
    ProductionRecord record = Record("while full");
    const RecordWrite write = keeper.Write(record);
    // Cleared right after the one write, so that the next write can succeed and move the spool in.
    FullDisk::full = false;
    EXPECT_EQ(write.fate, RecordFate::Deferred) << "the spool is no SQLite file: it still took the record";
    EXPECT_EQ(write.Text().rfind("RECORD DEFERRED: records file " + path + ": the disk is full", 0), 0u)
        << write.Text();
    ProductionRecord after = Record("after");
    ASSERT_EQ(keeper.Write(after).fate, RecordFate::Written) << keeper.Store().Error();
    RecordsDatabase db(path);
    // The record before, the deferred one and the one after; two would mean that the spool was not
    // moved in.
    EXPECT_EQ(db.Value("SELECT count(*) FROM records"), "3");
}

}  // namespace
