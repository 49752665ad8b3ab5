#pragma once
// The file editor's own data file: the 16-byte "OMNB EDITOR" marker, a
// header (length 4, value 0x0100), one record per register group (address,
// length, bytes; little-endian) and the CRC-32 of every byte before it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Register bytes of one group, as a data file holds them.
struct STFileRegInfo {
    uint32_t address = 0;
    uint32_t length = 0;
    std::vector<uint8_t> data;
};

enum : size_t {
    KV_EDITOR_MARKER_SIZE = 16,
    KV_EDITOR_RECORDS_OFFSET = 20,  // where a written file's records start
    KV_EDITOR_RECORD_HEADER_SIZE = 8,
    KV_EDITOR_CRC_SIZE = 4,
};

// A data file being written: the marker and header, then records as they
// are appended.
class EditorDataImage {
public:
    EditorDataImage();
    void Append(uint32_t address, const uint8_t* data, uint32_t length);
    // The bytes so far followed by their CRC-32: the file's whole content.
    std::vector<uint8_t> Sealed() const;

private:
    std::vector<uint8_t> m_bytes;
};

// The records of a data file's content, in file order. False (records
// cleared) for a wrong marker, an incomplete header or record, a trailing
// piece of neither 8 nor 4 bytes, or a CRC that does not match.
bool KVParseEditorData(const uint8_t* bytes, size_t size, std::vector<STFileRegInfo>& records);

// The whole content of a file; false with the system's text for the
// failure (naming the path) when it cannot be opened or read.
bool KVReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Replaces the file at `path` with `bytes` only once all are written, so a
// failed save keeps the previous file; false with the system's text.
bool KVWriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
