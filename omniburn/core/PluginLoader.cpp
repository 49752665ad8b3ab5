/*
 * Opens a plug-in library, creates its root object through an exported function and fetches the
 * modules from it. Load begins with Unload, so one plug-in at most is held. Everything fetched
 * belongs to the open library, hence the teardown order in Unload.
 */
#include "omniburn/core/PluginLoader.h"

namespace {

// The cast gives null when the module is absent or of another type, so callers must test each
// module pointer.
template <typename Module>
Module* FetchModule(IKVMemProgram* program, const char* name) {
    return dynamic_cast<Module*>(program->GetModule(name));
}

}  // namespace

bool PluginLoader::Load(const std::string& libraryPath, IKVMemProgramManager* manager,
                        const std::string& productIniPath, bool takePages) {
    Unload();
    m_error.clear();
    if (!m_library.Open(libraryPath)) {
        m_error = m_library.Error();
        return false;
    }
    auto create = m_library.Function<PFN_CreateMemoryProgram>(KV_EXPORT_CREATE_MEMORY_PROGRAM);
    if (!create) {
        m_error = m_library.Error();
        m_library.Close();
        return false;
    }
    m_program = create(manager, productIniPath.c_str());
    if (!m_program) {
        m_error = KV_EXPORT_CREATE_MEMORY_PROGRAM " returned no plug-in";
        m_library.Close();
        return false;
    }
    m_capabilities = m_program->GetCapabilities();
    m_programModule = FetchModule<IKVMemProgramModule>(m_program, KV_MODULE_PROGRAM);
    m_readModule = FetchModule<IKVMemReadModule>(m_program, KV_MODULE_READ);
    m_fileEditorModule = FetchModule<IKVMemFileEditorModule>(m_program, KV_MODULE_FILE_EDITOR);
    m_customPageModule = FetchModule<IKVMemCustomPageModule>(m_program, KV_MODULE_CUSTOM_PAGE);
    if (m_customPageModule && takePages) {
        // Set before GetPages, so Unload calls DestroyPages even when the list comes back null.
        // The list itself ends with a null pointer.
        m_pagesTaken = true;
        if (QWidget** pages = m_customPageModule->GetPages())
            for (QWidget** page = pages; *page; ++page) m_pages.push_back(*page);
    }
    return true;
}

void PluginLoader::Unload() {
    // Pages go first, then the plug-in, then the library, since the earlier steps run code that
    // lives in it.
    if (m_customPageModule && m_pagesTaken) m_customPageModule->DestroyPages();
    if (m_library.IsOpen()) {
        if (m_program) {
            if (auto release = m_library.Function<PFN_ReleaseMemProgram>(KV_EXPORT_RELEASE_MEMORY_PROGRAM))
                release(m_program);
        }
        m_library.Close();
    }
    m_program = nullptr;
    m_capabilities = 0;
    m_programModule = nullptr;
    m_readModule = nullptr;
    m_fileEditorModule = nullptr;
    m_customPageModule = nullptr;
    m_pagesTaken = false;
    m_pages.clear();
}
