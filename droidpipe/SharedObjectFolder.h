#pragma once
// Where the named objects that processes share live: small files in
// /dev/shm, or in the folder that DROIDPIPE_SHM_DIR names (the tests point
// it at a folder of their own). A file is named from the object's name
// with every character outside [A-Za-z0-9._-] written as '_' and its two
// hexadecimal digits (per UTF-8 byte).
//
// Objects of one user (the default-serial area) carry the user's id in
// their name ("…-uid1000") and are that user's alone (mode 0600). Objects of
// a device (its connection count, its transfer lock) are shared by every
// user's processes (mode 0666): the device and its driver's state are one
// for all of them. Files are opened without following links and only when
// they are plain files, since the folder is everybody's.

#include <string>

namespace droidpipe {

enum class ESharedBy { User, EveryUser };

// The folder, made when missing; /dev/shm unless DROIDPIPE_SHM_DIR names another.
std::string SharedObjectFolder();
// The file of the object `name`.
std::string SharedObjectPath(const std::wstring& name, ESharedBy by = ESharedBy::EveryUser);
// Opens the object's file for reading and writing, making it when missing
// and `create` is set (`created` tells which); -1 when it cannot be had,
// or for a user's object, when it is not the user's own.
int OpenSharedObject(const std::string& path, ESharedBy by, bool create, bool* created = nullptr);
// The open file `fd` is still the one at `path`: its last user has not removed it meanwhile.
bool StillNamed(int fd, const std::string& path);

}  // namespace droidpipe
