/*
 * Owns the listed resources through raw pointers: Release passes ownership back to the caller, and
 * the destructor deletes whatever is left.
 */
#include "droidpipe/ResourceManager.h"

#include <algorithm>

namespace droidpipe {

CResourceManager::~CResourceManager() {
    while (!m_resources.empty()) {
        IManagedResource* resource = m_resources.back();
        m_resources.pop_back();
        delete resource;
    }
}

void CResourceManager::Add(IManagedResource* resource) {
    if (resource && std::find(m_resources.begin(), m_resources.end(), resource) == m_resources.end())
        m_resources.push_back(resource);
}

IManagedResource* CResourceManager::Release(IKVBridgeBoard* board) {
    if (!board) return nullptr;
    for (auto it = m_resources.rbegin(); it != m_resources.rend(); ++it) {
        if (dynamic_cast<IKVBridgeBoard*>(*it) != board) continue;
        IManagedResource* resource = *it;
        // The base of a reverse iterator lies one element after it, so stepping on first makes it
        // point at the found entry.
        m_resources.erase(std::next(it).base());
        return resource;
    }
    return nullptr;
}

}  // namespace droidpipe
