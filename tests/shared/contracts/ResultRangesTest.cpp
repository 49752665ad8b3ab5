// The families of the one result-code space, at each edge of each range.
#include <gtest/gtest.h>

#include "shared/KVResult.h"

namespace {

// None stands for codes that no family claims: 0 and the gaps between and beyond the negative
// ranges.
enum class Family { None, Board, File, Plugin };

struct Case {
    int code;
    Family family;
};

// Positive codes belong to the board family whatever their size. On the negative side -30 and -49
// are file codes, while -63 and -69 fall in a gap and must be claimed by nobody.
const Case kCases[] = {
    {0, Family::None},          {1, Family::Board},        {12345, Family::Board},
    {-1, Family::Board},        {KV_BB_UNKNOWN_ERROR, Family::Board},
    {-30, Family::File},        {-49, Family::File},       {KV_PF_INVALID_HANDLE, Family::File},
    {KV_PF_BAD_PARAMETER, Family::File}, {KV_PF_ID_MISMATCH, Family::File},
    {-63, Family::None},        {-69, Family::None},
    {KV_MP_FILE_FORMAT_NOT_SUPPORT, Family::Plugin}, {KV_MP_ID_MISMATCH, Family::Plugin},
    {KV_MP_UNKNOWN_ERROR, Family::None}, {-100000, Family::None},
};

// All three predicates are asked about each code, so overlapping ranges fail here just as a missed
// code does.
TEST(ResultRanges, EveryCodeHasAtMostOneFamily) {
    for (const Case& c : kCases) {
        EXPECT_EQ(KVIsBridgeBoardCode(c.code), c.family == Family::Board) << c.code;
        EXPECT_EQ(KVIsProgramFileCode(c.code), c.family == Family::File) << c.code;
        EXPECT_EQ(KVIsPluginCode(c.code), c.family == Family::Plugin) << c.code;
    }
}

}  // namespace
