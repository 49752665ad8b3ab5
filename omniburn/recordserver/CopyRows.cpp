#include "omniburn/recordserver/CopyRows.h"

#include "omniburn/recordserver/BinaryForm.h"
#include "omniburn/recordserver/ServerText.h"

namespace {

// The server counts time in microseconds from 2000-01-01T00:00:00Z.
constexpr int64_t kServerEpochUnixMs = 946'684'800'000;
// jsonb's binary form: a version byte, then the text.
constexpr char kJsonbVersion = 1;

}  // namespace

CopyRows::CopyRows() {
    // Signature, flags, length of the header extension.
    m_data.assign("PGCOPY\n\377\r\n\0", 11);
    KVAppendBigEndian(m_data, 0, 4);
    KVAppendBigEndian(m_data, 0, 4);
}

void CopyRows::Length(int32_t length) { KVAppendBigEndian(m_data, static_cast<uint32_t>(length), 4); }

void CopyRows::Row(int16_t fields) { KVAppendBigEndian(m_data, static_cast<uint16_t>(fields), 2); }

void CopyRows::Text(const std::string& text) {
    const std::string stored = KVServerText(text);
    Length(static_cast<int32_t>(stored.size()));
    m_data += stored;
}

void CopyRows::Text(const std::string& text, bool emptyIsNull) {
    if (emptyIsNull && text.empty())
        Null();
    else
        Text(text);
}

void CopyRows::Int4(int32_t value) {
    Length(4);
    KVAppendBigEndian(m_data, static_cast<uint32_t>(value), 4);
}

void CopyRows::Int8(int64_t value) {
    Length(8);
    KVAppendBigEndian(m_data, static_cast<uint64_t>(value), 8);
}

void CopyRows::Timestamp(int64_t unixMs) { Int8((unixMs - kServerEpochUnixMs) * 1000); }

void CopyRows::Jsonb(const std::string& json) {
    Length(static_cast<int32_t>(json.size() + 1));
    m_data += kJsonbVersion;
    m_data += json;
}

void CopyRows::Null() { Length(-1); }

std::string CopyRows::Finish() const {
    std::string data = m_data;
    KVAppendBigEndian(data, 0xFFFF, 2);
    return data;
}
