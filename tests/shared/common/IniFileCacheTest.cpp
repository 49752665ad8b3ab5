// The engine keeps each parsed INI file until it changes: a file read for
// many keys is read once, and every call still sees the file as it is now,
// whatever changed it and however little.
#include "shared/common/IniFileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shared/common/IniFile.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

int ReadInt(const std::string& file, const wchar_t* key = L"k") {
    return kvini::GetInt(L"S", key, -1, KVToWide(file).c_str());
}

// Until any change of the file gives it another change time, so that the
// engine trusts its copy.
void LetSettle() { std::this_thread::sleep_for(kvini::kFineSettle + std::chrono::milliseconds(30)); }

// Bytes this process has read from files so far (/proc/self/io, rchar).
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return -1;
}

// Overwrites the file's bytes where it is: same inode, same size when the
// content has the old length.
void WriteInPlace(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

void PutTimesBack(const std::string& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct EditCase {
    const char* what;
    bool settled;  // the copy was made of a file that had stood still
    std::function<void(const TempDir&, const std::string&)> edit;
    int expected;
};

const EditCase kEdits[] = {
    {"in place, same size, at once", false, [](const TempDir&, const std::string& f) { WriteInPlace(f, "[S]\nk=2\n"); },
     2},
    {"in place, same size", true, [](const TempDir&, const std::string& f) { WriteInPlace(f, "[S]\nk=2\n"); }, 2},
    {"in place, same size, times put back", true,
     [](const TempDir&, const std::string& f) {
         struct stat before;
         ASSERT_EQ(stat(f.c_str(), &before), 0);
         WriteInPlace(f, "[S]\nk=2\n");
         PutTimesBack(f, before);
     },
     2},
    {"replaced by rename, same size and times", true,
     [](const TempDir& d, const std::string& f) {
         struct stat before;
         ASSERT_EQ(stat(f.c_str(), &before), 0);
         const std::string next = d.Write("next.ini", "[S]\nk=2\n");
         PutTimesBack(next, before);
         fs::rename(next, f);
     },
     2},
    {"grown", true, [](const TempDir&, const std::string& f) { WriteInPlace(f, "[S]\nk=1234\n"); }, 1234},
    {"removed", true, [](const TempDir&, const std::string& f) { fs::remove(f); }, -1},
};

class IniFileEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(IniFileEdit, IsSeenByTheNextCall) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", "[S]\nk=1\n");
    if (GetParam().settled) LetSettle();
    ASSERT_EQ(ReadInt(file), 1);
    ASSERT_EQ(ReadInt(file), 1);
    GetParam().edit(dir, file);
    EXPECT_EQ(ReadInt(file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, IniFileEdit, ::testing::ValuesIn(kEdits), CaseName());

TEST(IniFileCache, AFileThatAppearsIsRead) {
    TempDir dir;
    const std::string file = dir.File("a.ini");
    EXPECT_EQ(ReadInt(file), -1);
    dir.Write("a.ini", "[S]\nk=3\n");
    EXPECT_EQ(ReadInt(file), 3);
}

// A file read for many keys is read once when it has stood still; one that
// changed just before it was read (within the timestamp tick an unseen
// same-size edit could share) is read again at the next calls.
struct ReadCountCase {
    const char* what;
    bool settled;
    bool readAgain;
};

const ReadCountCase kReadCounts[] = {
    {"a file that stood still is read once", true, false},
    {"a file that just changed is read again", false, true},
};

class IniFileReads : public ::testing::TestWithParam<ReadCountCase> {};

TEST_P(IniFileReads, ManyKeys) {
    std::string content = "[S]\n";
    for (int i = 0; i < 200; ++i) content += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // A "just changed" file is one still within the window at its second
    // read; a machine that stalls longer than that tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        TempDir dir;
        const auto written = std::chrono::steady_clock::now();
        const std::string file = dir.Write("a.ini", content);
        if (GetParam().settled) LetSettle();
        ASSERT_EQ(ReadInt(file, L"key0"), 0);
        const long long before = BytesRead();
        ASSERT_GE(before, 0) << "no /proc/self/io";
        CPrivateProfile profile;
        profile.SetFileName(KVToWide(file).c_str(), 0);
        profile.SetSection(L"S");
        ASSERT_EQ(profile.GetInt(L"key0", -1), 0);
        if (!GetParam().settled && std::chrono::steady_clock::now() - written >= kvini::kFineSettle) continue;
        for (int i = 1; i < 200; ++i) ASSERT_EQ(profile.GetInt((L"key" + std::to_wstring(i)).c_str(), -1), i);
        // What else was read is /proc/self/io itself, a few hundred bytes.
        const long long read = BytesRead() - before;
        if (GetParam().readAgain) {
            EXPECT_GE(read, static_cast<long long>(content.size()));
        } else {
            EXPECT_LT(read, static_cast<long long>(content.size()));
        }
        return;
    }
    GTEST_SKIP() << "the machine never read the file within " << kvini::kFineSettle.count() << " ms of writing it";
}

INSTANTIATE_TEST_SUITE_P(Files, IniFileReads, ::testing::ValuesIn(kReadCounts), CaseName());

// Writes through the engine, under the path the reader uses or another
// spelling of it: the next read has the value written.
struct WriteCase {
    const char* what;
    const char* writtenAs;
};

const WriteCase kWrites[] = {
    {"same path", "a.ini"},
    {"another spelling", "./sub/../a.ini"},
};

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWrite, IsSeenByTheNextRead) {
    TempDir dir;
    fs::create_directory(dir.Path() / "sub");
    const std::string file = dir.Write("a.ini", "[S]\nk=1\nother=x\n");
    LetSettle();
    CPrivateProfile reader;
    reader.SetFileName(KVToWide(file).c_str(), 0);
    CPrivateProfile writer;
    writer.SetFileName(KVToWide(dir.File(GetParam().writtenAs)).c_str(), 0);
    ASSERT_EQ(reader.GetInt(L"S", L"k", -1), 1);
    for (int value = 2; value < 5; ++value) {
        ASSERT_NE(writer.WriteInt(L"S", L"k", value), 0);
        EXPECT_EQ(reader.GetInt(L"S", L"k", -1), value);
        EXPECT_EQ(reader.GetString(L"S", L"other", L""), L"x");
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, IniFileWrite, ::testing::ValuesIn(kWrites), CaseName());

// Readers on several threads while another writes: each read is a value
// some write left, never a default from a half-seen file; the last write
// is what all see at the end.
TEST(IniFileCache, ThreadsReadWhileOneWrites) {
    TempDir dir;
    const std::string file = dir.Write("a.ini", "[S]\nk=0\n");
    const std::wstring wide = KVToWide(file);
    constexpr int kWrites = 40;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            int last = 0;
            while (!done) {
                const int value = kvini::GetInt(L"S", L"k", -1, wide.c_str());
                // One writer counts up: a reader never sees a value go back.
                if (value < last || value > kWrites) ++wrong;
                last = value;
            }
        });
    for (int i = 1; i <= kWrites; ++i) ASSERT_NE(kvini::WriteString(L"S", L"k", std::to_wstring(i).c_str(), wide.c_str()), 0);
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ReadInt(file), kWrites);
}

}  // namespace
