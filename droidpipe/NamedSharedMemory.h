#pragma once
// A block of memory that processes share by name: a file of that size in
// the shared-object folder, mapped. A new block reads as zeros. Reads and
// writes are guarded by a CNamedMutex of the caller's choice.

#include <cstddef>
#include <cstdint>
#include <string>

#include "droidpipe/SharedObjectFolder.h"

namespace droidpipe {

class CNamedSharedMemory {
public:
    CNamedSharedMemory(const std::wstring& name, size_t size, ESharedBy by = ESharedBy::EveryUser);
    ~CNamedSharedMemory() { Close(); }
    CNamedSharedMemory(const CNamedSharedMemory&) = delete;
    CNamedSharedMemory& operator=(const CNamedSharedMemory&) = delete;

    enum class Opened { CreateFailed, OpenFailed, Created, Existing };
    // Creates the block, or opens it when it exists already.
    Opened Open();
    static bool Failed(Opened opened) { return opened == Opened::CreateFailed || opened == Opened::OpenFailed; }
    // Opens the block only when it exists.
    bool OpenExisting();
    // Opens the block again when the handle no longer names it (its last
    // user removed it); call with the guarding mutex held. False on failure.
    bool Refresh();
    // The handle still names the block.
    bool IsCurrent() const;
    // The block's bytes, or null; valid until Unmap.
    uint8_t* Map();
    void Unmap();
    void Close();
    // Removes the block's name, so that the next Open creates a fresh one;
    // call with the guarding mutex held.
    void Remove();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    size_t m_size;
    ESharedBy m_by;
    int m_fd = -1;
    uint8_t* m_bytes = nullptr;
};

}  // namespace droidpipe
