// The INI engine: reads never write outside the caller's buffer and always
// terminate it; every name a list gives can be looked up; a key written is
// read back as written.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shared/common/IniFile.h"
#include "shared/common/TextConvert.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

constexpr size_t kGuard = 16;
constexpr wchar_t kFill = L'#';
constexpr size_t kMaxNames = 32;

// One GetString into a buffer of `size` with guard places after it, which must stay untouched.
size_t GuardedRead(const wchar_t* section, const wchar_t* key, const std::wstring& file, size_t size,
                   std::wstring& text) {
    std::vector<wchar_t> buffer(size + kGuard, kFill);
    const size_t n = kvini::GetString(section, key, L"<default>", buffer.data(), size, file.c_str());
    for (size_t i = size; i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == kFill);
    if (size > 0) {
        FUZZ_CHECK(n < size);
        FUZZ_CHECK(buffer[n] == L'\0');
    } else {
        FUZZ_CHECK(n == 0);
    }
    text.assign(buffer.data(), n);
    return n;
}

std::wstring Whole(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
    for (size_t size = 256;; size *= 4) {
        std::wstring text;
        if (GuardedRead(section, key, file, size, text) + 1 < size) return text;
    }
}

// The list of a null key or section: the whole list when it fits, else its
// first size - 2 characters ended by two terminators.
void CheckList(const wchar_t* section, const std::vector<std::string>& names, const std::wstring& file) {
    std::wstring whole;
    for (const std::string& name : names) whole += KVToWide(name) + L'\0';
    whole += L'\0';
    for (size_t size = 1; size <= 40; ++size) {
        std::vector<wchar_t> buffer(size + kGuard, kFill);
        const size_t n = kvini::GetString(section, nullptr, L"", buffer.data(), size, file.c_str());
        for (size_t i = size; i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == kFill);
        if (whole.size() <= size) {
            FUZZ_CHECK(n == whole.size() - 1);
            FUZZ_CHECK(std::wstring(buffer.data(), whole.size()) == whole);
        } else if (size == 1) {
            FUZZ_CHECK(n == 0 && buffer[0] == L'\0');
        } else {
            FUZZ_CHECK(n == size - 2);
            FUZZ_CHECK(std::wstring(buffer.data(), size) == whole.substr(0, size - 2) + std::wstring(2, L'\0'));
        }
    }
}

bool PrintableAscii(std::string_view text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string_view Unquote(std::string_view v) {
    if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

std::vector<std::string_view> Parts(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string_view> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (parts.size() + 1 < count) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) break;
        parts.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    parts.push_back(rest);
    return parts;
}

}  // namespace

int FuzzIniRead(const uint8_t* data, size_t size) {
    const std::wstring file = KVToWide(FuzzFile("read.ini", data, size));
    const kvini::CSnapshot snapshot(file.c_str());
    const std::vector<std::string>& sections = snapshot.SectionNames();
    for (size_t s = 0; s < sections.size() && s < kMaxNames; ++s) {
        const std::vector<std::string>* keys = snapshot.KeyNames(sections[s]);
        FUZZ_CHECK(keys != nullptr);
        const std::wstring section = KVToWide(sections[s]);
        for (size_t k = 0; k < keys->size() && k < kMaxNames; ++k) {
            const std::optional<std::string>* value = snapshot.Value(sections[s], (*keys)[k]);
            FUZZ_CHECK(value != nullptr);
            const std::wstring key = KVToWide((*keys)[k]);
            const std::wstring whole = Whole(section.c_str(), key.c_str(), file);
            FUZZ_CHECK(whole == snapshot.GetString(section.c_str(), key.c_str(), L"<default>"));
            for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(7)}) {
                std::wstring text;
                GuardedRead(section.c_str(), key.c_str(), file, cut, text);
                if (cut > 0) FUZZ_CHECK(text == whole.substr(0, cut - 1));
            }
            FUZZ_CHECK(kvini::GetInt(section.c_str(), key.c_str(), 7, file.c_str()) ==
                       snapshot.GetInt(section.c_str(), key.c_str(), 7));
        }
    }
    return 0;
}

int FuzzIniList(const uint8_t* data, size_t size) {
    const std::wstring file = KVToWide(FuzzFile("list.ini", data, size));
    const kvini::CSnapshot snapshot(file.c_str());
    CheckList(nullptr, snapshot.SectionNames(), file);
    for (size_t s = 0; s < snapshot.SectionNames().size() && s < 4; ++s) {
        // The name as the wide interface can ask for it: up to a NUL in it, and
        // bytes that are not UTF-8 do not come back.
        const std::wstring name = KVToWide(snapshot.SectionNames()[s]).c_str();
        const std::vector<std::string>* keys = snapshot.KeyNames(KVToNarrow(name));
        CheckList(name.c_str(), keys ? *keys : std::vector<std::string>(), file);
    }
    return 0;
}

// The input: the file, then NUL-separated section, key and value.
int FuzzIniWrite(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> parts = Parts(data, size, 4);
    const std::string path = FuzzFile("write.ini", reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size());
    const std::string section(parts.size() > 1 ? parts[1] : "S");
    const std::string key(parts.size() > 2 ? parts[2] : "k");
    const std::string value(parts.size() > 3 ? parts[3] : "v");
    const std::wstring file = KVToWide(path);
    FUZZ_CHECK(kvini::WriteString(KVToWide(section).c_str(), KVToWide(key).c_str(), KVToWide(value).c_str(),
                                  file.c_str()) == 1);

    // A key that the line it is written as can carry: read back as written.
    const bool plain = PrintableAscii(section) && PrintableAscii(key) && PrintableAscii(value) &&
                       key.find('=') == std::string::npos && !Trim(key).starts_with(';') &&
                       !Trim(key).starts_with('[') && !(Trim(key).empty() && Trim(section).empty());
    if (plain) {
        const std::wstring read = Whole(KVToWide(section).c_str(), KVToWide(key).c_str(), file);
        FUZZ_CHECK(read == KVToWide(std::string(Unquote(Trim(value)))));
    }
    return 0;
}
