#pragma once
// Where the running program and its libraries live.

#include <string>

// The folder of the running executable, without a trailing '/'.
std::string KVExecutableDirectory();

// The folder of the shared object (or executable) that holds `address`,
// without a trailing '/'; empty when it cannot be told.
std::string KVModuleDirectoryOf(const void* address);

// The full path of the shared object that holds `address`; empty when unknown.
std::string KVModulePathOf(const void* address);

// Directory part of a path (up to the last '/'), "." when there is none.
std::string KVDirectoryOf(const std::string& path);
