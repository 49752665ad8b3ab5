/*
 * Builds, checks, reads and writes editor data: a marker, a header, records of address, length and
 * bytes, and a CRC-32 over all that precedes it, with numbers in little-endian order. For writing,
 * the constructor lays down marker and header, Append adds records, and Sealed yields the bytes to
 * store. For reading, KVParseEditorData accepts the bytes only as a whole: whenever it returns
 * false, records is empty.
 */
#include "omniburn/core/image/EditorDataFile.h"

#include <cerrno>
#include <cstring>

#include "omniburn/core/image/InputFile.h"
#include "shared/common/AtomicFile.h"
#include "shared/common/Crc32.h"

namespace {

constexpr char kMarker[KV_EDITOR_MARKER_SIZE] = "OMNB EDITOR";  // eleven characters, five zero bytes
// Two bytes of length and two of value. The reader skips the header by this number, so it must
// grow with any field added.
constexpr uint16_t kWrittenHeaderLength = 4;
constexpr uint16_t kWrittenHeaderValue = 0x0100;

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetLittleEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    // Widened before the shift: a byte of 0x80 or more moved up by 24 would not fit a signed int.
    for (int i = 0; i < bytes; ++i) value |= uint32_t(p[i]) << (8 * i);
    return value;
}

std::string SystemText(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace

EditorDataImage::EditorDataImage() {
    m_bytes.assign(kMarker, kMarker + KV_EDITOR_MARKER_SIZE);
    PutLittleEndian(m_bytes, kWrittenHeaderLength, 2);
    PutLittleEndian(m_bytes, kWrittenHeaderValue, 2);
}

void EditorDataImage::Append(uint32_t address, const uint8_t* data, uint32_t length) {
    PutLittleEndian(m_bytes, address, 4);
    PutLittleEndian(m_bytes, length, 4);
    m_bytes.insert(m_bytes.end(), data, data + length);
}

std::vector<uint8_t> EditorDataImage::Sealed() const {
    // The checksum goes on a copy, so records can still be appended and the image sealed again.
    std::vector<uint8_t> sealed = m_bytes;
    PutLittleEndian(sealed, KVCrc32(m_bytes.data(), m_bytes.size()), 4);
    return sealed;
}

bool KVParseEditorData(const uint8_t* bytes, size_t size, std::vector<STFileRegInfo>& records) {
    records.clear();
    if (size < KV_EDITOR_MARKER_SIZE + 2 || std::memcmp(bytes, kMarker, KV_EDITOR_MARKER_SIZE) != 0) return false;
    // The header length counts its own two bytes.
    const size_t headerLength = GetLittleEndian(bytes + KV_EDITOR_MARKER_SIZE, 2);
    // This also keeps `at` within size, so that size - at below cannot wrap.
    if (headerLength < 2 || KV_EDITOR_MARKER_SIZE + headerLength > size) return false;
    size_t at = KV_EDITOR_MARKER_SIZE + headerLength;
    // The closing checksum is shorter than a record header, which ends the loop. With one record
    // of 3 bytes the file has 35: the record starts at 20, its data ends at 31, and 4 bytes
    // remain.
    while (size - at >= KV_EDITOR_RECORD_HEADER_SIZE) {
        STFileRegInfo record;
        record.address = GetLittleEndian(bytes + at, 4);
        record.length = GetLittleEndian(bytes + at + 4, 4);
        at += KV_EDITOR_RECORD_HEADER_SIZE;
        // Compared with what is left, not as at + length, so a huge length can neither overflow
        // nor reach the copy.
        if (record.length > size - at) {
            records.clear();
            return false;
        }
        record.data.assign(bytes + at, bytes + at + record.length);
        at += record.length;
        records.push_back(std::move(record));
    }
    if (size - at != KV_EDITOR_CRC_SIZE || GetLittleEndian(bytes + at, 4) != KVCrc32(bytes, at)) {
        records.clear();
        return false;
    }
    return true;
}

bool KVReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    InputFile file;
    if (!file.Open(path.c_str())) {
        error = SystemText(path, errno);
        return false;
    }
    // The size is only a hint for the reservation; reading goes on until a read returns 0.
    if (file.Remaining() > 0) bytes.reserve(size_t(file.Remaining()));
    uint8_t chunk[64 << 10];
    for (;;) {
        const int64_t got = file.Read(chunk, sizeof chunk);
        if (got < 0) {
            error = SystemText(path, errno);
            bytes.clear();
            return false;
        }
        if (got == 0) return true;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

bool KVWriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    KVAtomicFile file;
    // Cleared so that an old error is not reported; if nothing sets it and the file has no text of
    // its own, EIO stands in.
    errno = 0;
    if (file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
    error = file.Error().empty() ? SystemText(path, errno ? errno : EIO) : file.Error();
    return false;
}
