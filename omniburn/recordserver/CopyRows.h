#pragma once
// Rows in the binary form of COPY ... FROM STDIN (FORMAT binary): each
// value with its length, nothing quoted or escaped. The column types must
// be those of the table, in the order the COPY statement names them.

#include <cstdint>
#include <string>

#include "omniburn/recordserver/BinaryForm.h"

class CopyRows {
public:
    CopyRows();

    // Starts a row of `fields` values, given through Fields() and the two below.
    void Row(int16_t fields) { m_fields.Raw(static_cast<uint16_t>(fields), 2); }
    BinaryFields& Fields() { return m_fields; }
    void Timestamp(int64_t unixMs);       // timestamptz
    void Jsonb(const std::string& json);  // valid JSON text

    // The stream: its header, the rows, its trailer.
    std::string Finish() const;

private:
    BinaryFields m_fields;
};
