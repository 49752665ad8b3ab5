/*
 * Moves register bytes between the editor's pages and three places: the program file, the plug-in
 * and the editor's own data file. Every pass opens a PageExchange per page and works on its
 * groups; the filling passes then hand the buffer back with Apply. Only FillFromProgramFile and
 * WriteBack touch the per-group snapshots, so values brought in by Load still differ from them and
 * reach the program file at the next WriteBack. Load and Save try the plug-in first and fall back
 * to the editor's format on KV_BB_NOT_IMPLEMENTED.
 */
#include "omniburn/core/image/FileEditorSession.h"

#include <cstdio>
#include <cstring>

#include "omniburn/core/image/EditorDataFile.h"
#include "omniburn/core/image/PageDataLayout.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"

namespace {

const std::vector<FileFilter> kDataFileFilters = {{L"Binary(.bin)", L"*.bin"}};
const std::wstring kDataFileExtension = L"bin";

// One GetPageData ... ReleasePageData round with a page; the editor frees a
// buffer the page leaves behind.
class PageExchange {
public:
    PageExchange(IKVRegMappingPage* page, int groupCount) : m_page(page) {
        m_page->GetPageData(&m_data);
        m_groups = KVPageGroups(m_data.data, groupCount);
    }
    // The page gets its release call before the buffer is freed, so it can still look at the data.
    // A page that frees the buffer itself must set the pointer to null, or it would be freed
    // twice.
    ~PageExchange() {
        m_page->ReleasePageData(&m_data);
        delete[] m_data.data;
    }
    // A copy would release the page and free the buffer a second time.
    PageExchange(const PageExchange&) = delete;
    PageExchange& operator=(const PageExchange&) = delete;

    const std::vector<PageGroup>& Groups() const { return m_groups; }
    void Apply() { m_page->SetPageData(&m_data); }

private:
    IKVRegMappingPage* m_page;
    STPageData m_data{0, 0, nullptr};
    std::vector<PageGroup> m_groups;
};

std::wstring Hex(uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%X", static_cast<unsigned>(value));
    return text;
}

std::wstring Named(const wchar_t* pattern, int code) { return KVFill(pattern, {KVToWide(KVResultName(code))}); }

}  // namespace

FileEditorSession::FileEditorSession(ProgramFile* file, IKVMemFileEditorModule* module, IFileEditorPrompts& prompts)
    : m_file(file), m_module(module), m_prompts(prompts) {}

// Only the pointer is kept and the session never deletes it, so the page must outlive every later
// fill, write-back, Load and Save.
void FileEditorSession::AddPage(IKVRegMappingPage* page, int groupCount, const std::wstring& title) {
    m_pages.push_back({page, groupCount, title, {}});
}

std::wstring FileEditorSession::PageName(size_t index) const {
    std::wstring name = L"Page " + std::to_wstring(index + 1);
    if (!m_pages[index].title.empty()) name += L" \"" + m_pages[index].title + L"\"";
    return name;
}

void FileEditorSession::FillFromProgramFile() {
    for (Page& page : m_pages) {
        PageExchange exchange(page.page, page.groupCount);
        // The snapshots are rebuilt in group order, because WriteBack finds them again by index.
        page.filled.clear();
        for (const PageGroup& group : exchange.Groups()) {
            std::vector<uint8_t> bytes(group.size, 0);
            // Bytes past the first one the file does not hold stay zero.
            PF_Read(m_file, group.address, group.size, bytes.data());
            std::memcpy(group.data, bytes.data(), group.size);
            page.filled.push_back(std::move(bytes));
        }
        exchange.Apply();
    }
}

void FileEditorSession::WriteBack() {
    std::wstring lost;
    for (size_t p = 0; p < m_pages.size(); ++p) {
        Page& page = m_pages[p];
        PageExchange exchange(page.page, page.groupCount);
        const std::vector<PageGroup>& groups = exchange.Groups();
        for (size_t g = 0; g < groups.size(); ++g) {
            const PageGroup& group = groups[g];
            std::vector<uint8_t> now(group.data, group.data + group.size);
            // Unchanged groups are left alone, so that another page showing
            // the same registers cannot undo a change made there.
            if (g < page.filled.size() && page.filled[g] == now) continue;
            if (PF_Write(m_file, group.address, group.size, now.data()) != 0)
                lost += PageName(p) + L", address " + Hex(group.address) + L"\r\n";
            else
                m_wrote = true;
            // The snapshot moves on even when the write was refused, so a second WriteBack neither
            // repeats the write nor reports the same group again.
            if (g < page.filled.size()) page.filled[g] = std::move(now);
        }
    }
    if (!lost.empty())
        m_prompts.ShowMessage(L"The program file does not hold every byte of these register groups; "
                              L"changes to the bytes it does not hold are not kept:\r\n" + lost,
                              MessageIcon::Warning);
}

int FileEditorSession::LoadFile(const std::string& path) {
    // A missing plug-in answers like one that leaves the job to the editor, so callers need only
    // one test for the fallback.
    return m_module ? m_module->LoadFile(path.c_str()) : KV_BB_NOT_IMPLEMENTED;
}

