#pragma once
// Telling the operator something outside the plug-in contract: a message box
// when the process runs a Qt application. A host without widgets (the
// command-line tool) never meets a widget: there the caller hands the text
// to the host with its next message (CKVPluginFrame::TellUser).

#include <string_view>

// True when a box showed `text`; false in a process without a QApplication.
bool KVTellUser(std::string_view text);
