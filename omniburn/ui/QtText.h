#pragma once
// Wide text of the core and Qt's QString, converted without the locale.

#include <QString>

#include <string>

inline QString KVQt(const std::wstring& text) { return QString::fromStdWString(text); }
inline std::wstring KVWide(const QString& text) { return text.toStdWString(); }
