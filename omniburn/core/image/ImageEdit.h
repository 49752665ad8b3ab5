#pragma once
// One edit of the loaded image by the product's file-editor module: Begin,
// the plug-in's own Edit, or the host's built-in editor when the plug-in
// has none (KV_BB_NOT_IMPLEMENTED), then End, which always follows a Begin
// that succeeded. The first failure is the edit's result.

#include <functional>

#include "shared/KVMemProgram.h"

int KVEditImage(IKVMemFileEditorModule& editor, ProgramFile* file, const std::function<int()>& builtInEditor);
