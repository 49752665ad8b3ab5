// Loading the program file, and editing it with the save offer afterwards.
#include <cstring>

#include "omniburn/core/image/FileDigest.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/TextConvert.h"

namespace {

const std::vector<FileFilter> kOpenFilters = {
    {L"Korvane Rom File(.qmf)", L"*.qmf"},
    {L"Binary(.bin)", L"*.bin"},
    {L"Intel Hex(.hex)", L"*.hex"},
    {L"All File(*.*)", L"*.*"},
};
const std::vector<FileFilter> kSaveFilters = {{L"Korvane Rom File(.qmf)", L"*.qmf"}};

// The text after the last '.' of the path's file name; empty without one.
std::wstring ExtensionOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
    return path.substr(dot + 1);
}

}  // namespace

std::wstring KVQmfSaveSuggestion(const std::wstring& loadedPath) {
    if (loadedPath.empty()) return L"";
    const std::wstring extension = ExtensionOf(loadedPath);
    return extension.empty() ? loadedPath + L".qmf" : loadedPath.substr(0, loadedPath.size() - extension.size()) + L"qmf";
}

std::wstring KVQmfSavePath(const std::wstring& chosen) {
    // The file is written as .qmf; only that name loads it back as one.
    return ExtensionOf(chosen) == L"qmf" ? chosen : chosen + L".qmf";
}

void ProgrammingHost::ForgetFile() {
    m_fileLoaded = false;
    m_filePath.clear();
    m_blocks.clear();
    m_fileProduct = -1;
    m_fileSha256.clear();
    if (m_file) PF_Close(m_file);
    m_file = nullptr;
}

int ProgrammingHost::OpenFile(const std::wstring& path, bool takeIdInfo, std::wstring* problem) {
    const std::string narrow = KVToNarrow(path);
    // The digest is of the bytes the load read, taken as it read them: the
    // file must be the same before the load and after it.
    FileIdentity before, after;
    std::string digest;
    ProgramFile* file = nullptr;
    const bool examined = KVFileIdentityOf(narrow, before);
    int result = KVLoadProgramFile(narrow, &file, &digest);
    if (result == 0 && !(examined && KVFileIdentityOf(narrow, after) && before == after)) {
        PF_Close(file);
        file = nullptr;
        result = KV_PF_LOAD_FAILED;
        if (problem) *problem = L"The file changed while it was loaded: its digest is unknown.";
    }
    if (result != 0) return result;
    ForgetFile();
    m_file = file;
    m_fileSha256 = digest;
    if (takeIdInfo) PF_GetIdInfo(m_file, m_idInfo);
    const int count = PF_GetBlockCount(m_file);
    for (int i = 0; i < count; ++i) m_blocks.push_back(PF_GetBlock(m_file, i));
    m_filePath = path;
    m_fileLoaded = true;
    m_fileProduct = m_selectedProduct;
    return 0;
}

bool ProgrammingHost::LoadFile() {
    if (m_jobRunning) return false;
    ForgetFile();
    std::wstring path;
    int result = 0;
    Status status{L"", KV_STATUS_BLACK, L"Load"};
    if (m_view.ChooseFileToOpen(kOpenFilters, path)) {
        std::wstring problem;
        result = OpenFile(path, true, &problem);
        if (result != 0) {
            status.text = KVFill(L"Load file failed (%s)", {KVToWide(PF_ResultName(result))});
            status.colour = KV_STATUS_RED;
            status.explanation =
                problem.empty() ? KVWithProgramFileProblem(L"Load file failed") : L"Load file failed\r\n" + problem;
            status.icon = MessageIcon::Error;
        } else {
            status.text = L"Load file successfully";
        }
    }
    m_view.ShowProgramFilePath(m_filePath);
    UpdateControls();
    m_lastResult = result;
    Report(status);
    return true;
}

bool ProgrammingHost::EditFile() {
    if (m_jobRunning || !ComputeControls(false).fileEditor) return false;
    IKVMemFileEditorModule* editor = m_plugin.FileEditorModule();
    int result = editor->BeginEdit(m_file);
    if (result == 0) {
        int editResult = 0;
        if (editor->Edit(m_file) == KV_BB_NOT_IMPLEMENTED)
            editResult = m_view.RunFileEditor({this, m_productIniPath, m_file, editor});
        // EndEdit always follows BeginEdit; a failed editor stays the result.
        const int endResult = editor->EndEdit(m_file);
        result = editResult != 0 ? editResult : endResult;
    }
    // The plug-in threw somewhere on the way: the edit did not succeed, whatever was answered.
    if (m_plugin.Caught()) result = KV_MP_UNKNOWN_ERROR;
    m_lastResult = result;
    Report(Outcome(L"File Editor", result, L"Edit file successfully", L"Edit file failed (%s)"));
    if (m_file && PF_IsModified(m_file)) OfferSave();
    return true;
}

void ProgrammingHost::OfferSave() {
    m_view.ShowMessage(L"Program file has been modified, please save file", MessageIcon::Information);
    std::wstring path = KVQmfSaveSuggestion(m_filePath);
    if (!m_view.ChooseFileToSave(kSaveFilters, L"qmf", path)) return;
    path = KVQmfSavePath(path);
    if (PF_SaveQmf(m_file, KVToNarrow(path).c_str()) != 0) {
        // The edits stay in memory, still marked, so that another save can keep them.
        m_view.ShowMessage(L"Save rom file failed", MessageIcon::Error);
        return;
    }
    PF_ClearModified(m_file);
    // The saved file replaces the edited image only once it has loaded.
    const int result = OpenFile(path, false);
    if (result != 0)
        m_view.ShowMessage(KVFill(L"Load file failed (%s): %s is saved, but the edited image stays loaded from %s",
                                  {KVToWide(PF_ResultName(result)), path, m_filePath}),
                           MessageIcon::Error);
    m_view.ShowProgramFilePath(m_filePath);
    UpdateControls();
}
