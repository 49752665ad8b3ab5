#pragma once
// The settings of the board a chip sits on: the keys of its [BoardK]
// section in Benchsim.ini, read from the file as it is at each call, and
// the bench's log for what the chip has to say.

#include <string>

namespace benchsim {

class CChipSettings {
public:
    // `base` is the folder relative paths count from; empty: the file's own.
    CChipSettings(std::string file, int board, std::string logFile, bool wireTiming = false, std::string base = {});

    // "BoardK", the section the keys come from.
    std::string Section() const;

    // The INI integer rules ("0x" for hexadecimal); `def` when missing or empty.
    int GetInt(const char* key, int def) const;
    std::string GetString(const char* key, const std::string& def = {}) const;
    // A path value taken relative to the base folder; empty when missing.
    std::string GetPath(const char* key) const;

    // [Main] Timing=wire: the bench takes real time, so a chip that is busy
    // for a while (programming) shows it.
    bool WireTiming() const { return m_wireTiming; }

    // One line in the bench's log, naming the board.
    void Log(const std::string& message) const;

private:
    std::string m_file;
    int m_board;
    std::string m_logFile;
    bool m_wireTiming;
    std::string m_base;
};

}  // namespace benchsim
