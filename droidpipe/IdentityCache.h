#pragma once
// The identity each adb serial had when a listing last learnt it, kept
// between processes in the user's state folder
// ($XDG_STATE_HOME/omniburn/droidpipe-identities, one "SERIAL<TAB>IDENTITY"
// a line, the newest learnt first), so that a device that does not answer in
// time keeps its place among the boards numbered by identity, in the next
// command as in this one.

#include <string>
#include <utility>
#include <vector>

namespace droidpipe {

class CIdentityCache {
public:
    static constexpr size_t MAX_ENTRIES = 256;

    // Reads the file; nothing when it is missing or unreadable.
    void Load();
    // The identity last learnt for the adb serial, or empty.
    std::wstring Find(const std::wstring& serial) const;
    // Notes what a device told this listing.
    void Learn(const std::wstring& serial, const std::wstring& identity);
    // Writes the file (atomically) when a listing learnt something new.
    void Save();

    static std::string Path();

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_entries;  // newest first
    bool m_changed = false;
};

}  // namespace droidpipe
