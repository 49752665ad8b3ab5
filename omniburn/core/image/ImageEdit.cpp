#include "omniburn/core/image/ImageEdit.h"

#include "shared/KVResult.h"

int KVEditImage(IKVMemFileEditorModule& editor, ProgramFile* file, const std::function<int()>& builtInEditor) {
    int result = editor.BeginEdit(file);
    if (result != 0) return result;
    int editResult = 0;
    if (editor.Edit(file) == KV_BB_NOT_IMPLEMENTED) editResult = builtInEditor();
    // EndEdit always follows BeginEdit; a failed editor stays the result.
    const int endResult = editor.EndEdit(file);
    return editResult != 0 ? editResult : endResult;
}
