/*
 * Reads and edits INI text without disturbing the lines it does not change. ParseDocument splits
 * the text into lines that keep their own endings, and CSnapshot indexes those lines by section
 * and key, ignoring ASCII case and letting the first of several equal names win. The reading
 * functions take a shared snapshot from CurrentSnapshot. WriteString loads the file itself, finds
 * the line numbers through a temporary index, edits the lines, and hands them to Save, which
 * replaces the file atomically and then drops the cached snapshot.
 */
#include "shared/common/IniFile.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/common/AtomicFile.h"
#include "shared/common/IniFileCache.h"
#include "shared/common/TextConvert.h"

namespace kvini {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\n\v\f\r";

struct SLine {
    std::string text;  // without its line ending
    std::string eol;   // "\n", "\r\n", "\r" or "" for a last line without one
};

struct SDocument {
    // Tells an empty file (true, no lines) from one that could not be read (false).
    bool exists = false;
    bool bom = false;
    std::vector<SLine> lines;
    std::string eol = "\n";  // the file's own line ending, used for new lines
};

namespace {

enum class Kind { Blank, Comment, Section, Key, Other };

// The views point into the string given to Parse, so a result must not outlive that string or a
// change to it.
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name, trimmed
    std::optional<std::string_view> value;  // trimmed; empty optional when the line has no '='
};

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    // Without this test a string of blanks would reach substr with npos, which throws.
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Bytes outside A to Z pass unchanged, so names beyond ASCII match only when their bytes are
// equal.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Classifies one line by its first character that is not blank. The last ']' closes a header, so
// "[Main] x" names "Main", while a '[' line without any ']' is read as a key. The first '=' splits
// a key line: "a = b = c" gives the name "a" and the value "b = c".
Parsed Parse(const std::string& text) {
    Parsed p;
    const std::string_view t = Trim(text);
    if (t.empty()) { p.kind = Kind::Blank; return p; }
    if (t.front() == ';') { p.kind = Kind::Comment; return p; }
    if (t.front() == '[') {
        const size_t close = t.rfind(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = Trim(t.substr(1, close - 1));
            return p;
        }
    }
    p.kind = Kind::Key;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        p.name = t;
    } else {
        p.name = Trim(t.substr(0, eq));
        p.value = Trim(t.substr(eq + 1));
    }
    return p;
}


