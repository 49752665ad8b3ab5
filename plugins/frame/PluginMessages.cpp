/*
 * Keeps the error, the info and a pending notice apart and joins them only when the host fetches a
 * message. Clear leaves the notice alone, so it outlives the start of an operation.
 */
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

void CKVPluginMessages::KeepNotice(std::string_view text) {
    if (!m_notice.empty()) m_notice += '\n';
    m_notice += text;
}

const char* CKVPluginMessages::Copy(const std::wstring& message, char* buffer, size_t size) {
    std::string text = KVToNarrow(message);
    // With the notice "a" and the error "b" the first fetch gives "a", a line break and "b", the
    // next one just "b". The notice stands first, so a cut for length takes the message's end
    // before it.
    if (!m_notice.empty()) {
        text = text.empty() ? m_notice : m_notice + '\n' + text;
        m_notice.clear();
    }
    KVCopyNarrow(buffer, size, text);
    return buffer;
}

const char* CKVPluginMessages::ErrorCopy() { return Copy(m_error, m_errorCopy, sizeof m_errorCopy); }

const char* CKVPluginMessages::InfoCopy() { return Copy(m_info, m_infoCopy, sizeof m_infoCopy); }
