#pragma once
// A one-dimensional array statement parameter in PostgreSQL's binary form:
// a whole column of a batch of records in one parameter, each element as it
// is, with no quoting or escaping of any kind.

#include <cstdint>
#include <string>

#include "omniburn/recordserver/PgSession.h"

class ArrayParameter {
public:
    enum Element : uint32_t { Text = 25, Int4 = 23, Int8 = 20 };

    explicit ArrayParameter(Element element) : m_element(element) {}

    void AddText(const std::string& text);  // for Text, made fit for the server (ServerText.h)
    void AddText(const std::string& text, bool emptyIsNull);  // an empty text as NULL
    void AddInt(int64_t value);             // for Int4 and Int8
    void AddNull();

    // The parameter, typed as the array of its element.
    PgParam Param() const;

private:
    void Length(int32_t length);

    Element m_element;
    std::string m_elements;
    int32_t m_count = 0;
    bool m_hasNull = false;
};
