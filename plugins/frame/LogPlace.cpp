#include "plugins/frame/LogPlace.h"

#include "shared/common/InstallLayout.h"
#include "shared/common/ModulePath.h"
#include "shared/common/XdgFolders.h"

std::string KVPluginLogPath(const std::string& name, std::string& problem) {
    // The frame is compiled into the plug-in: its own address names the plug-in's file.
    const void* self = reinterpret_cast<const void*>(&KVPluginLogPath);
    if (!KVInstallationOf(KVModuleDirectoryOf(self)).Installed()) return name;
    const std::string state = KVUserFolder(EKVUserFolder::State);
    if (!state.empty() && KVMakeUserFolder(state)) return state + "/" + name;
    problem = state.empty() ? "there is no home folder for it" : "its folder " + state + " cannot be made";
    return {};
}
