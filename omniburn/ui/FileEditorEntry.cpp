/*
 * Runs the file editor dialog modally and hands its result code and write flag back to the caller.
 */
#include "omniburn/ui/FileEditorEntry.h"

#include "omniburn/ui/FileEditorDlg.h"

int KVRunBuiltInFileEditor(QWidget* parent, const FileEditorRequest& request) {
    CKVMemFileEditorDlg editor(request.manager, request.productIniPath, request.file, request.module, parent);
    editor.exec();
    if (request.wrote) *request.wrote = editor.Wrote();
    return editor.EditorResult();
}
