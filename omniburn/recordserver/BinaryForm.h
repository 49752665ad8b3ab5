#pragma once
// Values in PostgreSQL's binary form, each after its length (-1 for NULL),
// big-endian: the elements of a binary array parameter and the fields of a
// binary COPY row alike.

#include <cstdint>
#include <string>

inline void KVAppendBigEndian(std::string& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

class BinaryFields {
public:
    void Text(const std::string& text);  // made fit for the server (ServerText.h)
    void Text(const std::string& text, bool emptyIsNull);
    void Int4(int32_t value);
    void Int8(int64_t value);
    void Bool(bool value);
    void Bytes(const std::string& bytes);  // a value as it is
    void Null();
    // Bytes between the fields (a COPY row's field count).
    void Raw(uint64_t value, int bytes) { KVAppendBigEndian(m_data, value, bytes); }

    int32_t Count() const { return m_count; }
    bool HasNull() const { return m_hasNull; }
    const std::string& Data() const { return m_data; }

private:
    void Length(int32_t length);

    std::string m_data;
    int32_t m_count = 0;
    bool m_hasNull = false;
};
