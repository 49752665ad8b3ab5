#pragma once
// The error and info messages a plug-in leaves for the host, kept wide and
// handed out as narrow copies in 256-byte buffers the plug-in owns: a longer
// message is cut at a character boundary, never inside a UTF-8 sequence.

#include <string>
#include <string_view>

enum : size_t { KV_MESSAGE_BUFFER_SIZE = 256 };

class CKVPluginMessages {
public:
    void Clear();
    void SetError(std::wstring_view text) { m_error = text; }
    void SetInfo(std::wstring_view text) { m_info = text; }
    // Narrow (UTF-8) forms of the two above, and appends.
    void SetError(std::string_view text);
    void SetInfo(std::string_view text);
    void AppendError(std::string_view text);
    void AppendInfo(std::string_view text);

    // Something to tell outside any operation (a log that would not open):
    // it opens the next message the host fetches, error or info, once.
    void KeepNotice(std::string_view text);

    const std::wstring& Error() const { return m_error; }
    const std::wstring& Info() const { return m_info; }

    // The narrow copy, valid until the next call of the same function.
    const char* ErrorCopy();
    const char* InfoCopy();

private:
    const char* Copy(const std::wstring& message, char* buffer, size_t size);

    std::string m_notice;
    std::wstring m_error;
    std::wstring m_info;
    char m_errorCopy[KV_MESSAGE_BUFFER_SIZE] = {};
    char m_infoCopy[KV_MESSAGE_BUFFER_SIZE] = {};
};
