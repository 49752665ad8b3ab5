#pragma once
// One loaded program-algorithm plug-in: its library, its root object, the
// capabilities and the four modules it hands out, and its pages.

#include <cstdint>
#include <string>
#include <vector>

#include "shared/DynamicLibrary.h"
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
    IKVMemProgram* Program() const { return m_program; }
    uint64_t Capabilities() const { return m_capabilities; }
    IKVMemProgramModule* ProgramModule() const { return m_programModule; }
    IKVMemReadModule* ReadModule() const { return m_readModule; }
    IKVMemFileEditorModule* FileEditorModule() const { return m_fileEditorModule; }
    IKVMemCustomPageModule* CustomPageModule() const { return m_customPageModule; }
    const std::vector<QWidget*>& Pages() const { return m_pages; }
    const std::string& Error() const { return m_error; }

private:
    KVDynamicLibrary m_library;
    IKVMemProgram* m_program = nullptr;
    uint64_t m_capabilities = 0;
    IKVMemProgramModule* m_programModule = nullptr;
    IKVMemReadModule* m_readModule = nullptr;
    IKVMemFileEditorModule* m_fileEditorModule = nullptr;
    IKVMemCustomPageModule* m_customPageModule = nullptr;
    bool m_pagesTaken = false;
    std::vector<QWidget*> m_pages;
    std::string m_error;
};
