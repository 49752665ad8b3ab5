#pragma once
// Wide text of the core and Qt's QString, converted without the locale.
// A file name's bytes that are no UTF-8 are U+DC80 to U+DCFF in wide text
// (TextConvert.h); both directions keep them, so that a name that went
// through a widget still names its file, and KVQtShown shows them as \xNN.

#include <QString>

#include <string>

inline QString KVQt(const std::wstring& text) { return QString::fromStdWString(text); }

// UTF-16 pairs decoded; every other unit, a lone surrogate too, as itself.
inline std::wstring KVWide(const QString& text) {
    std::wstring wide;
    wide.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            wide += static_cast<wchar_t>(QChar::surrogateToUcs4(unit, text[++i].unicode()));
        } else {
            wide += static_cast<wchar_t>(unit);
        }
    }
    return wide;
}

// Text for a person to read: the bytes of a name that are no UTF-8 as \xNN.
inline QString KVQtShown(const std::wstring& text) {
    static const char kHex[] = "0123456789abcdef";
    std::wstring shown;
    for (const wchar_t c : text) {
        if (c >= 0xDC80 && c <= 0xDCFF) {
            shown += L"\\x";
            shown += static_cast<wchar_t>(kHex[(c >> 4) & 15]);
            shown += static_cast<wchar_t>(kHex[c & 15]);
        } else {
            shown += c;
        }
    }
    return QString::fromStdWString(shown);
}
