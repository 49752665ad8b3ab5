#pragma once
// Rows in the binary form of COPY ... FROM STDIN (FORMAT binary): each
// value with its length, nothing quoted or escaped. The column types must
// be those of the table, in the order the COPY statement names them.

#include <cstdint>
#include <string>

class CopyRows {
public:
    CopyRows();

    void Row(int16_t fields);
    void Text(const std::string& text);  // text, made fit for the server (ServerText.h)
    void Text(const std::string& text, bool emptyIsNull);
    void Int4(int32_t value);
    void Int8(int64_t value);
    void Timestamp(int64_t unixMs);       // timestamptz
    void Jsonb(const std::string& json);  // valid JSON text
    void Null();

    // The stream with its trailer.
    std::string Finish() const;

private:
    void Length(int32_t length);

    std::string m_data;
};
