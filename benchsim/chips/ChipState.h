#pragma once
// A chip's memory and mode, kept in a file mapped into memory (or in plain
// memory for a chip that starts fresh at every connect). Every change goes
// to the mapping at once, so a process that ends or is killed in the middle
// of an operation leaves the chip exactly as far programmed as a real chip.
//
// File layout: a 128-byte header (magic "BSIMSTAT", format, the chip's kind
// and state version, the payload size, a header checksum, a running payload
// checksum and a one-entry change journal), then the payload. A file of
// another kind, version or size, or one whose checksums do not hold, is
// refused; the journal lets a change interrupted by a kill be completed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace benchsim {

class CChipState {
public:
    ~CChipState();
    CChipState(const CChipState&) = delete;
    CChipState& operator=(const CChipState&) = delete;

    // A state in plain memory, filled by `factory`.
    static std::unique_ptr<CChipState> InMemory(const std::string& kind, uint32_t version, size_t size,
                                                const std::function<void(CChipState&)>& factory);
    // The state kept in `path`: loaded when the file exists, else created
    // (filled by `factory`, then put in place whole). The file stays locked
    // while the state is open. Null with `error` set when the file belongs
    // to another chip, is damaged or is in use.
    static std::unique_ptr<CChipState> Open(const std::string& path, const std::string& kind, uint32_t version,
                                            size_t size, const std::function<void(CChipState&)>& factory,
                                            std::string& error, bool* created = nullptr);

    size_t Size() const { return m_size; }
    // Offsets outside the state read 0 and are not written.
    uint8_t Get(size_t offset) const { return offset < m_size ? m_payload[offset] : 0; }
    void Set(size_t offset, uint8_t value);
    void Read(size_t offset, void* out, size_t count) const;
    void Write(size_t offset, const void* data, size_t count);
    void Fill(size_t offset, uint8_t value, size_t count);
    // Little-endian 32-bit words.
    uint32_t Get32(size_t offset) const;
    void Set32(size_t offset, uint32_t value);

    // Whether `path` starts like a state file of this bench (of any chip),
    // so that a tool may delete it without harming another file.
    static bool IsStateFile(const std::string& path);

    // The header and payload as they stand, checked as Open checks them;
    // empty when sound, else what is wrong. For tests and tools.
    static std::string Check(const uint8_t* file, size_t fileSize, const std::string& kind, uint32_t version,
                             size_t size);

private:
    CChipState() = default;
    bool Map(int fd, size_t fileSize, std::string& error);

    uint8_t* m_block = nullptr;  // header + payload
    size_t m_blockSize = 0;
    bool m_mapped = false;
    int m_fd = -1;
    uint8_t* m_payload = nullptr;
    size_t m_size = 0;
};

}  // namespace benchsim
