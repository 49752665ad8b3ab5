#pragma once
// A plug-in library loaded the way the host loads it: dlopen by path, the
// two exports by name, the object created with a manager and a product INI
// path, and released before the library is closed.

#include <gtest/gtest.h>

#include <string>

#include "shared/common/DynamicLibrary.h"
#include "shared/KVMemProgram.h"

class LoadedPlugin {
public:
    LoadedPlugin(const std::string& libraryPath, IKVMemProgramManager* manager, const std::string& iniPath) {
        if (!m_library.Open(libraryPath)) {
            ADD_FAILURE() << m_library.Error();
            return;
        }
        m_create = m_library.Function<PFN_CreateMemoryProgram>(KV_EXPORT_CREATE_MEMORY_PROGRAM);
        m_release = m_library.Function<PFN_ReleaseMemProgram>(KV_EXPORT_RELEASE_MEMORY_PROGRAM);
        if (!m_create || !m_release) {
            ADD_FAILURE() << "missing export: " << m_library.Error();
            return;
        }
        m_program = m_create(manager, iniPath.c_str());
    }
    ~LoadedPlugin() { Release(); }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    void Release() {
        if (m_program) {
            EXPECT_EQ(m_release(m_program), 0);
        }
        m_program = nullptr;
    }

    IKVMemProgram* operator->() const { return m_program; }
    IKVMemProgram* Get() const { return m_program; }
    PFN_ReleaseMemProgram ReleaseFunction() const { return m_release; }

    // The module the host would get: GetModule and a dynamic down-cast.
    template <typename Module>
    Module* ModuleAs(const char* name) const {
        return m_program ? dynamic_cast<Module*>(m_program->GetModule(name)) : nullptr;
    }

private:
    KVDynamicLibrary m_library;
    PFN_CreateMemoryProgram m_create = nullptr;
    PFN_ReleaseMemProgram m_release = nullptr;
    IKVMemProgram* m_program = nullptr;
};
