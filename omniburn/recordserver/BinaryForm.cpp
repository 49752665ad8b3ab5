/*
 * Appends each value to one buffer behind a four-byte length. Every field passes through Length,
 * which keeps the count in step with the data.
 */
#include "omniburn/recordserver/BinaryForm.h"

#include "omniburn/recordserver/ServerText.h"

void BinaryFields::Length(int32_t length) {
    KVAppendBigEndian(m_data, static_cast<uint32_t>(length), 4);
    ++m_count;
}

void BinaryFields::Bytes(const std::string& bytes) {
    Length(static_cast<int32_t>(bytes.size()));
    m_data += bytes;
}

void BinaryFields::Text(const std::string& text) { Bytes(KVServerText(text)); }

void BinaryFields::Text(const std::string& text, bool emptyIsNull) {
    if (emptyIsNull && text.empty())
        Null();
    else
        Text(text);
}

void BinaryFields::Int4(int32_t value) {
    Length(4);
    KVAppendBigEndian(m_data, static_cast<uint32_t>(value), 4);
}

void BinaryFields::Int8(int64_t value) {
    Length(8);
    KVAppendBigEndian(m_data, static_cast<uint64_t>(value), 8);
}

void BinaryFields::Bool(bool value) {
    Length(1);
    m_data += value ? '\1' : '\0';
}

void BinaryFields::Null() {
    // -1 goes out as four 0xFF bytes and no value bytes follow, unlike an empty text, whose length
    // is 0.
    Length(-1);
    m_hasNull = true;
}
