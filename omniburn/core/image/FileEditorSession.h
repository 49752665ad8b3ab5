#pragma once
// The file editor's work on its pages, apart from any widget: filling them
// from the program file, writing the operator's changes back, and Load and
// Save of the editor data file or of the plug-in's own format.

#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/core/image/EditorDataFile.h"
#include "omniburn/core/image/FileEditorPrompts.h"
#include "shared/KVMemProgram.h"
#include "shared/KVRegMappingPage.h"

class FileEditorSession {
public:
    // `module` may be null: then the editor does all the work itself.
    FileEditorSession(ProgramFile* file, IKVMemFileEditorModule* module, IFileEditorPrompts& prompts);

    // A page that exists, in tab order; `title` names it in messages.
    void AddPage(IKVRegMappingPage* page, int groupCount, const std::wstring& title);

    // Each group gets the bytes the program file holds at its address;
    // bytes the file does not hold read as zero, without a message.
    void FillFromProgramFile();
    // Writes every group the operator changed since the fill into the
    // program file (which marks it modified where bytes differ), and says
    // which changes found no byte of the file to go to.
    void WriteBack();
    void Load();
    void Save();

    // The code of the last Load or Save (0 before either).
    int Result() const { return m_result; }
    // Something was written: changed bytes into the program file, or a Save's file.
    bool Wrote() const { return m_wrote; }

private:
    struct Page {
        IKVRegMappingPage* page;
        int groupCount;
        std::wstring title;
        std::vector<std::vector<uint8_t>> filled;  // per group, as the program file gave it
    };

    int LoadFile(const std::string& path);
    int SaveFile(const std::string& path);
    int LoadEditorDataFile(const std::string& path, std::wstring& errorText);
    void FillFromPlugin();
    void FillFromRecords();
    std::wstring PageName(size_t index) const;

    ProgramFile* m_file;
    IKVMemFileEditorModule* m_module;
    IFileEditorPrompts& m_prompts;
    std::vector<Page> m_pages;
    std::vector<STFileRegInfo> m_records;
    int m_result = 0;
    bool m_wrote = false;
};
