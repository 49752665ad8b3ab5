#pragma once
// Text for a terminal, from anywhere (a file's names and IDs, a board's
// description, a server's message, a record): what could steer the terminal
// or break the line is shown as \xNN, byte by byte, in lower-case hex. That
// is every C0 control and DEL, every C1 control (U+0080 to U+009F, which
// some terminals obey in UTF-8 too), and every byte that is not part of
// valid UTF-8 (a lone 0x9B is CSI to a Latin-1 terminal). Readable UTF-8
// ("µV", "Müller") stays as it is, and so does the backslash, so that the
// escaping of escaped text changes nothing: a line may be escaped where its
// pieces are made and again where it is printed.

#include <string>
#include <string_view>

// `alsoEscaped` names more characters to show as \xNN (a quote around the
// text, so that the quote that ends it is the only one).
std::string KVVisibleText(std::string_view text, std::string_view alsoEscaped = {});
