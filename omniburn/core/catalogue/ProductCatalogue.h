#pragma once
// The product catalogue: the workspace folder, its product list, the
// product selected, and the program-algorithm plug-in of a product, loaded
// through PluginLoader. At most one plug-in is loaded at a time.
//
// The plug-in's pages go to a sink (the window's tabs): after a load, and
// (as none) before the plug-in destroys them, so that nothing shows a page
// that is gone. Used on the front end's thread only.

#include <functional>
#include <string>
#include <vector>

#include "omniburn/core/catalogue/PluginLoader.h"

class ProductCatalogue {
public:
    using PagesSink = std::function<void(QWidget* const* pages, int count)>;

    explicit ProductCatalogue(PagesSink showPages) : m_showPages(std::move(showPages)) {}
    ~ProductCatalogue() { UnloadPlugin(); }
    ProductCatalogue(const ProductCatalogue&) = delete;
    ProductCatalogue& operator=(const ProductCatalogue&) = delete;

    // Takes the workspace folder and its "ProductList" (both created when
    // missing) and lists the products; none is selected.
    void Open(const std::wstring& workspaceFolder);

    const std::wstring& WorkspaceFolder() const { return m_workspaceFolder; }
    // The workspace folder as narrow text, in a buffer the catalogue keeps
    // (the answer of IKVMemProgramManager::GetWorkspacePath).
    const char* WorkspacePath();
    const std::wstring& ProductListFolder() const { return m_productListFolder; }
    const std::vector<std::wstring>& Products() const { return m_products; }

    // Selects product `index` of Products(); -1 or one out of range: none.
    void Select(int index);
    int Selected() const { return m_selected; }
    // The selected product's name; empty when none is.
    std::wstring SelectedName() const;

    // Loads the plug-in of product `index` (-1: no product, whose library
    // cannot load) with `manager` as its host, after unloading the loaded
    // one; the product's INI file becomes ProductIniPath() and the library
    // LibraryPath(). Takes the plug-in's pages when `takePages`. False when
    // it did not load: then no plug-in is loaded.
    bool LoadPlugin(int index, IKVMemProgramManager* manager, bool takePages);
    // The pages leave the sink, then the plug-in goes.
    void UnloadPlugin();

    // The product INI of the last plug-in load.
    const std::wstring& ProductIniPath() const { return m_productIniPath; }
    // The library the last plug-in load tried.
    const std::wstring& LibraryPath() const { return m_libraryPath; }
    PluginLoader& Plugin() { return m_plugin; }
    const PluginLoader& Plugin() const { return m_plugin; }

private:
    // [ProgramAlgorithm] Library of the product file: absolute as it stands
    // (an installed workspace), else relative to the workspace folder.
    std::wstring LibraryPathOf(const std::wstring& productIniPath) const;

    PagesSink m_showPages;
    std::wstring m_workspaceFolder;
    char m_workspaceNarrow[260] = {};
    std::wstring m_productListFolder;
    std::vector<std::wstring> m_products;
    int m_selected = -1;
    std::wstring m_productIniPath;
    std::wstring m_libraryPath;
    PluginLoader m_plugin;
};
