#include "omniburn/recordserver/ArrayParameter.h"

#include "omniburn/recordserver/BinaryForm.h"
#include "omniburn/recordserver/ServerText.h"

namespace {

uint32_t ArrayTypeOf(uint32_t element) {
    switch (element) {
    case ArrayParameter::Int4: return 1007;
    case ArrayParameter::Int8: return 1016;
    default: return 1009;  // text[]
    }
}

}  // namespace

void ArrayParameter::Length(int32_t length) {
    KVAppendBigEndian(m_elements, static_cast<uint32_t>(length), 4);
    ++m_count;
}

void ArrayParameter::AddText(const std::string& text) {
    const std::string stored = KVServerText(text);
    Length(static_cast<int32_t>(stored.size()));
    m_elements += stored;
}

void ArrayParameter::AddText(const std::string& text, bool emptyIsNull) {
    if (emptyIsNull && text.empty())
        AddNull();
    else
        AddText(text);
}

void ArrayParameter::AddInt(int64_t value) {
    const int bytes = m_element == Int4 ? 4 : 8;
    Length(bytes);
    KVAppendBigEndian(m_elements, static_cast<uint64_t>(value), bytes);
}

void ArrayParameter::AddNull() {
    Length(-1);
    m_hasNull = true;
}

PgParam ArrayParameter::Param() const {
    // Dimensions, null flag, element type, then length and lower bound of the one dimension.
    std::string header;
    KVAppendBigEndian(header, m_count ? 1 : 0, 4);
    KVAppendBigEndian(header, m_hasNull ? 1 : 0, 4);
    KVAppendBigEndian(header, m_element, 4);
    if (m_count) {
        KVAppendBigEndian(header, static_cast<uint32_t>(m_count), 4);
        KVAppendBigEndian(header, 1, 4);
    }
    PgParam param;
    param.type = ArrayTypeOf(m_element);
    param.value = header + m_elements;
    param.binary = true;
    return param;
}
