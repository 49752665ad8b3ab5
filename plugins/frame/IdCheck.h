#pragma once
// The product's ID check shared by every plug-in: the "ID Compare Mask"
// setting says which character positions of the chip's ID text must equal
// the product's DetectID.

#include <cstdint>
#include <string_view>

enum : size_t { KV_ID_COMPARE_WIDTH = 256 };

// Every entry 1, then for each character i of the text (i < 256) 1 for '1'
// and 0 for anything else; entries beyond the text stay 1.
void KVBuildIdCompareMask(std::string_view maskText, uint8_t mask[KV_ID_COMPARE_WIDTH]);

// True when, at every position whose mask entry is 1, the ID text and
// DetectID hold the same character or both have ended.
bool KVIdMatches(std::string_view idText, std::string_view detectId, const uint8_t mask[KV_ID_COMPARE_WIDTH]);
