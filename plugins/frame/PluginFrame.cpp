#include "plugins/frame/PluginFrame.h"

#include <algorithm>
#include <cstring>

#include "shared/PackedVersion.h"
#include "shared/TextConvert.h"

CKVPluginFrame::CKVPluginFrame(IKVMemProgramManager* manager, const char* productIniPath, const char* infoName,
                               const char* fileVersion)
    : m_manager(manager), m_iniPath(KVToWide(productIniPath ? productIniPath : "")) {
    m_profile.SetFileName(m_iniPath.c_str(), 1);
    m_board = manager ? manager->GetBridgeBoard() : nullptr;
    m_info = {infoName, KVPackVersion(fileVersion), "", "", 256};
    m_detectId = KVToNarrow(m_profile.GetString(L"Config", L"DetectID", L""));
    KVBuildIdCompareMask(KVToNarrow(m_profile.GetString(L"Config", L"ID Compare Mask", L"")), m_idMask);
}

// The pages may call into the plug-in: they go before anything they use.
CKVPluginFrame::~CKVPluginFrame() { m_pages.Destroy(); }

const __SKVMemoryMapEntry* CKVPluginFrame::GetMemoryMap() {
    return m_memoryMap.empty() ? nullptr : m_memoryMap.data();
}

void CKVPluginFrame::SetMemoryMap(std::initializer_list<__SKVMemoryMapEntry> regions) {
    m_memoryMap.assign(regions.begin(), regions.end());
    m_memoryMap.push_back(__SKVMemoryMapEntry{});
}

int CKVPluginFrame::ReadID(const char** id) {
    m_messages.Clear();
    if (!m_ready) {
        if (!m_notReadyReason.empty()) m_messages.SetError(m_notReadyReason);
        return KV_MP_DETECT_ID_FAILED;
    }
    auto lock = LockOperation();
    std::string text;
    const int result = ReadChipID(text);
    if (result < 0) return result;
    const size_t n = std::min(text.size(), sizeof m_idText - 1);
    std::memcpy(m_idText, text.data(), n);
    m_idText[n] = '\0';
    if (id) *id = m_idText;
    return KVIdMatches(std::string_view(m_idText, n), m_detectId, m_idMask) ? result : KV_MP_ID_MISMATCH;
}

const char* CKVPluginFrame::GetErrorMessage() {
    auto lock = LockOperation();
    OperationReported();
    return m_messages.ErrorCopy();
}

const char* CKVPluginFrame::GetInfoMessage() {
    auto lock = LockOperation();
    OperationReported();
    return m_messages.InfoCopy();
}

IKVMemProgramModuleBase* CKVPluginFrame::GetModule(const char* name) {
    if (KVSameName(name, KV_MODULE_PROGRAM))
        return m_ready ? static_cast<IKVMemProgramModule*>(this) : nullptr;
    if (KVSameName(name, KV_MODULE_READ))
        return m_ready ? static_cast<IKVMemReadModule*>(this) : nullptr;
    if (KVSameName(name, KV_MODULE_FILE_EDITOR)) return static_cast<IKVMemFileEditorModule*>(this);
    if (KVSameName(name, KV_MODULE_CUSTOM_PAGE)) return static_cast<IKVMemCustomPageModule*>(this);
    return nullptr;
}

QWidget** CKVPluginFrame::GetPages() {
    return m_pages.Get([this](std::vector<QWidget*>& pages) { CreatePages(pages); });
}

void CKVPluginFrame::DestroyPages() { m_pages.Destroy(); }
