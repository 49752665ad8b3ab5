#pragma once
// Keeps a library loaded for the whole test process. A plug-in loaded anew
// by every test takes static TLS of the libraries under it (libgomp's) at
// each load, which its unload does not give back: after a hundred or so
// loads dlopen refuses. Loaded once more here, it is never unloaded, and
// every later load finds it in place.

#include <dlfcn.h>

#include <string>

inline void KVKeepLoaded(const std::string& path) {
    static void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    (void)handle;
}
