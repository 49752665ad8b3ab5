/*
 * Builds, checks and changes the block of header plus payload behind a CChipState, held in a
 * shared file mapping or on the heap. Open and InMemory write a header with InitHeader over a
 * zeroed payload and let the factory fill it. After that each change goes through Set, which keeps
 * the running payload checksum in step and journals the one byte it alters. On loading,
 * HeaderProblem must pass before PayloadSound may rely on the header's sizes. Open also holds an
 * exclusive lock on the file for as long as the object lives.
 */
#include "benchsim/chips/ChipState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace benchsim {
namespace {

struct SStateHeader {
    char magic[8];
    uint32_t format;
    uint32_t headerSize;
    char kind[32];
    uint32_t version;
    uint32_t payloadSize;
    uint32_t headerSum;      // FNV-1a of every byte before it
    uint32_t payloadSum;     // sum of (offset + 1) * byte, modulo 2^32
    uint32_t journalActive;  // a change is under way:
    uint32_t journalOffset;  //   the byte it changes
    uint32_t journalOld;     //   and that byte's previous value
    uint8_t reserved[52];
};
// Existing files depend on this layout. The 56 bytes before headerSum are fixed once InitHeader
// has run, while payloadSum and the journal after it change with each Set and so stay outside the
// header's checksum.
static_assert(sizeof(SStateHeader) == 128);
static_assert(offsetof(SStateHeader, headerSum) == 56);

// Eight characters without a terminating zero, so it is copied and compared by size and not as a C
// string.
constexpr char kMagic[8] = {'B', 'S', 'I', 'M', 'S', 'T', 'A', 'T'};
constexpr uint32_t kFormat = 1;

uint32_t Fnv1a(const void* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 16777619u;
    return hash;
}

// Weighting each byte by its position makes order count: {5, 3} gives 11 and {3, 5} gives 13. It
// also lets Set adjust the sum for one changed byte without reading the rest of the payload.
uint32_t PayloadSum(const uint8_t* payload, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += static_cast<uint32_t>(i + 1) * payload[i];
    return sum;
}

// A change is a sequence of stores that a kill may cut anywhere; keeping
// the compiler from reordering them is what the journal relies on.
inline void Ordered() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// The volatile write makes the compiler emit this store, and the fence keeps later ones behind it.
// Stores already made to a shared mapping outlive the process, so after a kill the file holds some
// prefix of the sequence.
void Store(uint32_t& field, uint32_t value) {
    *static_cast<volatile uint32_t*>(&field) = value;
    Ordered();
}

// Bounded by the field's size, so a kind that fills all 32 bytes without a zero is still read
// within the array.
std::string KindOf(const SStateHeader& h) { return std::string(h.kind, strnlen(h.kind, sizeof h.kind)); }

// Leaves payloadSum at 0, which is right only for an all-zero payload, so it has to run on a fresh
// block before the factory writes anything.
void InitHeader(SStateHeader& h, const std::string& kind, uint32_t version, size_t size) {
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.format = kFormat;
    h.headerSize = sizeof(SStateHeader);
    // Copies at most 31 characters and relies on the memset for the final zero. A kind must fit in
    // that, or HeaderProblem will not find it equal to the full name later.
    std::strncpy(h.kind, kind.c_str(), sizeof h.kind - 1);
    h.version = version;
    h.payloadSize = static_cast<uint32_t>(size);
    h.headerSum = Fnv1a(&h, offsetof(SStateHeader, headerSum));
}

// Empty when the header fits the chip; else what is wrong, in words.
std::string HeaderProblem(const uint8_t* file, size_t fileSize, const std::string& kind, uint32_t version,
                          size_t size) {
    // Must stay first: Open passes a null pointer for a file this short, and the copy below needs
    // a whole header.
    if (fileSize < sizeof(SStateHeader)) return "it is too short to be a Benchsim state file";
    SStateHeader h;
    std::memcpy(&h, file, sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return "it is not a Benchsim state file";
    // Checked before the remaining fields, so that a damaged header is reported as such and not as
    // a foreign kind or version.
    if (h.headerSum != Fnv1a(&h, offsetof(SStateHeader, headerSum))) return "its header is damaged";
    if (h.format != kFormat || h.headerSize != sizeof(SStateHeader))
        return "it has state format " + std::to_string(h.format) + "; this bench reads format " +
               std::to_string(kFormat);
    if (KindOf(h) != kind) return "it holds a chip of kind '" + KindOf(h) + "', not '" + kind + "'";
    if (h.version != version)
        return "it holds state version " + std::to_string(h.version) + " of chip '" + kind +
               "'; this bench's model keeps version " + std::to_string(version);
    if (h.payloadSize != size)
        return "it holds " + std::to_string(h.payloadSize) + " bytes of state; chip '" + kind + "' keeps " +
               std::to_string(size);
    // Together with the test before it, this proves that payloadSize bytes really follow the
    // header, which PayloadSum needs to stay inside the file.
    if (fileSize != sizeof(SStateHeader) + size)
        return "it is " + std::to_string(fileSize) + " bytes long instead of " +
               std::to_string(sizeof(SStateHeader) + size) + " (cut short or extended)";
    return {};
}

// Checks the payload against its running checksum. A change cut short
// after its byte was stored but before the checksum followed is completed
// through the journal: *repaired then holds the checksum to store.
bool PayloadSound(const SStateHeader& h, const uint8_t* payload, uint32_t* repaired) {
    const uint32_t sum = PayloadSum(payload, h.payloadSize);
    // Also covers a kill before the byte was stored or after the checksum was. The two agree then,
    // whatever the journal says.
    if (sum == h.payloadSum) return true;
    // The offset comes from the file and is not covered by the header's checksum, so it is bounded
    // before it is used as an index.
    if (h.journalActive && h.journalOffset < h.payloadSize) {
        const uint32_t offset = h.journalOffset;
        // Applies the step that Set did not reach. If the only nonzero byte, at offset 2, went
        // from 5 to 3, the stored sum is still 15; 15 + (3 - 5) * 3 = 9, which is the sum of the
        // payload as it stands. The subtraction may wrap, which is harmless modulo 2^32.
        const uint32_t completed =
            h.payloadSum + (static_cast<uint32_t>(payload[offset]) - (h.journalOld & 0xFFu)) * (offset + 1);
        if (completed == sum) {
            if (repaired) *repaired = sum;
            return true;
        }
    }
    return false;
}

}  // namespace

CChipState::~CChipState() {
    // A state whose Map failed still has a null block and no descriptor, so it passes through here
    // without effect.
    if (m_mapped)
        munmap(m_block, m_blockSize);
    else
        delete[] m_block;
    if (m_fd >= 0) close(m_fd);  // releases the lock
}

std::string CChipState::Check(const uint8_t* file, size_t fileSize, const std::string& kind, uint32_t version,
                              size_t size) {
    std::string problem = HeaderProblem(file, fileSize, kind, version, size);
    if (!problem.empty()) return problem;
    SStateHeader h;
    std::memcpy(&h, file, sizeof h);
    // With no place for a repaired sum, a change that the journal can complete counts as sound and
    // the caller's bytes stay as they are.
    if (!PayloadSound(h, file + sizeof h, nullptr)) return "its memory does not match its checksum (damaged)";
    return {};
}

// Compares the magic alone, so a state file with a damaged header or payload still qualifies. A
// file that cannot be opened or is shorter than the magic does not.
bool CChipState::IsStateFile(const std::string& path) {
    char magic[sizeof kMagic] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic);
    close(fd);
    return read && std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

std::unique_ptr<CChipState> CChipState::InMemory(const std::string& kind, uint32_t version, size_t size,
                                                 const std::function<void(CChipState&)>& factory) {
    std::unique_ptr<CChipState> state(new CChipState);
    state->m_blockSize = sizeof(SStateHeader) + size;
    // The trailing parentheses zero the block, as the zero checksum from InitHeader requires.
    state->m_block = new uint8_t[state->m_blockSize]();
    state->m_payload = state->m_block + sizeof(SStateHeader);
    state->m_size = size;
    InitHeader(*reinterpret_cast<SStateHeader*>(state->m_block), kind, version, size);
    if (factory) factory(*state);
    return state;
}

// Takes over the descriptor only on success; after a failure the caller still has to close it. The
// file must be at least as long as the header, or m_size would wrap round.
bool CChipState::Map(int fd, size_t fileSize, std::string& error) {
    void* block = mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (block == MAP_FAILED) {
        error = std::string("it cannot be mapped: ") + std::strerror(errno);
        return false;
    }
    m_block = static_cast<uint8_t*>(block);
    m_blockSize = fileSize;
    m_mapped = true;
    m_fd = fd;
    m_payload = m_block + sizeof(SStateHeader);
    m_size = fileSize - sizeof(SStateHeader);
    return true;
}

std::unique_ptr<CChipState> CChipState::Open(const std::string& path, const std::string& kind, uint32_t version,
                                             size_t size, const std::function<void(CChipState&)>& factory,
                                             std::string& error, bool* created) {
    if (created) *created = false;
    // The second round is for a lost race: the first finds no file, builds one, and link reports
    // that another process was quicker.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            // Fails at once instead of waiting for the holder to finish.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                close(fd);
                error = "it is in use by another connection";
                return nullptr;
            }
            struct stat info {};
            fstat(fd, &info);
            const size_t fileSize = static_cast<size_t>(info.st_size);
            // Refused before mapping, since Map subtracts the header's size from the file's.
            if (fileSize < sizeof(SStateHeader)) {
                close(fd);
                error = HeaderProblem(nullptr, fileSize, kind, version, size);
                return nullptr;
            }
            std::unique_ptr<CChipState> state(new CChipState);
            if (!state->Map(fd, fileSize, error)) {
                close(fd);
                return nullptr;
            }
            error = HeaderProblem(state->m_block, fileSize, kind, version, size);
            // From here on the state owns the mapping and the descriptor, so dropping it unmaps,
            // closes and unlocks.
            if (!error.empty()) return nullptr;
            SStateHeader& h = *reinterpret_cast<SStateHeader*>(state->m_block);
            uint32_t repaired = h.payloadSum;
            if (!PayloadSound(h, state->m_payload, &repaired)) {
                error = "its memory does not match its checksum (damaged)";
                return nullptr;
            }
            // The checksum goes before the journal flag. A kill between the two leaves a matching
            // sum, while the reverse order could leave a stale sum with no journal to complete it.
            Store(h.payloadSum, repaired);
            Store(h.journalActive, 0);
            return state;
        }
        if (errno != ENOENT) {
            error = std::string("it cannot be opened: ") + std::strerror(errno);
            return nullptr;
        }

        // A new chip: build the whole file aside, then link it into place,
        // so that no reader ever meets a half-made state.
        std::error_code ignored;
        // A failure here needs no report of its own, as creating the temporary file below then
        // fails and gives the reason.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        // The process id keeps two processes that create the same chip from writing to one
        // temporary file.
        const std::string temporary = path + ".new-" + std::to_string(getpid());
        const int nfd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (nfd < 0) {
            error = std::string("it cannot be created: ") + std::strerror(errno);
            return nullptr;
        }
        const size_t fileSize = sizeof(SStateHeader) + size;
        std::unique_ptr<CChipState> state(new CChipState);
        // The lock is taken before the file gets its final name, so no other process can lock it
        // first. ftruncate extends the empty file with zeros, which suits the zero checksum.
        if (flock(nfd, LOCK_EX | LOCK_NB) != 0 || ftruncate(nfd, static_cast<off_t>(fileSize)) != 0 ||
            !state->Map(nfd, fileSize, error)) {
            if (error.empty()) error = std::string("it cannot be created: ") + std::strerror(errno);
            if (!state->m_mapped) close(nfd);
            unlink(temporary.c_str());
            return nullptr;
        }
        InitHeader(*reinterpret_cast<SStateHeader*>(state->m_block), kind, version, size);
        if (factory) factory(*state);
        // Unlike rename, link refuses to replace an existing file, so a state that another process
        // has just put in place survives. The mapping and lock belong to the file itself and stay
        // valid under the new name.
        const bool placed = link(temporary.c_str(), path.c_str()) == 0;
        // Saved at once because the unlink that follows may change errno.
        const int linkError = errno;
        unlink(temporary.c_str());
        if (placed) {
            if (created) *created = true;
            return state;
        }
        if (linkError != EEXIST) {
            error = std::string("it cannot be created: ") + std::strerror(linkError);
            return nullptr;
        }
        // Another connection created it meanwhile: open that one.
    }
    error = "it keeps appearing and disappearing";
    return nullptr;
}

