#pragma once
// Which register-mapping pages the file editor shows for a product: the
// product INI's [File Editor] "PageProfile" names, relative to the
// workspace, the editor's page profile, whose [Main] "LoadPage",
// "Title%d" and "Profile%d" list the pages; each page's own profile gives
// its "RegGroupCount".

#include <string>
#include <vector>

struct FileEditorPageConfig {
    std::wstring title;
    std::wstring profilePath;  // handed to the page library
    int groupCount = 0;        // never negative
};

struct FileEditorConfig {
    std::wstring pageProfilePath;
    std::vector<FileEditorPageConfig> pages;  // in configured order
    std::vector<std::wstring> problems;       // settings the editor could not follow, for the operator
};

enum : int { KV_EDITOR_MAX_PAGES = 255 };

FileEditorConfig KVReadFileEditorConfig(const std::wstring& productIniPath, const std::wstring& workspace);
