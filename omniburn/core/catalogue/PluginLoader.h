#pragma once
// One loaded program-algorithm plug-in: its library, its root object, the
// capabilities and the four modules it hands out, and its pages. The root
// and the modules it hands out are guards (GuardedPlugin.h): whatever the
// plug-in throws stays in the plug-in's call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "omniburn/core/catalogue/GuardedPlugin.h"
#include "shared/common/DynamicLibrary.h"
#include "shared/KVMemProgram.h"

class PluginLoader {
public:
    PluginLoader() = default;
    ~PluginLoader() { Unload(); }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads the library, creates the plug-in, takes its capabilities and
    // modules, and its pages when takePages is set. On failure nothing
    // stays loaded and Error() tells why.
    bool Load(const std::string& libraryPath, IKVMemProgramManager* manager,
              const std::string& productIniPath, bool takePages);
    // Destroys the pages it took, releases the plug-in, unloads the library.
    void Unload();

    bool IsLoaded() const { return m_program != nullptr; }
    IKVMemProgram* Program() const { return m_program.get(); }
    uint64_t Capabilities() const { return m_capabilities; }
    IKVMemProgramModule* ProgramModule() const { return m_programModule.get(); }
    IKVMemReadModule* ReadModule() const { return m_readModule.get(); }
    IKVMemFileEditorModule* FileEditorModule() const { return m_fileEditorModule.get(); }
    IKVMemCustomPageModule* CustomPageModule() const { return m_customPageModule.get(); }
    // The per-chip module (shared/KVMemPerChip.h); null when the plug-in has none.
    IKVMemPerChipModule* PerChipModule() const { return m_perChipModule.get(); }
    const std::vector<QWidget*>& Pages() const { return m_pages; }
    // Whether the plug-in threw since its last operation began.
    bool Caught() const { return m_fault.Caught(); }
    const std::string& Error() const { return m_error; }

private:
    template <typename Guard, typename Module>
    std::unique_ptr<Guard> FetchModule(const char* name);

    KVDynamicLibrary m_library;
    IKVMemProgram* m_plugin = nullptr;  // the plug-in's own object, for the release
    PluginFault m_fault;
    std::unique_ptr<GuardedProgram> m_program;
    uint64_t m_capabilities = 0;
    std::unique_ptr<GuardedProgramModule> m_programModule;
    std::unique_ptr<GuardedReadModule> m_readModule;
    std::unique_ptr<GuardedFileEditorModule> m_fileEditorModule;
    std::unique_ptr<GuardedCustomPageModule> m_customPageModule;
    std::unique_ptr<GuardedPerChipModule> m_perChipModule;
    bool m_pagesTaken = false;
    std::vector<QWidget*> m_pages;
    std::string m_error;
};
