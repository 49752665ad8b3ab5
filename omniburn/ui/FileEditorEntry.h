#pragma once
// Where the "File Editor" command meets the built-in file editor: the page
// calls this when the plug-in leaves the editing to the host (its Edit
// answered -9). The editor dialog itself lives in its own files.

#include <QWidget>

#include "omniburn/core/ProgrammingView.h"

// Runs the built-in file editor modally on `request`; its result code.
// `request.wrote`, when given, says whether it wrote anything.
int KVRunBuiltInFileEditor(QWidget* parent, const FileEditorRequest& request);
