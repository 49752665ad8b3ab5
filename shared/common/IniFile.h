#pragma once
// The private-profile functions: reading and writing keys of INI files with
// the behaviour programs written against the Windows functions expect.
// Every call sees the file as it is at that moment; every write replaces
// the file atomically and keeps all other lines, comments and their order.
//
// The readers keep each parsed file until it changes (shared/common/IniFileCache.h).
//
// Rules: lines end at LF, CR or CRLF; white space is trimmed around lines
// and around the first '='; "[name]" opens a section (text up to the last
// ']'); names match without regard to ASCII letter case; only the first
// section of a name and, in it, the first key of a name count; a line
// without '=' is a key without value (reads give the default); lines
// starting with ';' are comments; a value enclosed in one kind of quotes
// loses them. Lines before the first section belong to the section "".
// Files are UTF-8; a byte-order mark is skipped and kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvini {

// Copies the key's value (or `def` when the file, section or key is
// missing) into buffer, at most size - 1 characters, terminated; returns
// the number of characters copied. With a null key the buffer receives the
// section's key names, with a null section the file's section names, each
// terminated and the list ended by a second terminator.
size_t GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                 wchar_t* buffer, size_t size, const wchar_t* file);

// The key's value as an integer: missing or empty gives `def`; otherwise
// optional blanks, sign and "0x" prefix, then digits up to the first
// character that is not one (no digits gives 0); 32-bit two's complement.
int GetInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file);

// Creates or replaces the key ("key=value"), creating the section (at the
// end of the file) and the file (not its folder) as needed. A null value
// deletes the key, a null key deletes the whole section. Nonzero on success.
int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file);

struct SDocument;

// An INI file read once, for readers that ask it for many keys (a page
// profile): the answers GetString and GetInt give on the file as it was
// when the snapshot was taken, each lookup without reading it again. The
// writes find their section and key through the same index.
class CSnapshot {
public:
    explicit CSnapshot(const wchar_t* file);
    // A missing file.
    CSnapshot() = default;
    // The file whose bytes are `text`.
    static CSnapshot OfText(std::string_view text);

    // False for a missing or unreadable file (every read gives the default).
    bool Exists() const { return m_exists; }
    std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) const;
    int GetInt(const wchar_t* section, const wchar_t* key, int def) const;

    // The key's value (quotes removed), or nullopt where a read gives the default.
    const std::optional<std::string>* Value(std::string_view section, std::string_view key) const;
    // Section names in file order; the key names of the first section of a name.
    const std::vector<std::string>& SectionNames() const { return m_sectionNames; }
    const std::vector<std::string>* KeyNames(std::string_view section) const;

private:
    friend int WriteString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);

    struct SKey {
        std::optional<std::string> value;
        size_t line = 0;
    };
    // Lines [begin, end) of the file are the section's body; header is its
    // header line, npos for the lines before the first header.
    struct SSection {
        size_t header = 0;
        size_t begin = 0;
        size_t end = 0;
        std::vector<std::string> keyNames;  // in file order, as written
        std::unordered_map<std::string, SKey> keys;  // by folded name; first wins
    };

    explicit CSnapshot(const SDocument& doc);
    const SSection* Find(std::string_view section) const;

    bool m_exists = false;
    std::vector<std::string> m_sectionNames;
    std::unordered_map<std::string, SSection> m_sections;  // by folded name; first wins
};

}  // namespace kvini
