/*
 * Reads and edits INI files while keeping the text it does not change. Queries go through
 * CSnapshot, which parses the lines once and indexes them under lower-cased names; the free
 * GetString and GetInt build a fresh one whenever they read the file. WriteString works on the
 * loaded lines instead, changes the ones concerned and saves the whole document, so comments and
 * line endings elsewhere survive. Both paths rely on Parse and on the same rule for duplicates:
 * the first matching section counts, and the first matching key in it.
 */
#include "shared/IniFile.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/AtomicFile.h"
#include "shared/TextConvert.h"

namespace kvini {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// The ending is stored with each line, so a file that mixes endings is written back as it was.
struct Line {
    std::string text;  // without its line ending
    std::string eol;   // "\n", "\r\n", "\r" or "" for a last line without one
};

enum class Kind { Blank, Comment, Section, Key, Other };

// The views point into the string given to Parse, so that line must stay alive and unchanged while
// the result is used.
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name, trimmed
    std::optional<std::string_view> value;  // trimmed; empty optional when the line has no '='
};

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Only A to Z are folded, independent of the locale; other bytes, such as those of accented
// letters, must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

Parsed Parse(const std::string& text) {
    Parsed p;
    const std::string_view t = Trim(text);
    if (t.empty()) { p.kind = Kind::Blank; return p; }
    if (t.front() == ';') { p.kind = Kind::Comment; return p; }
    if (t.front() == '[') {
        // The last ']' closes the name and anything after it is ignored: "[ Main ] x" names the
        // section "Main". A line that opens with '[' but has no ']' falls through and is treated
        // as a key.
        const size_t close = t.rfind(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = Trim(t.substr(1, close - 1));
            return p;
        }
    }
    p.kind = Kind::Key;
    // The first '=' splits the line, so "a=b=c" is the key "a" with the value "b=c". A line
    // without '=' leaves the value unset, which differs from "a=" with its empty value.
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        p.name = t;
    } else {
        p.name = Trim(t.substr(0, eq));
        p.value = Trim(t.substr(eq + 1));
    }
    return p;
}

struct Document {
    bool exists = false;
    bool bom = false;
    std::vector<Line> lines;
    std::string eol = "\n";  // the file's own line ending, used for new lines
};

