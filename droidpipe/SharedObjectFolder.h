#pragma once
// Where the named objects that processes share (connection counts, the
// default-serial area and their mutexes) live: small files in /dev/shm,
// or in the folder that DROIDPIPE_SHM_DIR names, each file named from the
// object's name with every character outside [A-Za-z0-9._-] written as
// '_' and its two hexadecimal digits (per UTF-8 byte).

#include <string>

namespace droidpipe {

// The folder, made when missing; /dev/shm unless DROIDPIPE_SHM_DIR names another.
std::string SharedObjectFolder();
// The file of the object `name`.
std::string SharedObjectPath(const std::wstring& name);
// The open file `fd` is still the one at `path`: its last user has not removed it meanwhile.
bool StillNamed(int fd, const std::string& path);

}  // namespace droidpipe
