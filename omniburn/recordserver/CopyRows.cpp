#include "omniburn/recordserver/CopyRows.h"

namespace {

// The server counts time in microseconds from 2000-01-01T00:00:00Z.
constexpr int64_t kServerEpochUnixMs = 946'684'800'000;
// jsonb's binary form: a version byte, then the text.
constexpr char kJsonbVersion = 1;

}  // namespace

CopyRows::CopyRows() = default;

void CopyRows::Timestamp(int64_t unixMs) { m_fields.Int8((unixMs - kServerEpochUnixMs) * 1000); }

void CopyRows::Jsonb(const std::string& json) { m_fields.Bytes(std::string(1, kJsonbVersion) + json); }

std::string CopyRows::Finish() const {
    // Signature, flags, length of the header extension; the rows; a field count of -1.
    std::string data("PGCOPY\n\377\r\n\0", 11);
    KVAppendBigEndian(data, 0, 4);
    KVAppendBigEndian(data, 0, 4);
    data += m_fields.Data();
    KVAppendBigEndian(data, 0xFFFF, 2);
    return data;
}
