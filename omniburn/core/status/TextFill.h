#pragma once
// Filling the "%s" places of the operator texts, left to right. Inserted
// text is never scanned again, so a name holding "%s" stays as it is.

#include <initializer_list>
#include <string>
#include <string_view>

std::wstring KVFill(std::wstring_view pattern, std::initializer_list<std::wstring_view> values);
