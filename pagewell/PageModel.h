#pragma once
// The register bytes of a page, group by group, and its fields as values
// cut out of them. Both views change through this model, which tells its
// listener which group changed.

#include <cstdint>
#include <functional>
#include <vector>

#include "pagewell/PageProfile.h"

namespace pagewell {

class PageModel {
public:
    explicit PageModel(const PageDescription& description);

    const PageDescription& Description() const { return m_description; }
    size_t GroupCount() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes(size_t group) const { return m_bytes[group]; }

    uint32_t FieldValue(size_t group, size_t field) const;
    // Values wider than the field are cut to its width.
    void SetFieldValue(size_t group, size_t field, uint32_t value);
    void SetByte(size_t group, size_t index, uint8_t value);
    // The group's whole content; `bytes` holds the group's size.
    void SetBytes(size_t group, const uint8_t* bytes);

    // Bits of each byte that some field of the group covers.
    std::vector<uint8_t> FieldMask(size_t group) const;

    // Called with the group whenever one of its bytes changes.
    void SetListener(std::function<void(size_t group)> listener) { m_listener = std::move(listener); }

private:
    void Changed(size_t group, const std::vector<uint8_t>& before);

    const PageDescription& m_description;
    std::vector<std::vector<uint8_t>> m_bytes;
    std::function<void(size_t)> m_listener;
};

}  // namespace pagewell
