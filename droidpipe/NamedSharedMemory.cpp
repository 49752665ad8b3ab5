/*
 * Opens a file as the shared block and maps it on the first Map; later calls return the same
 * pointer. Open and OpenExisting close the old handle first, which also ends its mapping.
 */
#include "droidpipe/NamedSharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>

#include "droidpipe/SharedObjectFolder.h"

namespace droidpipe {

CNamedSharedMemory::CNamedSharedMemory(const std::wstring& name, size_t size, ESharedBy by)
    : m_path(SharedObjectPath(name, by)), m_size(size), m_by(by) {}

CNamedSharedMemory::Opened CNamedSharedMemory::Open() {
    Close();
    bool created = false;
    m_fd = OpenSharedObject(m_path, m_by, true, &created);
    // A path that does not exist after the failure means creation failed; one that does exists but
    // could not be opened.
    if (m_fd < 0) return access(m_path.c_str(), F_OK) != 0 ? Opened::CreateFailed : Opened::OpenFailed;
    return created ? Opened::Created : Opened::Existing;
}

bool CNamedSharedMemory::OpenExisting() {
    Close();
    m_fd = OpenSharedObject(m_path, m_by, false);
    return m_fd >= 0;
}

bool CNamedSharedMemory::Refresh() {
    // When this reopens the block, pointers from an earlier Map are no longer valid.
    return IsCurrent() || !Failed(Open());
}

uint8_t* CNamedSharedMemory::Map() {
    if (m_fd < 0) return nullptr;
    if (m_bytes) return m_bytes;
    // Touching mapped pages past the file's end raises SIGBUS, so a short file is grown before
    // mapping; a longer one keeps its size.
    struct stat st {};
    if (fstat(m_fd, &st) != 0) return nullptr;
    // A file grows with zeros: a new block reads as zeros, as it should.
    if (static_cast<size_t>(st.st_size) < m_size && ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) return nullptr;
    void* bytes = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (bytes == MAP_FAILED) return nullptr;
    m_bytes = static_cast<uint8_t*>(bytes);
    return m_bytes;
}

void CNamedSharedMemory::Unmap() {
    if (!m_bytes) return;
    munmap(m_bytes, m_size);
    m_bytes = nullptr;
}

void CNamedSharedMemory::Close() {
    Unmap();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// Only the name goes: open handles and mappings keep the old block until they are closed.
void CNamedSharedMemory::Remove() { unlink(m_path.c_str()); }

bool CNamedSharedMemory::IsCurrent() const { return StillNamed(m_fd, m_path); }

}  // namespace droidpipe
