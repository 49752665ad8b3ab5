#pragma once
// The bytes a page exchanges with its host (STPageData::data): "PW" and the
// group count (16-bit little-endian), then per group its index (low byte),
// size n, address (32-bit little-endian), the n register bytes and n bytes
// whose set bits are the bits some field covers.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pagewell/PageModel.h"

namespace pagewell {

std::unique_ptr<uint8_t[]> BuildPageBuffer(const PageModel& model, size_t& size);

// Takes the register bytes of a buffer laid out for this model; false, with
// nothing taken, when the buffer does not carry this page's groups.
bool TakePageBuffer(PageModel& model, const uint8_t* buffer);

}  // namespace pagewell
