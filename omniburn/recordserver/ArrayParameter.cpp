/*
 * Turns the collected elements into one binary array parameter: a header built from their count
 * and null flag, followed by their bytes unchanged.
 */
#include "omniburn/recordserver/ArrayParameter.h"

namespace {

uint32_t ArrayTypeOf(uint32_t element) {
    switch (element) {
    case ArrayParameter::Int4: return 1007;
    case ArrayParameter::Int8: return 1016;
    case ArrayParameter::Bool: return 1000;
    default: return 1009;  // text[]
    }
}

}  // namespace

PgParam ArrayParameter::Param() const {
    // Dimensions, null flag, element type, then length and lower bound of the one dimension.
    const int32_t count = m_elements.Count();
    std::string header;
    // An empty array has zero dimensions and its header ends after the element type, at 12 bytes;
    // otherwise length and lower bound make it 20.
    KVAppendBigEndian(header, count ? 1 : 0, 4);
    KVAppendBigEndian(header, m_elements.HasNull() ? 1 : 0, 4);
    KVAppendBigEndian(header, m_element, 4);
    if (count) {
        KVAppendBigEndian(header, static_cast<uint32_t>(count), 4);
        KVAppendBigEndian(header, 1, 4);
    }
    PgParam param;
    param.type = ArrayTypeOf(m_element);
    param.value = header + m_elements.Data();
    param.binary = true;
    return param;
}
