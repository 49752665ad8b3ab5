/*
 * Opens a plug-in library, has it create its root object and wraps that and its modules in guards
 * that share m_fault. Load starts with Unload, so a failed Load leaves no plug-in behind. The
 * guards do not own what they wrap; the plug-in's objects go back through its own release
 * function.
 */
#include "omniburn/core/catalogue/PluginLoader.h"

#include <exception>

namespace {

std::string WhatOf(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return std::string(" (") + e.what() + ")";
    } catch (...) {
        return "";
    }
}

}  // namespace

template <typename Guard, typename Module>
std::unique_ptr<Guard> PluginLoader::FetchModule(const char* name) {
    // The cast gives null both for a missing module and for one of another type, so a null guard
    // means the feature is absent.
    auto* module = dynamic_cast<Module*>(m_program->GetModule(name));
    return module ? std::make_unique<Guard>(module, m_fault) : nullptr;
}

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
    // No guard exists before the plug-in object does, so exceptions from the creating function are
    // caught here.
    try {
        m_plugin = create(manager, productIniPath.c_str());
    } catch (...) {
        m_error = KV_EXPORT_CREATE_MEMORY_PROGRAM " failed with an exception" + WhatOf(std::current_exception());
        m_library.Close();
        return false;
    }
    if (!m_plugin) {
        m_error = KV_EXPORT_CREATE_MEMORY_PROGRAM " returned no plug-in";
        m_library.Close();
        return false;
    }
    m_program = std::make_unique<GuardedProgram>(m_plugin, m_fault);
    m_capabilities = m_program->GetCapabilities();
    m_programModule = FetchModule<GuardedProgramModule, IKVMemProgramModule>(KV_MODULE_PROGRAM);
    m_readModule = FetchModule<GuardedReadModule, IKVMemReadModule>(KV_MODULE_READ);
    m_fileEditorModule = FetchModule<GuardedFileEditorModule, IKVMemFileEditorModule>(KV_MODULE_FILE_EDITOR);
    m_customPageModule = FetchModule<GuardedCustomPageModule, IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
    m_perChipModule = FetchModule<GuardedPerChipModule, IKVMemPerChipModule>(KV_MODULE_PER_CHIP);
    if (m_customPageModule && takePages) {
        // Set before the call, so that Unload calls DestroyPages even when GetPages throws or
        // returns null.
        m_pagesTaken = true;
        if (QWidget** pages = m_customPageModule->GetPages())
            for (QWidget** page = pages; *page; ++page) m_pages.push_back(*page);
    }
    // Exceptions while loading only leave features out; their text must not turn up as the error
    // of the first command.
    m_fault.Clear();
    return true;
}

void PluginLoader::Unload() {
    // The order matters: pages go while the plug-in object still exists, and the object is
    // released while its library is still open.
    if (m_customPageModule && m_pagesTaken) m_customPageModule->DestroyPages();
    if (m_library.IsOpen()) {
        if (m_plugin) {
            if (auto release = m_library.Function<PFN_ReleaseMemProgram>(KV_EXPORT_RELEASE_MEMORY_PROGRAM)) {
                try {
                    release(m_plugin);
                } catch (...) {  // the plug-in is gone either way
                }
            }
        }
        m_library.Close();
    }
    m_plugin = nullptr;
    m_program.reset();
    m_capabilities = 0;
    m_programModule.reset();
    m_readModule.reset();
    m_fileEditorModule.reset();
    m_customPageModule.reset();
    m_perChipModule.reset();
    m_pagesTaken = false;
    m_pages.clear();
    m_fault.Clear();
}
