#include "omniburn/core/ProgrammingHost.h"

#include <algorithm>
#include <cmath>

#include "omniburn/core/image/FileEditorConfig.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/recorder/RecordsFile.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "omniburn/core/catalogue/Workspace.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/PrivateProfile.h"
#include "shared/TextConvert.h"

ProgrammingHost::ProgrammingHost(IProgrammingView& view, const std::wstring& settingsFile)
    : m_tap(view),
      m_view(m_tap),
      m_checkId(KVReadCheckIdSetting(settingsFile)),
      m_station(KVStationName()),
      m_osUser(KVOsUserName()) {}

ProgrammingHost::~ProgrammingHost() { Close(); }

void ProgrammingHost::Initialize(const std::wstring& workspaceFolder) {
    m_workspaceFolder = workspaceFolder;
    KVEnsureFolder(m_workspaceFolder);
    m_productListFolder = KVProductListFolder(m_workspaceFolder);
    KVEnsureFolder(m_productListFolder);
    m_products = KVListProducts(m_productListFolder);
    m_recordsFile = KVRecordsFilePath(m_workspaceFolder);
    m_records.Close();
    m_selectedProduct = -1;
    m_view.ShowProducts(m_products);
    m_view.ShowSelectedProduct(-1);
    if (!m_pool.Create(1)) m_view.ShowMessage(L"Initialize thread failed!", MessageIcon::Error);
    UpdateControls();
}

void ProgrammingHost::Close() {
    // The worker goes first: its job may still be using the plug-in and the file.
    m_pool.Stop();
    UnloadPlugin();
    ForgetFile();
    m_records.Close();
}

bool ProgrammingHost::IsBusy() const { return m_jobRunning || !m_pool.IsIdle(); }

void ProgrammingHost::WaitUntilIdle() const { m_pool.WaitUntilIdle(); }

bool ProgrammingHost::WaitUntilIdle(std::chrono::milliseconds timeout) const { return m_pool.WaitUntilIdle(timeout); }

void ProgrammingHost::SetBridgeBoard(IKVBridgeBoard* board) {
    m_board = board;
    m_boardRemoved = false;
}

void ProgrammingHost::BoardRemoved() {
    m_boardRemoved = true;
    // The ID is the front end's own (a job never touches it).
    ShowId(L"");
    // A running job ends with Update controls, which then honours the removal.
    if (!m_jobRunning) UpdateControls();
}

JobState ProgrammingHost::Job() const {
    std::lock_guard lock(m_jobMutex);
    JobState job = m_job;
    if (job.phase == JobPhase::Running)
        job.elapsed = std::chrono::milliseconds(KVSteadyMs() - m_operationSteadyStart);
    return job;
}

ControlState ProgrammingHost::ComputeControls(bool jobRunning) const {
    ControlState state;
    if (jobRunning) {
        state.productList = state.autoDetect = state.load = false;
        return state;
    }
    // Editing the file needs no board; everything else talks to the chip.
    state.fileEditor = (m_plugin.Capabilities() & KV_MP_CAP_FILE_EDITOR) && m_plugin.FileEditorModule() &&
                       m_fileLoaded && m_editorPages > 0;
    if (m_boardRemoved) return state;
    const uint64_t caps = m_plugin.Capabilities();
    const bool programModule = m_plugin.ProgramModule() != nullptr;
    const bool readModule = m_plugin.ReadModule() != nullptr;
    state.readId = m_plugin.IsLoaded();
    state.blankCheck = (caps & KV_MP_CAP_BLANK_CHECK) && programModule;
    state.erase = (caps & KV_MP_CAP_ERASE) && programModule;
    state.program = state.verify = (caps & KV_MP_CAP_PROGRAM) && programModule && m_fileLoaded;
    state.read = (caps & KV_MP_CAP_READ) && readModule;
    state.dump = (caps & KV_MP_CAP_DUMP) && readModule;
    return state;
}

ProgressCounters ProgrammingHost::Counters() const { return {m_total, m_done, m_weight}; }

void ProgrammingHost::SetCounters(uint64_t total, uint64_t done, uint64_t weight) {
    m_total = total;
    m_done = done;
    m_weight = weight;
}

const char* ProgrammingHost::GetWorkspacePath() {
    KVCopyNarrow(m_workspaceNarrow, sizeof m_workspaceNarrow, KVToNarrow(m_workspaceFolder));
    return m_workspaceNarrow;
}

void ProgrammingHost::SetProgress(double fraction) {
    // The bar is the worker job's: a plug-in reporting from Read ID, Auto
    // Detect or its pages moves nothing.
    if (!m_jobRunning) return;
    m_progressReported = true;
    if (!(fraction > 0)) fraction = 0;  // NaN too
    if (fraction > 1) fraction = 1;
    const double total = static_cast<double>(m_total);
    int percent = 0;
    if (total > 0) {
        const double value = (static_cast<double>(m_weight) * fraction + static_cast<double>(m_done)) / total * 100;
        percent = static_cast<int>(std::clamp(value, 0.0, 100.0));
    }
    // A full bar says the operation is done; only its end says that.
    m_view.SetProgress(std::min(percent, 99));
}

