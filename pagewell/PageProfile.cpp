/*
 * Turns a profile into a PageDescription, working down from the page to its groups and their
 * fields. ReadPageProfile takes one snapshot and calls ReadGroup for each group, which passes each
 * field's text to ReadField. Faulty input becomes a sentence in the page's problems list: a bad
 * field is dropped, while a bad group keeps its place with size 0 and no fields, so group
 * positions still match the section numbers. Only a group count above the limit makes the whole
 * read fail.
 */
#include "pagewell/PageProfile.h"

#include <cwctype>
#include <optional>

#include "shared/common/IniFile.h"
#include "shared/common/NumberText.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

namespace pagewell {

namespace {

std::wstring Trimmed(const std::wstring& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Decimal, or hexadecimal after "0x"; nothing else on the text.
std::optional<uint32_t> Number(const std::wstring& raw) {
    uint64_t value = 0;
    // The limit passed is the largest 32-bit value, which the narrowing cast below relies on.
    if (!KVParseNumber(KVToNarrow(Trimmed(raw)), 0xFFFFFFFFu, value)) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Cuts at the first maxParts - 1 separators and leaves later ones inside the last part. There is
// at least one part, even for an empty text, so callers may read part 0 unchecked.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator, size_t maxParts) {
    std::vector<std::wstring> parts;
    size_t begin = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t at = text.find(separator, begin);
        if (at == std::wstring::npos) break;
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

std::optional<FieldDisplay> Display(const std::wstring& text) {
    const std::wstring name = Lower(Trimmed(text));
    if (name == L"hex") return FieldDisplay::Hex;
    if (name == L"dec") return FieldDisplay::Decimal;
    if (name == L"check") return FieldDisplay::Check;
    if (name == L"list") return FieldDisplay::List;
    return std::nullopt;
}

// "name, byte, bits, display[, values]"; an empty text names the problem.
std::wstring ReadField(const std::wstring& text, uint32_t groupSize, FieldDescription& field) {
    // The fifth part keeps its commas, so a list label may contain them, as in "0=Off, idle;1=On".
    const std::vector<std::wstring> parts = Split(text, L',', 5);
    if (parts.size() < 4) return L"needs name, byte, bits and display, separated by commas";
    field.name = Trimmed(parts[0]);
    if (field.name.empty()) return L"has no name";

    const std::optional<uint32_t> byte = Number(parts[1]);
    if (!byte || *byte >= groupSize) return L"byte \"" + Trimmed(parts[1]) + L"\" is not a byte of the group";
    field.byte = *byte;

    const std::vector<std::wstring> bits = Split(parts[2], L':', 2);
    const std::optional<uint32_t> high = Number(bits[0]);
    // A single number names one bit: "5" is read as 5:5.
    const std::optional<uint32_t> low = bits.size() == 2 ? Number(bits[1]) : high;
    // The order matters: low above high is refused before the unsigned subtraction could wrap.
    // 31:0 has a difference of 31 and passes as 32 bits; 32:0 is refused.
    if (!high || !low || *low > *high || *high - *low >= MAX_FIELD_BITS)
        return L"bits \"" + Trimmed(parts[2]) + L"\" are not high:low (or one bit) of at most 32 bits";
    // Bits count from the field's own byte and may run into later ones. Byte 2 with bits 15:0 ends
    // in byte 3, so it fits a group of four bytes but not one of three. The sum cannot wrap, as
    // high / 8 is at most 0x1FFFFFFF.
    if (*byte + *high / 8 >= groupSize) return L"bits \"" + Trimmed(parts[2]) + L"\" reach past the group's last byte";
    field.low = *low;
    field.high = *high;

    const std::optional<FieldDisplay> display = Display(parts[3]);
    if (!display) return L"display \"" + Trimmed(parts[3]) + L"\" is not hex, dec, check or list";
    field.display = *display;
    // Width() reads low and high, so both must be stored before this test.
    if (field.display == FieldDisplay::Check && field.Width() != 1) return L"check needs a field of one bit";

    if (field.display == FieldDisplay::List) {
        if (parts.size() < 5 || Trimmed(parts[4]).empty()) return L"list needs values such as 0=Off;1=On";
        for (const std::wstring& entry : Split(parts[4], L';', SIZE_MAX)) {
            // Empty entries are skipped, so a semicolon at the end of the list does no harm.
            if (Trimmed(entry).empty()) continue;
            // Only the first equals sign separates: "1=a=b" gives value 1 the label "a=b".
            const std::vector<std::wstring> pair = Split(entry, L'=', 2);
            const std::optional<uint32_t> value = Number(pair[0]);
            if (pair.size() != 2 || !value || *value > field.Maximum() || Trimmed(pair[1]).empty())
                return L"list value \"" + Trimmed(entry) + L"\" is not value=label within the field";
            field.values.push_back({*value, Trimmed(pair[1])});
        }
    } else if (parts.size() == 5 && !Trimmed(parts[4]).empty()) {
        return L"only a list takes values";
    }
    return L"";
}

void ReadGroup(const kvini::CSnapshot& profile, int index, GroupDescription& group,
               std::vector<std::wstring>& problems) {
    const std::wstring section = L"Group" + std::to_wstring(index);
    const std::wstring where = L"[" + section + L"] ";
    const wchar_t* s = section.c_str();
    group.name = Trimmed(profile.GetString(s, L"Name", L""));
    if (group.name.empty()) group.name = L"Group " + std::to_wstring(index);

    const std::wstring addressText = profile.GetString(s, L"Address", L"");
    const std::wstring sizeText = profile.GetString(s, L"Size", L"");
    const std::optional<uint32_t> address = Number(addressText);
    const std::optional<uint32_t> size = Number(sizeText);
    // Each early return in this function leaves group.size at 0 and the fields unread, because
    // fields can only be checked against a valid size.
    if (!address) {
        problems.push_back(where + L"Address \"" + addressText + L"\" is not a number");
        return;
    }
    group.address = *address;
    if (!size || *size < 1 || *size > MAX_GROUP_SIZE) {
        problems.push_back(where + L"Size \"" + sizeText + L"\" is not 1 to 255 bytes");
        return;
    }
    // Summed in 64 bits so that it cannot wrap. Address 0xFFFFFFFF with size 1 is accepted, with
    // size 2 refused.
    if (uint64_t(*address) + *size - 1 > 0xFFFFFFFFu) {
        problems.push_back(where + L"reaches past address 0xFFFFFFFF");
        return;
    }
    group.size = *size;

    // Fields run from Field0 to the first key that is missing.
    const std::string narrowSection = KVToNarrow(section);
    // A faulty field does not end the loop, but a gap in the numbering does: without Field1,
    // Field2 is not read. After a rejected Field1, Field2 becomes fields[1], so positions in the
    // vector can differ from key numbers.
    for (int f = 0;; ++f) {
        const std::wstring key = L"Field" + std::to_wstring(f);
        const std::optional<std::string>* text = profile.Value(narrowSection, KVToNarrow(key));
        if (!text || !*text) break;
        FieldDescription field;
        const std::wstring problem = ReadField(KVToWide(**text), group.size, field);
        if (problem.empty())
            group.fields.push_back(std::move(field));
        else
            problems.push_back(where + key + L": " + problem);
    }
}

}  // namespace

bool ReadPageProfile(const std::wstring& path, PageDescription& page) {
    page = PageDescription{};
    CPrivateProfile name;
    name.SetFileName(path.c_str(), 1);
    page.profilePath = name.FileName();
    // Read once: a profile of thousands of fields costs one pass over the file.
    const kvini::CSnapshot profile(page.profilePath.c_str());
    // Reading goes on after this, so the caller still gets a description that carries the message.
    if (!profile.Exists()) page.problems.push_back(L"The page profile " + page.profilePath + L" cannot be read");

    page.title = Trimmed(profile.GetString(L"Main", L"Title", L""));
    const int count = profile.GetInt(L"Main", L"RegGroupCount", 0);
    // 255 groups are accepted, 256 are not. On this return the path and title are set, but no
    // group has been created.
    if (count > MAX_GROUPS) return false;
    if (count < 0) page.problems.push_back(L"[Main] RegGroupCount " + std::to_wstring(count) + L" is below 0");
    // A negative count must not reach the cast to size_t, where it would become a huge size.
    page.groups.resize(count > 0 ? size_t(count) : 0);
    for (size_t g = 0; g < page.groups.size(); ++g) ReadGroup(profile, int(g), page.groups[g], page.problems);
    return true;
}

}  // namespace pagewell
