#include "omniburn/ui/FileEditorEntry.h"

#include "omniburn/ui/MessageBox.h"

int KVRunBuiltInFileEditor(QWidget* parent, const FileEditorRequest&) {
    // This build has no register-mapping editor: say so, and let the
    // operation fail under its "not implemented" name.
    KVShowMessage(parent, QStringLiteral("The built-in file editor is not available in this version of Omniburn."),
                  MessageIcon::Warning);
    return KV_BB_NOT_IMPLEMENTED;
}
