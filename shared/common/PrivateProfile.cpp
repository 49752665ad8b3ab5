/*
 * Wraps the kvini functions for one INI file, with numbers converted to and from text. The
 * overloads without a section pass the one from SetSection to their full forms. The path is handed
 * over anew at each call, so SetFileName takes effect from the next read or write.
 */
#include "shared/common/PrivateProfile.h"

#include <locale>
#include <sstream>
#include <vector>

#include "shared/common/IniFile.h"
#include "shared/common/TextConvert.h"

void CPrivateProfile::SetFileName(const wchar_t* path, int relative) {
    m_filePath = path ? path : L"";
    // "a.ini" becomes "./a.ini", while a path that starts with '/' or contains a colon stays as
    // given.
    if (relative && m_filePath.find(L':') == std::wstring::npos && (m_filePath.empty() || m_filePath[0] != L'/'))
        m_filePath = L"./" + m_filePath;
}

void CPrivateProfile::SetSection(const wchar_t* section) { m_section = section ? section : L""; }

void CPrivateProfile::SetPrecision(int digits) { m_precision = digits; }

int CPrivateProfile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    return kvini::WriteString(section, key, value, m_filePath.c_str());
}

// A null value still reaches kvini::WriteString, where it deletes the key.
int CPrivateProfile::WriteString(const wchar_t* key, const wchar_t* value) {
    return WriteString(m_section.c_str(), key, value);
}

int CPrivateProfile::WriteInt(const wchar_t* section, const wchar_t* key, int value) {
    return WriteString(section, key, std::to_wstring(value).c_str());
}

int CPrivateProfile::WriteInt(const wchar_t* key, int value) { return WriteInt(m_section.c_str(), key, value); }

int CPrivateProfile::WriteDouble(const wchar_t* section, const wchar_t* key, double value) {
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the global locale is, and
    // GetDouble reads with the same one.
    out.imbue(std::locale::classic());
    // Counts significant digits, not decimals: with 3, 1234.5 is written as 1.23e+03.
    out.precision(m_precision);
    out << value;
    return WriteString(section, key, KVToWide(out.str()).c_str());
}

int CPrivateProfile::WriteDouble(const wchar_t* key, double value) {
    return WriteDouble(m_section.c_str(), key, value);
}

std::wstring CPrivateProfile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
    // The value may be longer than any buffer: grow until it is not cut.
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const size_t n = kvini::GetString(section, key, def, buffer.data(), buffer.size(), m_filePath.c_str());
        // A result of size - 1 characters may have been cut. A value of exactly 1023 therefore
        // costs a second read, with a buffer of 2048.
        if (n < buffer.size() - 1) return std::wstring(buffer.data(), n);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

std::wstring CPrivateProfile::GetString(const wchar_t* key, const wchar_t* def) {
    return GetString(m_section.c_str(), key, def);
}

int CPrivateProfile::GetInt(const wchar_t* section, const wchar_t* key, int def) {
    return kvini::GetInt(section, key, def, m_filePath.c_str());
}

int CPrivateProfile::GetInt(const wchar_t* key, int def) { return GetInt(m_section.c_str(), key, def); }

double CPrivateProfile::GetDouble(const wchar_t* section, const wchar_t* key, double def) {
    const std::wstring text = GetString(section, key, L"");
    // A missing key and an empty value look the same here, and both give the default.
    if (text.empty()) return def;
    std::istringstream in(KVToNarrow(text));
    in.imbue(std::locale::classic());
    double value = 0;
    // A text that does not start with a number gives the default.
    if (!(in >> value)) return def;
    // Text after the number is ignored, so "1.5 mm" gives 1.5.
    return value;
}

double CPrivateProfile::GetDouble(const wchar_t* key, double def) { return GetDouble(m_section.c_str(), key, def); }
