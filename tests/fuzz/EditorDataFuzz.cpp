// The file editor's data file: records that parse are the file's own bytes,
// in order, and a file written from them parses to the same records.
#include <cstring>
#include <string>
#include <vector>

#include "omniburn/core/image/EditorDataFile.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

// The cast keeps a top byte of 0x80 or more out of int's sign bit. Bytes 78 56 34 12 give
// 0x12345678.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool Same(const std::vector<STFileRegInfo>& a, const std::vector<STFileRegInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].address != b[i].address || a[i].length != b[i].length || a[i].data != b[i].data) return false;
    return true;
}

}  // namespace

int FuzzEditorData(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes;
    std::string error;
    FUZZ_CHECK(KVReadWholeFile(FuzzFile("editor.bin", data, size), bytes, error));
    FUZZ_CHECK(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));

    std::vector<STFileRegInfo> records;
    if (!KVParseEditorData(bytes.data(), bytes.size(), records)) {
        // A rejected file must not leave behind the records parsed before the error.
        FUZZ_CHECK(records.empty());
        return 0;
    }
    // Also keeps the two bytes read next inside the input.
    FUZZ_CHECK(size >= KV_EDITOR_MARKER_SIZE + 2 + KV_EDITOR_CRC_SIZE);
    // The two-byte little-endian length counts from the end of the marker, itself included: 0A 00
    // starts the records 10 bytes after the marker.
    size_t at = KV_EDITOR_MARKER_SIZE + (data[KV_EDITOR_MARKER_SIZE] | data[KV_EDITOR_MARKER_SIZE + 1] << 8);
    EditorDataImage image;
    for (const STFileRegInfo& record : records) {
        FUZZ_CHECK(at + KV_EDITOR_RECORD_HEADER_SIZE <= size);
        FUZZ_CHECK(record.address == Le32(data + at) && record.length == Le32(data + at + 4));
        at += KV_EDITOR_RECORD_HEADER_SIZE;
        // After the header check at is at most size, so size - at cannot wrap, even for a length
        // of 0xFFFFFFFF.
        FUZZ_CHECK(record.data.size() == record.length && record.length <= size - at);
        FUZZ_CHECK(record.length == 0 || std::memcmp(record.data.data(), data + at, record.length) == 0);
        at += record.length;
        image.Append(record.address, record.data.data(), record.length);
    }
    // Nothing may lie between the last record and the checksum.
    FUZZ_CHECK(at + KV_EDITOR_CRC_SIZE == size);

    const std::vector<uint8_t> sealed = image.Sealed();
    const std::string path = FuzzPath("written.bin");
    FUZZ_CHECK(KVWriteWholeFile(path, sealed, error));
    std::vector<uint8_t> again;
    FUZZ_CHECK(KVReadWholeFile(path, again, error) && again == sealed);
    std::vector<STFileRegInfo> reparsed;
    FUZZ_CHECK(KVParseEditorData(again.data(), again.size(), reparsed));
    // Records are compared, not whole files, since the skipped header need not be written back the
    // same.
    FUZZ_CHECK(Same(records, reparsed));
    return 0;
}
