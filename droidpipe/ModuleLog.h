#pragma once
// The log file of one module: "<module>_<serial>_<YYYY_MM_DD>.log" in the
// folder "%MYDOCUMENT%/Korvane/Droidpipe", appended to all day, written as
// UTF-8 and flushed after every entry. Opening it first deletes the files
// of the folder that were last written more than seven days ago. The file
// is opened close-on-exec: no adb child (nor an adb server one of them
// starts, which lives on) keeps it open.

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace droidpipe {

class CModuleLog {
public:
    static constexpr const char* FOLDER = "%MYDOCUMENT%/Korvane/Droidpipe";
    static constexpr long KEEP_SECONDS = 604800;

    // Opens (or creates) today's file of the module for the serial; false
    // when the folder cannot be made or the file cannot be opened.
    bool Open(const std::string& moduleName, const std::string& serial);
    ~CModuleLog() { Close(); }
    bool IsOpen() const { return m_file != nullptr; }
    // " Close Log File", then closes.
    void Close();

    // A message: a new line, "[ERROR]\n" for an error, the time stamp and the text.
    void Message(const std::string& text, bool isError);
    // A result entry: " (S) " and the operation, or the error block
    // ("[ERROR]", "ErrCode: " and the error text) and " (F) ".
    void Result(bool success, const std::string& errorText, const std::string& operation);

    const std::string& Path() const { return m_path; }

    // The folder with its tokens expanded.
    static std::string Folder();
    // The name of the file for a module, serial and day; every character of
    // the serial outside [A-Za-z0-9._-] becomes '.', so that a network
    // serial "address:port" or any other serial names one plain file.
    static std::string FileName(const std::string& moduleName, const std::string& serial, std::time_t day);
    // "[%H:%M:%S]" of the local time now.
    static std::string TimeStamp();

private:
    void Entry(const std::string& text);

    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::string m_path;
};

}  // namespace droidpipe
