// Page profiles: whatever the file holds, the page keeps RegGroupCount groups
// (at most 255) whose fields lie inside their bytes, and its exchange buffer
// has the layout the editor relies on and is taken back whole.
#include <string>
#include <vector>

#include "pagewell/PageBuffer.h"
#include "pagewell/PageModel.h"
#include "pagewell/PageProfile.h"
#include "shared/common/TextConvert.h"
#include "tests/fuzz/FuzzTargets.h"

using namespace pagewell;

// The input goes through two stages: the parsed description is checked for bounds, then a model
// built from it is filled, edited and passed through the exchange buffer into a second model. A
// profile that ReadPageProfile refuses ends after the check of its group count, as its other
// contents are not relied on.
int FuzzPageProfile(const uint8_t* data, size_t size) {
    const std::wstring path = KVToWide(FuzzFile("page.ini", data, size));
    PageDescription page;
    if (!ReadPageProfile(path, page)) {
        FUZZ_CHECK(page.groups.empty() || page.groups.size() <= size_t(MAX_GROUPS));
        return 0;
    }
    FUZZ_CHECK(page.groups.size() <= size_t(MAX_GROUPS));
    for (const GroupDescription& group : page.groups) {
        FUZZ_CHECK(group.size <= MAX_GROUP_SIZE);
        // The address of the last byte counts, not the one after it: 0xFFFFFFFF with size 1
        // passes, with size 2 fails. The 64-bit sum keeps the second case from wrapping to 0.
        FUZZ_CHECK(group.size == 0 || uint64_t(group.address) + group.size - 1 <= 0xFFFFFFFFu);
        if (group.size == 0) FUZZ_CHECK(group.fields.empty());
        for (const FieldDescription& field : group.fields) {
            FUZZ_CHECK(!field.name.empty());
            FUZZ_CHECK(field.low <= field.high && field.Width() <= MAX_FIELD_BITS);
            // Bit positions count from field.byte and may run into later bytes: byte 3 with high 9
            // touches byte 4, so the group needs at least 5 bytes.
            FUZZ_CHECK(field.byte + field.high / 8 < group.size);
            if (field.display == FieldDisplay::Check) FUZZ_CHECK(field.Width() == 1);
            for (const NamedValue& value : field.values) FUZZ_CHECK(value.value <= field.Maximum());
        }
    }

    PageModel model(page);
    for (size_t g = 0; g < model.GroupCount(); ++g) {
        std::vector<uint8_t> bytes(model.Bytes(g).size());
        // The pattern differs by group and by position, so bytes that land in the wrong place
        // show: byte 2 of group 1 is 31 + 14 + 1 = 46.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(g * 31 + i * 7 + 1);
        model.SetBytes(g, bytes.data());
        for (size_t f = 0; f < page.groups[g].fields.size(); ++f) {
            const uint32_t value = model.FieldValue(g, f);
            FUZZ_CHECK(value <= page.groups[g].fields[f].Maximum());
            // Writing back the value just read must leave the group as it was, which fails if a
            // field disturbs its neighbours' bits.
            model.SetFieldValue(g, f, value);
            FUZZ_CHECK(model.Bytes(g) == bytes);
        }
    }
    size_t length = 0;
    const std::unique_ptr<uint8_t[]> buffer = BuildPageBuffer(model, length);
    size_t expected = 4;
    // Groups of 2 and 0 bytes give 4 + 10 + 6 = 20: an empty group still takes its 6 bytes.
    for (const GroupDescription& group : page.groups) expected += 6 + 2 * size_t(group.size);
    FUZZ_CHECK(length == expected);
    PageModel copy(page);
    FUZZ_CHECK(TakePageBuffer(copy, buffer.get()));
    for (size_t g = 0; g < model.GroupCount(); ++g) FUZZ_CHECK(copy.Bytes(g) == model.Bytes(g));
    return 0;
}
