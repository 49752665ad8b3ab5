/*
 * Classifies what adb lists of a device and words it for people. StateOf and ConnectionOf turn the
 * listed texts into enum values, Describe fills a format from the fields, and Summary joins that
 * description or the condition with the device's further serials. Describe has to run again after
 * a field changes, since Summary reads the stored description.
 */
#include "droidpipe/AdbInfo.h"

#include <cwctype>
#include <regex>

namespace droidpipe {

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& token, const std::wstring& value) {
    // The search resumes behind the inserted value, so a value that contains the token itself
    // cannot loop forever.
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

}  // namespace

const wchar_t* CKVAdbInfo::ConnectionName(int connection) {
    // The order has to match EAdbConnection, whose values are the indexes.
    static const wchar_t* const names[] = {L"USB", L"Network", L"WIFI", L"ETHERNET", L"EMU"};
    return connection >= 0 && connection < 5 ? names[connection] : L"";
}

int CKVAdbInfo::StateOf(const std::wstring& stateText) {
    static const wchar_t* const states[] = {L"device", L"offline", L"sideload", L"unauthorized", L"unknown"};
    const std::wstring lower = Lower(stateText);
    // The index is the EAdbState value, so both orders must agree: "Offline" gives 1, "recovery"
    // gives 5.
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
    // "%conn" is still whole here, because the earlier "%n" does not occur in it. Acme, X1, serial
    // number A1 on USB without an address gives "Acme X1 - A1 \t (USB, )".
    ReplaceAll(description, L"%conn", ConnectionName(connection));
    ReplaceAll(description, L"%ip", address);
    ReplaceAll(description, L"%v", manufacturer);
}

std::wstring CKVAdbInfo::ConditionText() const {
    switch (condition) {
    case BOARD_USABLE:
        return L"";
    case BOARD_NOT_RESPONDING:
        return L"not responding";
    case BOARD_STATE:
        return stateText.empty() ? L"listed without a state" : stateText;
    case BOARD_REFUSED:
        return L"not usable: " + (problem.empty() ? std::wstring(L"its shell cannot reach the driver") : problem);
    case BOARD_ABSENT:
        return L"not listed by adb";
    default:
        return L"no device: a number between pinned boards";
    }
}

std::wstring CKVAdbInfo::Summary() const {
    std::wstring line;
    if (condition == BOARD_USABLE) {
        line = description;
        // The format's tab would read as a field of the board listing.
        for (size_t at; (at = line.find(L" \t ")) != std::wstring::npos;) line.replace(at, 3, L" ");
        // Tabs that came in with a field's value become spaces too.
        for (wchar_t& c : line)
            if (c == L'\t') c = L' ';
    } else if (state == ADB_STATE_OFFLINE || state == ADB_STATE_UNAUTHORIZED) {
        // This description holds just the adb serial, so the condition is added to it.
        line = description + L": " + ConditionText();
    } else {
        line = ConditionText();
    }
    // Two further serials A and B read ", also A and B".
    for (size_t i = 0; i < otherSerials.size(); ++i) line += (i == 0 ? L", also " : L" and ") + otherSerials[i];
    return line;
}

}  // namespace droidpipe
