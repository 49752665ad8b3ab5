/*
 * Appends time-stamped entries to a module's log file. Opening, writing and closing take one
 * mutex, so entries from several threads do not mix. The public methods build the text and hand it
 * to Entry, which takes no lock itself and relies on the caller holding it. Without an open file,
 * entries are dropped silently.
 */
#include "droidpipe/ModuleLog.h"

#include <sys/stat.h>

#include <filesystem>

#include "droidpipe/UserFolders.h"

namespace droidpipe {

namespace fs = std::filesystem;

std::string CModuleLog::Folder() { return ExpandFolderTokens(FOLDER); }

std::string CModuleLog::FileName(const std::string& moduleName, const std::string& serial, std::time_t day) {
    std::string safe = serial;
    for (char& c : safe) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) c = '.';
    }
    std::tm local{};
    localtime_r(&day, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y_%m_%d", &local);
    return moduleName + "_" + safe + "_" + date + ".log";
}

std::string CModuleLog::TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // "[12:34:56]" takes ten characters and the terminator, well within the buffer.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "[%H:%M:%S]", &local);
    return stamp;
}

bool CModuleLog::Open(const std::string& moduleName, const std::string& serial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string folder = Folder();
    // The error code keeps these calls from throwing; whether the folder is there afterwards
    // decides, not whether this call made it.
    std::error_code error;
    // The documents folder itself may be missing on a fresh account.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) return false;

    // Linux keeps no creation time that every file system reports (nor one
    // a file can be given), so a file's last write stands for its age.
    const std::time_t now = std::time(nullptr);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        struct stat st {};
        // Subfolders are left alone; a regular file counts whatever its name or module.
        if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime > KEEP_SECONDS) fs::remove(entry.path(), error);
    }
    m_path = folder + "/" + FileName(moduleName, serial, now);
    // "e": O_CLOEXEC.
    m_file = std::fopen(m_path.c_str(), "abe");
    if (!m_file) return false;
    // Entry, not Message: the mutex is already held and is not recursive, so Message would lock it
    // a second time.
    Entry("\n" + TimeStamp() + " Open Log File");
    return true;
}

void CModuleLog::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) return;
    Entry("\n" + TimeStamp() + " Close Log File");
    std::fclose(m_file);
    m_file = nullptr;
}

void CModuleLog::Entry(const std::string& text) {
    if (!m_file) return;
    std::fwrite(text.data(), 1, text.size(), m_file);
    // Flushed at once, so that an entry already written outlives a crash of the process.
    std::fflush(m_file);
}

void CModuleLog::Message(const std::string& text, bool isError) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The line break comes first, so the file's last line stays unterminated until the next entry.
    Entry("\n" + std::string(isError ? "[ERROR]\n" : "") + TimeStamp() + text);
}

void CModuleLog::Result(bool success, const std::string& errorText, const std::string& operation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (success)
        Entry("\n" + TimeStamp() + " (S) " + operation);
    else
        Entry("\n[ERROR]\nErrCode: " + errorText + "\n" + TimeStamp() + " (F) " + operation);
}

}  // namespace droidpipe