// A file that cannot be opened or read gives an empty document with exists false, which lets
// WriteString start a new file from the same structure.
Document Load(const std::string& path) {
    Document doc;
    std::ifstream in(path, std::ios::binary);
    if (!in) return doc;
    std::string content;
    try {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A folder, or a file that cannot be read, holds no keys.
        return doc;
    }
    doc.exists = true;
    std::string_view rest = content;
    // The mark is taken off so that it does not become part of the first line's name; the flag
    // makes Save put it back.
    if (rest.substr(0, kBom.size()) == kBom) {
        doc.bom = true;
        rest.remove_prefix(kBom.size());
    }
    bool eolSeen = false;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        Line line;
        if (end == std::string_view::npos) {
            line.text = rest;
            rest = {};
        } else {
            line.text = rest.substr(0, end);
            // "\r\n" is one ending of two characters; a lone '\r' or '\n' is an ending of its own.
            const size_t eolLength = (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
            line.eol = rest.substr(end, eolLength);
            rest.remove_prefix(end + eolLength);
            // The first ending found stands for the whole file when lines are added; without one
            // the default "\n" remains.
            if (!eolSeen) { doc.eol = line.eol; eolSeen = true; }
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

bool Save(const std::string& path, const Document& doc) {
    std::string content;
    if (doc.bom) content += kBom;
    for (const Line& line : doc.lines) {
        content += line.text;
        content += line.eol;
    }
    return KVWriteFileAtomically(path, content);
}

// Index range [begin, end) of a section's body lines; header is the header line.
struct SectionSpan {
    size_t header = 0;  // == begin - 1, or npos for the lines before the first header
    size_t begin = 0;
    size_t end = 0;
};

std::optional<SectionSpan> FindSection(const Document& doc, std::string_view name) {
    // Lines before the first header form the section "".
    size_t firstHeader = doc.lines.size();
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (Parse(doc.lines[i].text).kind == Kind::Section) { firstHeader = i; break; }
    std::optional<SectionSpan> found;
    // The unnamed section exists only when at least one line comes before the first header.
    // Otherwise the loop below may still match a literal "[]".
    if (name.empty() && firstHeader > 0) found = SectionSpan{std::string::npos, 0, firstHeader};
    for (size_t i = firstHeader; i < doc.lines.size() && !found; ++i) {
        const Parsed p = Parse(doc.lines[i].text);
        if (p.kind == Kind::Section && SameName(p.name, name)) found = SectionSpan{i, i + 1, doc.lines.size()};
    }
    if (!found) return std::nullopt;
    // The body stops at the next header of whatever name, so a section that appears twice is not
    // merged.
    for (size_t i = found->begin; i < doc.lines.size(); ++i) {
        if (Parse(doc.lines[i].text).kind == Kind::Section) { found->end = i; break; }
    }
    return found;
}

std::optional<size_t> FindKey(const Document& doc, const SectionSpan& span, std::string_view key) {
    for (size_t i = span.begin; i < span.end; ++i) {
        const Parsed p = Parse(doc.lines[i].text);
        if (p.kind == Kind::Key && SameName(p.name, key)) return i;
    }
    return std::nullopt;
}

// Takes off one matching pair of quotes. The length check keeps a single quote character from
// serving as both its own opening and closing.
std::string_view Unquote(std::string_view v) {
    if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// Cuts the text to fit, always terminates it and returns the length without the terminator:
// "hello" into 4 places gives "hel" and 3.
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
    // A single place holds just the terminator; going on would make size - 2 wrap around below.
    if (size == 1) { buffer[0] = L'\0'; return 0; }
    size_t used = 0;
    for (const std::string& name : names) {
        const std::wstring wide = KVToWide(name);
        // The 2 stands for this name's terminator and the one that ends the list. With size 8 and
        // the names "ab" and "cdef", used is 3 after the first and 3 + 4 + 2 = 9 does not fit, so
        // "cde" is copied, places 6 and 7 are terminated and 6 is returned.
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
    // The returned length counts the terminator of each name but not this last one: "ab" and "c"
    // give 5, an empty list gives 0.
    buffer[used] = L'\0';
    return used;
}

std::string Narrow(const wchar_t* text) { return text ? KVToNarrow(text) : std::string(); }

// Makes the map key for a name with the same folding as SameName, so the snapshot and the line
// search agree on which names are equal.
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
    // Unsigned arithmetic lets large numbers wrap instead of overflowing: "4294967295" becomes -1,
    // and "-0x10" is read as 16 and negated to -16. Text without a leading digit gives 0.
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

CSnapshot::CSnapshot(const wchar_t* file) {
    const Document doc = Load(Narrow(file));
    m_exists = doc.exists;
    // Lines before the first header form the section "", which a later "[]" then cannot open again.
    SSection* current = nullptr;
    if (!doc.lines.empty() && Parse(doc.lines.front().text).kind != Kind::Section) current = &m_sections[""];
    for (const Line& line : doc.lines) {
        const Parsed p = Parse(line.text);
        if (p.kind == Kind::Section) {
            // Each header is listed in file order with its own spelling, repeated ones too,
            // although the contents come from the first one.
            m_sectionNames.emplace_back(p.name);
            const auto [it, added] = m_sections.try_emplace(Folded(p.name));
            current = added ? &it->second : nullptr;  // a repeated section is never searched
        } else if (p.kind == Kind::Key && current) {
            // The name list keeps repeated keys, while try_emplace keeps the first value. A key
            // without '=' is stored as an empty optional: it is listed, but reading it gives the
            // default.
            current->keyNames.emplace_back(p.name);
            current->values.try_emplace(Folded(p.name), p.value ? std::optional<std::string>(Unquote(*p.value))
                                                                : std::nullopt);
        }
    }
}

const CSnapshot::SSection* CSnapshot::Find(std::string_view section) const {
    const auto it = m_sections.find(Folded(Trim(section)));
    return it == m_sections.end() ? nullptr : &it->second;
}

// Absence has two forms here: a null pointer means that the section or key was not found, an empty
// optional that the key has no '='. Callers must test both before using the text.
const std::optional<std::string>* CSnapshot::Value(std::string_view section, std::string_view key) const {
    const SSection* found = Find(section);
    if (!found) return nullptr;
    const auto it = found->values.find(Folded(Trim(key)));
    return it == found->values.end() ? nullptr : &it->second;
}

const std::vector<std::string>* CSnapshot::KeyNames(std::string_view section) const {
    const SSection* found = Find(section);
    return found ? &found->keyNames : nullptr;
}

// The default is used for a null argument, an unknown name or a key without '='. A key written as
// "key=" returns its empty text, not the default.
std::wstring CSnapshot::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) const {
    const std::optional<std::string>* value = section && key ? Value(Narrow(section), Narrow(key)) : nullptr;
    if (value && *value) return KVToWide(**value);
    return def ? def : L"";
}

// Unlike GetString, an empty value also gives the default. A value that is present but not a
// number, such as "abc", gives 0.
int CSnapshot::GetInt(const wchar_t* section, const wchar_t* key, int def) const {
    const std::optional<std::string>* value = section && key ? Value(Narrow(section), Narrow(key)) : nullptr;
    if (!value || !*value || (*value)->empty()) return def;
    return ParseInt(**value);
}

size_t GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                 wchar_t* buffer, size_t size, const wchar_t* file) {
    const CSnapshot snapshot(file);
    // A null section asks for the section names and a null key for the key names of one section,
    // both as lists; an unknown section gives an empty list.
    if (!section) return CopyList(snapshot.SectionNames(), buffer, size);
    if (!key) {
        const std::vector<std::string>* names = snapshot.KeyNames(Narrow(section));
        return CopyList(names ? *names : std::vector<std::string>(), buffer, size);
    }
    return CopyOut(snapshot.GetString(section, key, def), buffer, size);
}

int GetInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file) {
    if (!section || !key) return def;
    return CSnapshot(file).GetInt(section, key, def);
}

// Returns 1 on success and 0 on failure. A null key removes the whole section and a null value
// removes one key; if there is nothing to remove, the result is 1 and the file is not written.
int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    if (!section || !file) return 0;
    const std::string path = Narrow(file);
    Document doc = Load(path);
    const std::string sectionName(Trim(Narrow(section)));
    const auto span = FindSection(doc, sectionName);

    if (!key) {
        if (!span) return 1;
        // The unnamed section has no header line, so its removal starts at its first body line.
        const size_t from = span->header == std::string::npos ? span->begin : span->header;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(from),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
        return Save(path, doc) ? 1 : 0;
    }
    const std::string keyName(Trim(Narrow(key)));
    if (!value) {
        if (!span) return 1;
        const auto index = FindKey(doc, *span, keyName);
        if (!index) return 1;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*index));
        return Save(path, doc) ? 1 : 0;
    }

    const std::string narrowValue = Narrow(value);
    // Leading blanks are dropped, as Parse would trim them on reading anyway. A value of blanks
    // alone is written as "key=".
    const size_t valueStart = narrowValue.find_first_not_of(kBlanks);
    const std::string text = keyName + "=" + (valueStart == std::string::npos ? std::string() : narrowValue.substr(valueStart));
    if (span) {
        if (const auto index = FindKey(doc, *span, keyName)) {
            // Only the text is replaced, so the line keeps its place and its own ending. The key
            // takes the caller's spelling.
            doc.lines[*index].text = text;
        } else {
            // After the section's last line that is not blank.
            size_t at = span->end;
            while (at > span->begin && Parse(doc.lines[at - 1].text).kind == Kind::Blank) --at;
            // The line before may be the file's last one with no ending; without this the new key
            // would be joined to it.
            if (at > 0 && doc.lines[at - 1].eol.empty()) doc.lines[at - 1].eol = doc.eol;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), Line{text, doc.eol});
        }
    } else {
        // A new section goes to the end, set off by one blank line unless the file is empty or
        // already ends with a blank one. Writing Port=5 to section Net in a file holding just
        // "a=1" gives "a=1", an empty line, "[Net]" and "Port=5".
        if (!doc.lines.empty()) {
            if (doc.lines.back().eol.empty()) doc.lines.back().eol = doc.eol;
            if (Parse(doc.lines.back().text).kind != Kind::Blank) doc.lines.push_back(Line{"", doc.eol});
        }
        doc.lines.push_back(Line{"[" + sectionName + "]", doc.eol});
        doc.lines.push_back(Line{text, doc.eol});
    }
    return Save(path, doc) ? 1 : 0;
}

}  // namespace kvini
