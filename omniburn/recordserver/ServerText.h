#pragma once
// Text as the server keeps it: valid UTF-8 with no NUL. Anything else
// becomes U+FFFD, so that no record is ever refused for its bytes.

#include <string>

std::string KVServerText(const std::string& text);
