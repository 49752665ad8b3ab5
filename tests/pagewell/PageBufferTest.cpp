// The exchange buffer of a page: its layout for groups of every size, a
// group without bytes included, and taking back only a buffer of this page.
#include <gtest/gtest.h>

#include <vector>

#include "pagewell/PageBuffer.h"
#include "tests/support/CaseName.h"

namespace {

using namespace pagewell;

struct BufferCase {
    const char* what;
    std::vector<uint32_t> sizes;  // 0: a group whose profile section was unusable
};
void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.what; }

PageDescription Groups(const std::vector<uint32_t>& sizes) {
    PageDescription page;
    for (size_t g = 0; g < sizes.size(); ++g) {
        GroupDescription group;
        group.address = 0x1000 + 0x100 * uint32_t(g);
        group.size = sizes[g];
        page.groups.push_back(group);
    }
    return page;
}

class PageBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(PageBuffer, LaysOutAndTakesBackEveryGroup) {
    const PageDescription page = Groups(GetParam().sizes);
    PageModel model(page);
    size_t size = 0;
    const std::unique_ptr<uint8_t[]> buffer = BuildPageBuffer(model, size);

    size_t expected = 4;
    for (uint32_t n : GetParam().sizes) expected += 6 + 2 * n;
    ASSERT_EQ(size, expected);
    EXPECT_EQ(buffer[0], 'P');
    EXPECT_EQ(buffer[1], 'W');
    EXPECT_EQ(buffer[2] | buffer[3] << 8, int(GetParam().sizes.size()));

    // Every register byte set to a value of its own, then taken back.
    size_t at = 4;
    for (size_t g = 0; g < GetParam().sizes.size(); ++g) {
        const uint32_t n = GetParam().sizes[g];
        EXPECT_EQ(buffer[at], g);
        EXPECT_EQ(buffer[at + 1], n);
        EXPECT_EQ(buffer[at + 2] | buffer[at + 3] << 8, 0x1000 + 0x100 * int(g));
        for (uint32_t i = 0; i < n; ++i) buffer[at + 6 + i] = uint8_t(0x10 * g + i + 1);
        at += 6 + 2 * n;
    }
    ASSERT_TRUE(TakePageBuffer(model, buffer.get()));
    for (size_t g = 0; g < GetParam().sizes.size(); ++g) {
        ASSERT_EQ(model.Bytes(g).size(), GetParam().sizes[g]);
        for (uint32_t i = 0; i < GetParam().sizes[g]; ++i) EXPECT_EQ(model.Bytes(g)[i], uint8_t(0x10 * g + i + 1));
    }

    // A buffer of a page with one more group changes nothing.
    std::vector<uint32_t> other = GetParam().sizes;
    other.push_back(1);
    const PageDescription otherPage = Groups(other);
    PageModel otherModel(otherPage);
    const std::unique_ptr<uint8_t[]> foreign = BuildPageBuffer(otherModel, size);
    EXPECT_FALSE(TakePageBuffer(model, foreign.get()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PageBuffer, ::testing::Values(
    BufferCase{"no groups", {}},
    BufferCase{"one group without bytes", {0}},
    BufferCase{"a group without bytes between others", {2, 0, 3}},
    BufferCase{"groups of one and of 255 bytes", {1, 255}}),
    CaseName());

}  // namespace
