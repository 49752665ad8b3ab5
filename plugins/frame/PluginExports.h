#pragma once
// The two exports of a plug-in library. In exactly one source file of the
// plug-in: KV_PLUGIN_EXPORTS(CMyPluginClass), where the class is built from
// (IKVMemProgramManager*, const char* productIniPath).

#include <new>

#include "shared/KVMemProgram.h"

template <typename Plugin>
IKVMemProgram* KVCreatePlugin(IKVMemProgramManager* manager, const char* productIniPath) {
    try {
        return static_cast<IKVMemProgram*>(new Plugin(manager, productIniPath));
    } catch (...) {
        return nullptr;  // nothing may cross the library boundary
    }
}

inline int KVReleasePlugin(IKVMemProgram* program) {
    delete program;
    return 0;
}

#define KV_PLUGIN_EXPORTS(PluginClass)                                                             \
    extern "C" __attribute__((visibility("default"))) IKVMemProgram* CreateMemoryProgram(          \
        IKVMemProgramManager* manager, const char* productIniPath) {                               \
        return KVCreatePlugin<PluginClass>(manager, productIniPath);                               \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int ReleaseMemProgram(IKVMemProgram* program) { \
        return KVReleasePlugin(program);                                                           \
    }