// Text that ends in a line ending yields no extra empty line: "a\r\nb" becomes "a" with "\r\n" and
// "b" with "", and joining the parts gives the same bytes back.
SDocument ParseDocument(std::string_view rest) {
    SDocument doc;
    doc.exists = true;
    if (rest.substr(0, kBom.size()) == kBom) {
        doc.bom = true;
        rest.remove_prefix(kBom.size());
    }
    bool eolSeen = false;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        SLine line;
        if (end == std::string_view::npos) {
            line.text = rest;
            rest = {};
        } else {
            line.text = rest.substr(0, end);
            const size_t eolLength = (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
            line.eol = rest.substr(end, eolLength);
            rest.remove_prefix(end + eolLength);
            // In a file with mixed endings the first one decides what new lines get.
            if (!eolSeen) { doc.eol = line.eol; eolSeen = true; }
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

SDocument Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return SDocument();
    std::string content;
    try {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A folder, or a file that cannot be read, holds no keys.
        return SDocument();
    }
    return ParseDocument(content);
}

bool Save(const std::string& path, const SDocument& doc) {
    std::string content;
    if (doc.bom) content += kBom;
    for (const SLine& line : doc.lines) {
        content += line.text;
        content += line.eol;
    }
    const bool saved = KVWriteFileAtomically(path, content);
    // Done even when the save reports failure: flushing the folder can fail after the rename, when
    // the new content is already in place.
    ForgetSnapshot(path);
    return saved;
}

// Takes off one matching pair only. The value was trimmed before, so blanks inside the quotes
// survive; a single quote character alone is kept.
std::string_view Unquote(std::string_view v) {
    if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// Returns the characters copied without the terminator: "hello" into a buffer of 4 leaves "hel"
// and returns 3.
size_t CopyOut(const std::wstring& text, wchar_t* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = L'\0';
    return n;
}

// A list of names, each terminated, the list ended by one more terminator;
// a list that does not fit is cut with both terminators kept.
size_t CopyList(const std::vector<std::string>& names, wchar_t* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    // One place cannot hold both terminators, and size - 2 below would wrap around.
    if (size == 1) { buffer[0] = L'\0'; return 0; }
    size_t used = 0;
    for (const std::string& name : names) {
        const std::wstring wide = KVToWide(name);
        // The 2 counts the name's own terminator and the list's. With "ab" and "cde", a size of 8
        // fits exactly and returns 7; with 7, "cde" is cut to "cd", places 5 and 6 get the
        // terminators, and 5 is returned.
        if (used + wide.size() + 2 > size) {
            // The names so far may already fill size - 1 places (used == size - 1):
            // then nothing of this one fits, and the last terminator is already in place.
            if (used < size - 2) wide.copy(buffer + used, size - 2 - used);
            buffer[size - 2] = L'\0';
            buffer[size - 1] = L'\0';
            return size - 2;
        }
        wide.copy(buffer + used, wide.size());
        used += wide.size();
        buffer[used++] = L'\0';
    }
    buffer[used] = L'\0';
    return used;
}

std::string Narrow(const wchar_t* text) { return text ? KVToNarrow(text) : std::string(); }

// The index and the lookups both use this form, so "Main" and "MAIN" meet in one entry.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

// Optional blanks, sign and "0x", then digits up to the first character
// that is not one; 32-bit two's complement.
int ParseInt(std::string_view v) {
    size_t i = 0;
    while (i < v.size() && kBlanks.find(v[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    unsigned base = 10;
    if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Unsigned, so that too many digits wrap instead of overflowing a signed int: "4294967295"
    // gives -1. "-0x10" gives -16, "12abc" gives 12, and text without digits gives 0.
    uint32_t result = 0;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        result = result * base + digit;
    }
    if (negative) result = 0u - result;
    return static_cast<int>(result);
}

}  // namespace

CSnapshot::CSnapshot(const wchar_t* file) : CSnapshot(Load(Narrow(file))) {}

CSnapshot CSnapshot::OfText(std::string_view text) { return CSnapshot(ParseDocument(text)); }

// One pass fills the index. For the lines "[a]", "x=1", "[b]", section a has header 0, begin 1 and
// end 2, where end is the line after its last. The name lists keep repeats and the file's
// spelling; the maps keep only the first entry.
CSnapshot::CSnapshot(const SDocument& doc) {
    m_exists = doc.exists;
    // Lines before the first header form the section "", which a later "[]" then cannot open again.
    SSection* current = nullptr;
    if (!doc.lines.empty() && Parse(doc.lines.front().text).kind != Kind::Section) {
        current = &m_sections[""];
        current->header = std::string::npos;
    }
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Parsed p = Parse(doc.lines[i].text);
        if (p.kind == Kind::Section) {
            if (current) current->end = i;
            m_sectionNames.emplace_back(p.name);
            const auto [it, added] = m_sections.try_emplace(Folded(p.name));
            current = added ? &it->second : nullptr;  // a repeated section is never searched
            if (current) {
                current->header = i;
                current->begin = i + 1;
            }
        } else if (p.kind == Kind::Key && current) {
            current->keyNames.emplace_back(p.name);
            // The line number is what WriteString uses to replace or erase this key.
            current->keys.try_emplace(Folded(p.name),
                                      SKey{p.value ? std::optional<std::string>(Unquote(*p.value)) : std::nullopt, i});
        }
    }
    if (current) current->end = doc.lines.size();
}

const CSnapshot::SSection* CSnapshot::Find(std::string_view section) const {
    const auto it = m_sections.find(Folded(Trim(section)));
    return it == m_sections.end() ? nullptr : &it->second;
}

// Null means no such key, an empty optional means a key line without '=', and "key=" gives an
// empty string.
const std::optional<std::string>* CSnapshot::Value(std::string_view section, std::string_view key) const {
    const SSection* found = Find(section);
    if (!found) return nullptr;
    const auto it = found->keys.find(Folded(Trim(key)));
    return it == found->keys.end() ? nullptr : &it->second.value;
}

const std::vector<std::string>* CSnapshot::KeyNames(std::string_view section) const {
    const SSection* found = Find(section);
    return found ? &found->keyNames : nullptr;
}

// The default also stands in for a key without '=', but "key=" returns the empty text.
std::wstring CSnapshot::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) const {
    const std::optional<std::string>* value = section && key ? Value(Narrow(section), Narrow(key)) : nullptr;
    if (value && *value) return KVToWide(**value);
    return def ? def : L"";
}

int CSnapshot::GetInt(const wchar_t* section, const wchar_t* key, int def) const {
    const std::optional<std::string>* value = section && key ? Value(Narrow(section), Narrow(key)) : nullptr;
    // Unlike GetString, an empty value gives the default here; a value that is not a number still
    // gives 0.
    if (!value || !*value || (*value)->empty()) return def;
    return ParseInt(**value);
}

size_t GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                 wchar_t* buffer, size_t size, const wchar_t* file) {
    // Held until the call returns, because the reference and the name lists below point into the
    // snapshot.
    const std::shared_ptr<const CSnapshot> current = CurrentSnapshot(Narrow(file));
    const CSnapshot& snapshot = *current;
    if (!section) return CopyList(snapshot.SectionNames(), buffer, size);
    if (!key) {
        const std::vector<std::string>* names = snapshot.KeyNames(Narrow(section));
        return CopyList(names ? *names : std::vector<std::string>(), buffer, size);
    }
    return CopyOut(snapshot.GetString(section, key, def), buffer, size);
}

int GetInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file) {
    if (!section || !key) return def;
    return CurrentSnapshot(Narrow(file))->GetInt(section, key, def);
}

