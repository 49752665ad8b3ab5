#include "omniburn/core/image/FileChoices.h"

namespace {

// The text after the last '.' of the path's file name; empty without one.
std::wstring ExtensionOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
    return path.substr(dot + 1);
}

}  // namespace

const std::vector<FileFilter>& KVLoadFileFilters() {
    static const std::vector<FileFilter> filters = {
        {L"Korvane Rom File(.qmf)", L"*.qmf"},
        {L"Binary(.bin)", L"*.bin"},
        {L"Intel Hex(.hex)", L"*.hex"},
        {L"All File(*.*)", L"*.*"},
    };
    return filters;
}

const std::vector<FileFilter>& KVQmfSaveFilters() {
    static const std::vector<FileFilter> filters = {{L"Korvane Rom File(.qmf)", L"*.qmf"}};
    return filters;
}

const std::vector<FileFilter>& KVDumpFilters() {
    static const std::vector<FileFilter> filters = {{L"All Files(*.*)", L"*.*"}};
    return filters;
}

std::wstring KVQmfSaveSuggestion(const std::wstring& loadedPath) {
    if (loadedPath.empty()) return L"";
    const std::wstring extension = ExtensionOf(loadedPath);
    return extension.empty() ? loadedPath + L".qmf" : loadedPath.substr(0, loadedPath.size() - extension.size()) + L"qmf";
}

std::wstring KVQmfSavePath(const std::wstring& chosen) {
    // The file is written as .qmf; only that name loads it back as one.
    return ExtensionOf(chosen) == L"qmf" ? chosen : chosen + L".qmf";
}
