#pragma once
// Telling the operator something outside the plug-in contract: a message box
// when the process runs a Qt application, else a line on standard error, so
// that a host without widgets (the command-line tool) never meets a widget.

#include <string_view>

void KVTellUser(std::string_view text);
