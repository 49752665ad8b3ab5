#include "plugins/frame/PluginMessages.h"

#include "shared/common/TextConvert.h"

void CKVPluginMessages::Clear() {
    m_error.clear();
    m_info.clear();
}

void CKVPluginMessages::SetError(std::string_view text) { m_error = KVToWide(text); }
void CKVPluginMessages::SetInfo(std::string_view text) { m_info = KVToWide(text); }
void CKVPluginMessages::AppendError(std::string_view text) { m_error += KVToWide(text); }
void CKVPluginMessages::AppendInfo(std::string_view text) { m_info += KVToWide(text); }

const char* CKVPluginMessages::ErrorCopy() {
    KVCopyNarrow(m_errorCopy, sizeof m_errorCopy, KVToNarrow(m_error));
    return m_errorCopy;
}

const char* CKVPluginMessages::InfoCopy() {
    KVCopyNarrow(m_infoCopy, sizeof m_infoCopy, KVToNarrow(m_info));
    return m_infoCopy;
}