int FileEditorSession::SaveFile(const std::string& path) {
    return m_module ? m_module->SaveFile(path.c_str()) : KV_BB_NOT_IMPLEMENTED;
}

void FileEditorSession::Load() {
    std::wstring path;
    // Cancelling leaves the result of the previous Load or Save in place.
    if (!m_prompts.ChooseFileToOpen(kDataFileFilters, path)) return;
    m_records.clear();
    std::wstring errorText;
    m_result = LoadFile(KVToNarrow(path));
    if (m_result == 0) {
        // m_result is 0 here, which FillFromPlugin relies on to keep the first failure it meets.
        FillFromPlugin();
    } else if (m_result == KV_BB_NOT_IMPLEMENTED) {
        m_result = LoadEditorDataFile(KVToNarrow(path), errorText);
    }
    m_records.clear();
    if (m_result != 0) {
        // A text set by the file read takes precedence; plug-in failures are shown by the name of
        // their code.
        if (errorText.empty()) errorText = Named(L"Load failed (%s)", m_result);
        m_prompts.ShowMessage(errorText, MessageIcon::Warning);
    }
}

int FileEditorSession::LoadEditorDataFile(const std::string& path, std::wstring& errorText) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!KVReadWholeFile(path, bytes, error)) {
        // Nothing of a file that could not be read reaches the pages.
        errorText = KVToWide(error.substr(0, 256));
        return KV_PF_LOAD_FAILED;
    }
    if (!KVParseEditorData(bytes.data(), bytes.size(), m_records)) {
        m_prompts.ShowMessage(L"This file is invalid", MessageIcon::Warning);
        return 0;
    }
    FillFromRecords();
    return 0;
}

// Reached only after the plug-in's LoadFile returned 0, so m_module is not null here.
void FileEditorSession::FillFromPlugin() {
    for (Page& page : m_pages) {
        PageExchange exchange(page.page, page.groupCount);
        for (const PageGroup& group : exchange.Groups()) {
            std::vector<uint8_t> bytes(group.size, 0);
            const int result = m_module->ReadData(group.address, group.size, bytes.data());
            // A failed read leaves the group, and the rest of the page, as it was;
            // the first failure stays the result.
            if (result != 0) {
                if (m_result == 0) m_result = result;
                // Leaves only this page's loop: groups already copied are still applied below, and
                // the following pages are still tried.
                break;
            }
            std::memcpy(group.data, bytes.data(), group.size);
        }
        exchange.Apply();
    }
}

void FileEditorSession::FillFromRecords() {
    for (size_t p = 0; p < m_pages.size(); ++p) {
        Page& page = m_pages[p];
        PageExchange exchange(page.page, page.groupCount);
        for (const PageGroup& group : exchange.Groups()) {
            const STFileRegInfo* found = nullptr;
            for (const STFileRegInfo& record : m_records) {
                // Both address and length must match, so an 8-byte record at 0x100 does not serve
                // a 4-byte group there. The first match wins when a file repeats a record.
                if (record.address == group.address && record.length == group.size) {
                    found = &record;
                    break;
                }
            }
            if (found) {
                std::memcpy(group.data, found->data.data(), group.size);
            } else {
                // The group keeps the bytes the page supplied, and the pass goes on with the next
                // one.
                m_prompts.ShowMessage(PageName(p) + L", address " + Hex(group.address) +
                                          L": Can not find the data in the file",
                                      MessageIcon::Information);
            }
        }
        exchange.Apply();
    }
}

// The groups are offered before a path is asked for, so a plug-in failure ends the save without a
// chooser and without a file being written.
void FileEditorSession::Save() {
    // Every group goes to the plug-in first; what it leaves (-9) goes into
    // the editor's own file.
    EditorDataImage image;
    bool failed = false;
    for (Page& page : m_pages) {
        PageExchange exchange(page.page, page.groupCount);
        for (const PageGroup& group : exchange.Groups()) {
            const int result = m_module ? m_module->WriteData(group.address, group.size, group.data)
                                        : KV_BB_NOT_IMPLEMENTED;
            if (result == KV_BB_NOT_IMPLEMENTED) {
                image.Append(group.address, group.data, group.size);
            } else if (result != 0) {
                m_result = result;
                failed = true;
                break;
            }
            // A group left to the editor counts as handled, so its KV_BB_NOT_IMPLEMENTED does not
            // become the result.
            m_result = 0;
        }
        if (failed) break;
    }
    if (!failed) {
        std::wstring path;
        if (!m_prompts.ChooseFileToSave(kDataFileFilters, kDataFileExtension, path)) return;
        m_result = SaveFile(KVToNarrow(path));
        if (m_result == KV_BB_NOT_IMPLEMENTED) {
            std::string error;
            // When this write fails, m_result keeps KV_BB_NOT_IMPLEMENTED, so the closing test
            // shows its message after the system's text and m_wrote is not set.
            if (KVWriteWholeFile(KVToNarrow(path), image.Sealed(), error))
                m_result = 0;
            else
                m_prompts.ShowMessage(KVToWide(error), MessageIcon::Warning);
        }
    }
    if (m_result != 0) m_prompts.ShowMessage(L"Save failed", MessageIcon::Warning);
    else m_wrote = true;
}
