#pragma once
// What the file editor's passes ask of the dialog around them: message
// boxes and the choosers for an editor data file.

#include <string>
#include <vector>

#include "omniburn/core/image/FileChoices.h"
#include "omniburn/core/status/StatusColour.h"

class IFileEditorPrompts {
public:
    virtual ~IFileEditorPrompts() = default;
    virtual void ShowMessage(const std::wstring& text, MessageIcon icon) = 0;
    // An existing file; false when cancelled.
    virtual bool ChooseFileToOpen(const std::vector<FileFilter>& filters, std::wstring& path) = 0;
    // A file to write, asking before an existing one is replaced; a name
    // without an extension gets `defaultExtension`. False when cancelled.
    virtual bool ChooseFileToSave(const std::vector<FileFilter>& filters, const std::wstring& defaultExtension,
                                  std::wstring& path) = 0;
};
