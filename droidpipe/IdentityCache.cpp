/*
 * Holds pairs of serial and identity in memory between a Load, which replaces them with the
 * file's, and a Save, which writes them all back. Learn is what alters the list afterwards, and
 * the mark it sets decides whether Save writes at all. Load drops whatever was learnt but not
 * saved, so it belongs before the first Learn.
 */
#include "droidpipe/IdentityCache.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shared/common/AtomicFile.h"
#include "shared/common/TextConvert.h"
#include "shared/common/XdgFolders.h"

namespace droidpipe {

std::string CIdentityCache::Path() {
    const std::string folder = KVUserFolder(EKVUserFolder::State);
    return folder.empty() ? std::string() : folder + "/droidpipe-identities";
}

void CIdentityCache::Load() {
    m_entries.clear();
    m_changed = false;
    const std::string path = Path();
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line) && m_entries.size() < MAX_ENTRIES;) {
        const size_t tab = line.find('\t');
        // Skips a line with no tab or with nothing on one side of it; the first tab splits the
        // line.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
        m_entries.emplace_back(KVToWide(line.substr(0, tab)), KVToWide(line.substr(tab + 1)));
    }
}

std::wstring CIdentityCache::Find(const std::wstring& serial) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == serial; });
    return found == m_entries.end() ? std::wstring() : found->second;
}

void CIdentityCache::Learn(const std::wstring& serial, const std::wstring& identity) {
    // A serial or identity that cannot stand in one line of the file is not kept.
    const auto plain = [](const std::wstring& text) {
        // The characters below 0x20 include tab and newline, the file's two separators.
        return !text.empty() && std::none_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20; });
    };
    if (!plain(serial) || !plain(identity)) return;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == serial; });
    // A pair already known keeps its place, so the order follows the last change, not the last
    // sighting, and an unchanged listing causes no write.
    if (found != m_entries.end() && found->second == identity) return;
    // The old pair goes before the new one enters at the front, which keeps one entry per serial;
    // a 257th entry then pushes out the last.
    if (found != m_entries.end()) m_entries.erase(found);
    m_entries.emplace(m_entries.begin(), serial, identity);
    if (m_entries.size() > MAX_ENTRIES) m_entries.resize(MAX_ENTRIES);
    m_changed = true;
}

void CIdentityCache::Save() {
    if (!m_changed) return;
    m_changed = false;
    const std::string path = Path();
    const std::string folder = KVUserFolder(EKVUserFolder::State);
    if (path.empty() || !KVMakeUserFolder(folder)) return;
    std::string text;
    for (const auto& [serial, identity] : m_entries) text += KVToNarrow(serial) + "\t" + KVToNarrow(identity) + "\n";
    // A cache that cannot be written costs only the places of silent devices.
    KVWriteFileAtomically(path, text);
}

}  // namespace droidpipe