// A null key removes the section and a null value removes the key. Removing what is not there
// counts as success and leaves the file unwritten.
int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    if (!section || !file) return 0;
    const std::string path = Narrow(file);
    SDocument doc = Load(path);
    const std::string sectionName(Trim(Narrow(section)));
    const CSnapshot index(doc);
    const CSnapshot::SSection* span = index.Find(sectionName);
    // Uses span unchecked, so callers test it first.
    const auto findKey = [span](const std::string& name) -> std::optional<size_t> {
        const auto it = span->keys.find(Folded(name));
        if (it == span->keys.end()) return std::nullopt;
        return it->second.line;
    };

    if (!key) {
        if (!span) return 1;
        // Lines before the first header have no header line to erase, so their section starts at
        // begin.
        const size_t from = span->header == std::string::npos ? span->begin : span->header;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(from),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
        return Save(path, doc) ? 1 : 0;
    }
    const std::string keyName(Trim(Narrow(key)));
    if (!value) {
        if (!span) return 1;
        const auto line = findKey(keyName);
        if (!line) return 1;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*line));
        return Save(path, doc) ? 1 : 0;
    }

    const std::string narrowValue = Narrow(value);
    // Leading blanks are dropped, as reading would drop them; a value that needs them must be
    // passed in quotes.
    const size_t valueStart = narrowValue.find_first_not_of(kBlanks);
    const std::string text = keyName + "=" + (valueStart == std::string::npos ? std::string() : narrowValue.substr(valueStart));
    if (span) {
        if (const auto line = findKey(keyName)) {
            doc.lines[*line].text = text;
        } else {
            // After the section's last line that is not blank.
            size_t at = span->end;
            while (at > span->begin && Parse(doc.lines[at - 1].text).kind == Kind::Blank) --at;
            // With "[a]", "x=1", "", "[b]", at moves from 3 to 2, so the key lands before the
            // blank line. If the line above was the file's last and has no ending, it needs one,
            // or the new key would be joined to it. at is 0 when only blank lines precede the
            // first header.
            if (at > 0 && doc.lines[at - 1].eol.empty()) doc.lines[at - 1].eol = doc.eol;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), SLine{text, doc.eol});
        }
    } else {
        if (!doc.lines.empty()) {
            // "a=1" without an ending, given key k with value v in a new section s, becomes
            // "a=1\n\n[s]\nk=v\n"; an empty document gets no blank line before the header.
            if (doc.lines.back().eol.empty()) doc.lines.back().eol = doc.eol;
            if (Parse(doc.lines.back().text).kind != Kind::Blank) doc.lines.push_back(SLine{"", doc.eol});
        }
        doc.lines.push_back(SLine{"[" + sectionName + "]", doc.eol});
        doc.lines.push_back(SLine{text, doc.eol});
    }
    return Save(path, doc) ? 1 : 0;
}

}  // namespace kvini
