/*
 * Turns a product's position in the list into a loaded plug-in: the position gives an INI path,
 * the INI names a library, and m_plugin loads it. Open fills the list that Select and LoadPlugin
 * index, so it comes first. The selection and the loaded plug-in are independent: LoadPlugin takes
 * its own index and leaves m_selected alone.
 */
#include "omniburn/core/catalogue/ProductCatalogue.h"

#include "omniburn/core/catalogue/Workspace.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

void ProductCatalogue::Open(const std::wstring& workspaceFolder) {
    m_workspaceFolder = workspaceFolder;
    KVEnsureFolder(m_workspaceFolder);
    m_productListFolder = KVProductListFolder(m_workspaceFolder);
    KVEnsureFolder(m_productListFolder);
    m_products = KVListProducts(m_productListFolder);
    // An index kept from the previous list could point past the end of the new one.
    m_selected = -1;
}

const char* ProductCatalogue::WorkspacePath() {
    KVCopyNarrow(m_workspaceNarrow, sizeof m_workspaceNarrow, KVToNarrow(m_workspaceFolder));
    return m_workspaceNarrow;
}

void ProductCatalogue::Select(int index) {
    m_selected = index >= 0 && index < static_cast<int>(m_products.size()) ? index : -1;
}

// Needs no range check: Select stores only -1 or a valid position, and Open resets it whenever the
// list changes.
std::wstring ProductCatalogue::SelectedName() const { return m_selected >= 0 ? m_products[m_selected] : L""; }

std::wstring ProductCatalogue::LibraryPathOf(const std::wstring& productIniPath) const {
    CPrivateProfile product;
    product.SetFileName(productIniPath.c_str(), 1);
    const std::wstring library = product.GetString(L"ProgramAlgorithm", L"Library", L"");
    // An installed workspace names its plug-ins by their absolute path.
    if (!library.empty() && library[0] == L'/') return library;
    return m_workspaceFolder + L"/" + library;
}

bool ProductCatalogue::LoadPlugin(int index, IKVMemProgramManager* manager, bool takePages) {
    UnloadPlugin();
    const bool known = index >= 0 && index < static_cast<int>(m_products.size());
    // An unknown index gives the empty name, hence a path ending in "/.ini". Both paths are set
    // before the load, so they tell what was tried even when it fails.
    m_productIniPath = KVProductIniPath(m_productListFolder, known ? m_products[index] : L"");
    m_libraryPath = LibraryPathOf(m_productIniPath);
    if (!m_plugin.Load(KVToNarrow(m_libraryPath), manager, KVToNarrow(m_productIniPath), takePages)) {
        m_showPages(nullptr, 0);
        return false;
    }
    const auto& pages = m_plugin.Pages();
    m_showPages(pages.data(), static_cast<int>(pages.size()));
    return true;
}

void ProductCatalogue::UnloadPlugin() {
    if (!m_plugin.IsLoaded()) return;
    // The sink lets go of the pages before the plug-in destroys them.
    if (!m_plugin.Pages().empty()) m_showPages(nullptr, 0);
    m_plugin.Unload();
}
