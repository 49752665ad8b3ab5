#include "droidpipe/AdbInfo.h"

#include <cwctype>
#include <regex>

namespace droidpipe {

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& token, const std::wstring& value) {
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

}  // namespace

const wchar_t* CKVAdbInfo::ConnectionName(int connection) {
    static const wchar_t* const names[] = {L"USB", L"Network", L"WIFI", L"ETHERNET", L"EMU"};
    return connection >= 0 && connection < 5 ? names[connection] : L"";
}

int CKVAdbInfo::StateOf(const std::wstring& stateText) {
    static const wchar_t* const states[] = {L"device", L"offline", L"sideload", L"unauthorized", L"unknown"};
    const std::wstring lower = Lower(stateText);
    for (int i = 0; i < 5; ++i)
        if (lower == states[i]) return i;
    return ADB_STATE_OTHER;
}

int CKVAdbInfo::ConnectionOf(const std::wstring& serial) {
    static const std::wregex address(L"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+(:[0-9]+)?");
    if (std::regex_match(serial, address)) return ADB_CONN_NETWORK;
    if (serial.find(L"emulator-") != std::wstring::npos) return ADB_CONN_EMU;
    return ADB_CONN_USB;
}

void CKVAdbInfo::Describe() {
    description = state == ADB_STATE_OFFLINE || state == ADB_STATE_UNAUTHORIZED ? UNASKABLE_FORMAT : DESCRIPTION_FORMAT;
    ReplaceAll(description, L"%m", model);
    ReplaceAll(description, L"%s", serialNumber);
    ReplaceAll(description, L"%n", serial);
    ReplaceAll(description, L"%conn", ConnectionName(connection));
    ReplaceAll(description, L"%ip", address);
    ReplaceAll(description, L"%v", manufacturer);
}

}  // namespace droidpipe
