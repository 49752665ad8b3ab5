#pragma once
// The library's list of the boards it handed out. A board the caller
// never released is destroyed with the list, when the library is
// unloaded: the newest first.

#include <vector>

#include "shared/KVBridgeBoard.h"

namespace droidpipe {

class CResourceManager {
public:
    CResourceManager() = default;
    ~CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    // Keeps the resource, unless it is kept already.
    void Add(IManagedResource* resource);
    // Takes the resource whose board part is `board` off the list (searched
    // from the end); null when the list holds no such board.
    IManagedResource* Release(IKVBridgeBoard* board);

private:
    std::vector<IManagedResource*> m_resources;
};

}  // namespace droidpipe