void CChipState::Set(size_t offset, uint8_t value) {
    if (offset >= m_size) return;
    const uint8_t old = m_payload[offset];
    // An unchanged byte needs neither a journal entry nor a store.
    if (old == value) return;
    SStateHeader& h = *reinterpret_cast<SStateHeader*>(m_block);
    // Offset and old value are in place before the flag makes them count, and the flag is up
    // before the byte changes. Storing the checksum ahead of the byte would leave a gap that
    // PayloadSound cannot complete.
    Store(h.journalOffset, static_cast<uint32_t>(offset));
    Store(h.journalOld, old);
    Store(h.journalActive, 1);
    *static_cast<volatile uint8_t*>(&m_payload[offset]) = value;
    Ordered();
    // Changing offset 2 from 5 to 3 adds (3 - 5) * 3, that is -6 modulo 2^32.
    Store(h.payloadSum, h.payloadSum + (static_cast<uint32_t>(value) - old) * static_cast<uint32_t>(offset + 1));
    Store(h.journalActive, 0);
}

void CChipState::Read(size_t offset, void* out, size_t count) const {
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i) bytes[i] = Get(offset + i);
}

// Each byte is a journaled change of its own, so a kill midway leaves the first bytes new and the
// rest old. Bytes past the end are dropped by Set.
void CChipState::Write(size_t offset, const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i) Set(offset + i, bytes[i]);
}

void CChipState::Fill(size_t offset, uint8_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) Set(offset + i, value);
}

uint32_t CChipState::Get32(size_t offset) const {
    // The top byte is widened first because shifting 0x80 or more left by 24 does not fit a signed
    // int. Bytes 78 56 34 12 (hex) read as 0x12345678.
    return Get(offset) | Get(offset + 1) << 8 | Get(offset + 2) << 16 | static_cast<uint32_t>(Get(offset + 3)) << 24;
}

void CChipState::Set32(size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) Set(offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace benchsim