std::wstring ProgrammingHost::LibraryPathOf(const std::wstring& productIniPath) const {
    CPrivateProfile product;
    product.SetFileName(productIniPath.c_str(), 1);
    const std::wstring library = product.GetString(L"ProgramAlgorithm", L"Library", L"");
    // An installed workspace names its plug-ins by their absolute path.
    if (!library.empty() && library[0] == L'/') return library;
    return m_workspaceFolder + L"/" + library;
}

bool ProgrammingHost::SelectProduct(int index) {
    if (m_jobRunning) return false;
    m_selectedProduct = index >= 0 && index < static_cast<int>(m_products.size()) ? index : -1;
    m_view.ShowSelectedProduct(m_selectedProduct);
    // The new product's plug-in never sees the other product's image.
    FileFollowsProduct();
    LoadProduct();
    return true;
}

void ProgrammingHost::FileFollowsProduct() {
    // An image loaded for one product must not go onto another's chip. One
    // loaded while no product was chosen belongs to the first one chosen.
    if (!m_fileLoaded || m_selectedProduct < 0 || m_fileProduct == m_selectedProduct) return;
    if (m_fileProduct < 0) {
        m_fileProduct = m_selectedProduct;
        return;
    }
    const std::wstring owner = m_products[m_fileProduct];
    ForgetFile();
    m_view.ShowProgramFilePath(L"");
    m_view.ShowStatus(L"Program file closed: it was loaded for product " + owner + L"; load the image for this product",
                      KV_STATUS_BLACK);
}

bool ProgrammingHost::ReloadProduct() {
    if (m_jobRunning || m_selectedProduct < 0) return false;
    LoadProduct();
    return true;
}

void ProgrammingHost::LoadProduct() {
    ShowId(L"");
    const std::wstring name = m_selectedProduct >= 0 ? m_products[m_selectedProduct] : L"";
    m_productIniPath = KVProductIniPath(m_productListFolder, name);
    const std::wstring library = LibraryPathOf(m_productIniPath);
    const bool loaded = LoadPlugin(library, m_productIniPath);
    if (!loaded)
        m_view.ShowMessage(KVFill(L"Load program algorithm library (%s) failed", {library}), MessageIcon::Error);
    UpdateControls();
}

bool ProgrammingHost::LoadPlugin(const std::wstring& libraryPath, const std::wstring& productIniPath) {
    UnloadPlugin();
    m_editorPages = KVReadFileEditorConfig(productIniPath, m_workspaceFolder).pages.size();
    const bool takePages = m_view.ShowsPages();
    if (!m_plugin.Load(KVToNarrow(libraryPath), this, KVToNarrow(productIniPath), takePages)) {
        m_view.RebuildTabs(nullptr, 0);
        return false;
    }
    m_libraryPath = libraryPath;
    const auto& pages = m_plugin.Pages();
    m_view.RebuildTabs(pages.data(), static_cast<int>(pages.size()));
    return true;
}

void ProgrammingHost::UnloadPlugin() {
    if (!m_plugin.IsLoaded()) return;
    // The view lets go of the pages before the plug-in destroys them.
    if (!m_plugin.Pages().empty()) m_view.RebuildTabs(nullptr, 0);
    m_plugin.Unload();
}

void ProgrammingHost::ShowId(const std::wstring& id) {
    m_chipId = id;
    m_view.ShowChipId(id);
}

ProgrammingHost::Status ProgrammingHost::Succeeded(const wchar_t* operation, const wchar_t* successText) {
    Status status{successText, KV_STATUS_BLACK, operation};
    IKVMemProgram* program = m_plugin.Program();
    if (!program || program->GetInterfaceVersion() <= 0x100) return status;
    const char* info = program->GetInfoMessage();
    if (info && *info) {
        status.explanation = KVToWide(info);
        status.icon = MessageIcon::Information;
    }
    return status;
}

ProgrammingHost::Status ProgrammingHost::Failed(const wchar_t* operation, int result, const wchar_t* failureFormat) {
    Status status{KVFill(failureFormat, {KVToWide(KVResultName(result))}), KV_STATUS_RED, operation};
    status.icon = MessageIcon::Error;
    if (IKVMemProgram* program = m_plugin.Program()) {
        const char* error = program->GetErrorMessage();
        if (error && *error) status.explanation = KVToWide(error);
    }
    return status;
}

ProgrammingHost::Status ProgrammingHost::Outcome(const wchar_t* operation, int result, const wchar_t* successText,
                                                 const wchar_t* failureFormat) {
    return result != 0 ? Failed(operation, result, failureFormat) : Succeeded(operation, successText);
}

void ProgrammingHost::Report(const Status& status) {
    m_view.ShowStatus(status.text, status.colour);
    ShowAfterStatus(status);
}

void ProgrammingHost::ShowAfterStatus(const Status& status) {
    if (!status.explanation.empty()) {
        if (status.icon == MessageIcon::Error)
            m_view.ShowFailure(status.operation, status.text, status.explanation);
        else
            m_view.ShowMessage(status.explanation, status.icon);
    }
    if (status.then) status.then();
}
