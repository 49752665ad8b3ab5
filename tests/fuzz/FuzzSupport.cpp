/*
 * Holds what the fuzz targets share: a table to find them by name, one scratch folder per process
 * and the abort that reports a broken invariant. FuzzFile puts an input into that folder for code
 * that reads files. A call with the same name overwrites the earlier input, so a returned path
 * keeps its contents only until then.
 */
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/FuzzTargets.h"

// The null name ends the table; the loops over it have no other bound.
const SFuzzTarget kFuzzTargets[] = {
    {"qmf", &FuzzQmf},
    {"hex", &FuzzHex},
    {"bin", &FuzzBin},
    {"ini_read", &FuzzIniRead},
    {"ini_write", &FuzzIniWrite},
    {"ini_list", &FuzzIniList},
    {"page_profile", &FuzzPageProfile},
    {"editor_data", &FuzzEditorData},
    {nullptr, nullptr},
};

const SFuzzTarget* FindFuzzTarget(const std::string& name) {
    for (const SFuzzTarget* target = kFuzzTargets; target->name; ++target)
        if (name == target->name) return target;
    return nullptr;
}

namespace {

class CFuzzFolder {
public:
    // In memory where there is such a folder: every conversion flushes its file to the disk.
    CFuzzFolder() {
        struct statfs shm {};
        const bool memory = statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0;
        std::string pattern =
            memory ? "/dev/shm/omniburn-fuzz-XXXXXX" : (std::filesystem::temp_directory_path() / "omniburn-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern becomes the real path.
        if (!mkdtemp(pattern.data())) FuzzFailed("a temporary folder", __FILE__, __LINE__);
        m_path = pattern;
    }
    ~CFuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& Folder() {
    // Made on first use and removed at normal exit; abort skips the destructor, so a failed run
    // keeps its files.
    static CFuzzFolder folder;
    return folder.Path();
}

}  // namespace

std::string FuzzPath(const char* name) { return (Folder() / name).string(); }

std::string FuzzFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = FuzzPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closing first flushes the buffer, so good() also covers a failed last write.
    out.close();
    FUZZ_CHECK(out.good());
    return path;
}

void FuzzFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz invariant failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}
