#pragma once
// Hublane's log: one stamped line per event, appended to the configured
// file or written to standard error.

#include <string>

namespace hublane {

class CHublaneLog {
public:
    // Where the following lines go; empty: standard error.
    void SetFile(const std::string& path) { m_file = path; }
    void Write(const std::string& message) const;

private:
    std::string m_file;
};

}  // namespace hublane
