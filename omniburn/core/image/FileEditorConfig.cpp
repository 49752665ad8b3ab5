/*
 * Follows a chain of profiles: the product INI names the page profile, that one lists the pages,
 * and each page's own profile gives its group count. Each path is stored as the profile object
 * reports it after SetFileName.
 */
#include "omniburn/core/image/FileEditorConfig.h"

#include <algorithm>

#include "shared/common/PrivateProfile.h"

namespace {

// A workspace file as every profile path is given: relative paths get "./".
std::wstring WorkspaceFile(const std::wstring& workspace, const std::wstring& name, CPrivateProfile& profile) {
    profile.SetFileName((workspace + L"/" + name).c_str(), 1);
    return profile.FileName();
}

}  // namespace

FileEditorConfig KVReadFileEditorConfig(const std::wstring& productIniPath, const std::wstring& workspace) {
    FileEditorConfig config;
    CPrivateProfile product;
    product.SetFileName(productIniPath.c_str(), 1);
    CPrivateProfile pageProfile;
    // This call also points pageProfile at the file, so it must come before the reads below.
    config.pageProfilePath = WorkspaceFile(workspace, product.GetString(L"File Editor", L"PageProfile", L""), pageProfile);
    pageProfile.SetSection(L"Main");

    int count = pageProfile.GetInt(L"LoadPage", 0);
    // With LoadPage=300 a problem is recorded and pages 0 to 254 are read; zero or a negative
    // count reads none.
    if (count > KV_EDITOR_MAX_PAGES) {
        config.problems.push_back(L"LoadPage=" + std::to_wstring(count) + L" in " + config.pageProfilePath +
                                  L" is more than " + std::to_wstring(KV_EDITOR_MAX_PAGES) +
                                  L" pages: only the first " + std::to_wstring(KV_EDITOR_MAX_PAGES) + L" are shown");
        count = KV_EDITOR_MAX_PAGES;
    }
    for (int i = 0; i < count; ++i) {
        FileEditorPageConfig page;
        const std::wstring n = std::to_wstring(i);
        page.title = pageProfile.GetString((L"Title" + n).c_str(), L"");
        CPrivateProfile profile;
        page.profilePath = WorkspaceFile(workspace, pageProfile.GetString((L"Profile" + n).c_str(), L""), profile);
        page.groupCount = std::max(0, profile.GetInt(L"Main", L"RegGroupCount", 0));
        config.pages.push_back(std::move(page));
    }
    return config;
}
