/*
 * Looks up one board's keys in the INI file and writes its log lines. Each lookup builds its own
 * profile object, so no value is cached between calls; GetPath adds path handling on top of
 * GetString.
 */
#include "benchsim/chips/ChipSettings.h"

#include <filesystem>

#include "benchsim/BenchLog.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

namespace benchsim {

CChipSettings::CChipSettings(std::string file, int board, std::string logFile, bool wireTiming, std::string base)
    : m_file(std::move(file)),
      m_board(board),
      m_logFile(std::move(logFile)),
      m_wireTiming(wireTiming),
      m_base(std::move(base)) {
    // Reads m_file, since the parameter has already been moved from. "bench/Benchsim.ini" gives
    // the base "bench".
    if (m_base.empty()) m_base = std::filesystem::path(m_file).parent_path().string();
}

std::string CChipSettings::Section() const { return "Board" + std::to_string(m_board); }

int CChipSettings::GetInt(const char* key, int def) const {
    CPrivateProfile profile;
    profile.SetFileName(KVToWide(m_file).c_str(), 0);
    return profile.GetInt(KVToWide(Section()).c_str(), KVToWide(key).c_str(), def);
}

std::string CChipSettings::GetString(const char* key, const std::string& def) const {
    CPrivateProfile profile;
    profile.SetFileName(KVToWide(m_file).c_str(), 0);
    return KVToNarrow(profile.GetString(KVToWide(Section()).c_str(), KVToWide(key).c_str(), KVToWide(def).c_str()));
}

std::string CChipSettings::GetPath(const char* key) const {
    const std::string value = GetString(key);
    if (value.empty()) return {};
    std::filesystem::path path(value);
    // Absolute paths skip the base. Normalising works on the text alone, so the target need not
    // exist: "../out/a.bin" under "bench" becomes "out/a.bin".
    if (path.is_relative()) path = std::filesystem::path(m_base) / path;
    return path.lexically_normal().string();
}

void CChipSettings::Log(const std::string& message) const {
    WriteBenchLog(m_logFile, "board " + std::to_string(m_board) + ": " + message);
}

}  // namespace benchsim
