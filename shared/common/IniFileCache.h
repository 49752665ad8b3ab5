#pragma once
// The parsed INI files of the engine (shared/common/IniFile.h), kept between
// calls so that a process asking a file for many keys reads it about once,
// while every call still sees the file as it is now.
//
// A kept copy is used while stat(2) says the same of the file as when it was
// read: device, inode, size, and modification and change times to the
// nanosecond. The change time cannot be set by anyone, so an edit that keeps
// all of these is one of the same size within the same timestamp tick as the
// change the copy saw. Such a copy is never trusted: when the file changed
// within the settling window before it was read (kFineSettle for
// filesystems with sub-second timestamps, kCoarseSettle where the change
// time has no nanoseconds, such as FAT), the next call reads the file
// again, keeping the parse when the bytes are the same. Writes through the
// engine drop the copy. Safe to use from several threads.

#include <chrono>
#include <memory>
#include <string>

namespace kvini {

class CSnapshot;

constexpr std::chrono::milliseconds kFineSettle{100};
constexpr std::chrono::milliseconds kCoarseSettle{3000};

// The file's snapshot as it is now; an empty one for a missing or unreadable file.
std::shared_ptr<const CSnapshot> CurrentSnapshot(const std::string& path);

// Drops what is kept of `path`, once the engine has written it.
void ForgetSnapshot(const std::string& path);

}  // namespace kvini
