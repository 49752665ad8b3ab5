#pragma once
// A one-dimensional array statement parameter in PostgreSQL's binary form:
// a whole column of a batch of records in one parameter, each element as it
// is, with no quoting or escaping of any kind.

#include <cstdint>
#include <string>

#include "omniburn/recordserver/BinaryForm.h"
#include "omniburn/recordserver/PgSession.h"

class ArrayParameter {
public:
    enum Element : uint32_t { Text = 25, Int4 = 23, Int8 = 20, Bool = 16 };

    explicit ArrayParameter(Element element) : m_element(element) {}

    // The elements, of the array's element type.
    BinaryFields& Elements() { return m_elements; }
    // The parameter, typed as the array of its element.
    PgParam Param() const;

private:
    Element m_element;
    BinaryFields m_elements;
};
