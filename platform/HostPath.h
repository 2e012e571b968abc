// Windows paths as host paths and back: for the platform layer itself (and
// the tests that look at the host from outside); everything above it speaks
// Windows paths only (WinPath.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/WinPath.h"

namespace vorn {

// The host folder that stands for drive C:, created when missing.
std::filesystem::path DriveCRoot();

// Maps a Windows path to the host path it names. Every existing component is
// matched without regard to letter case; missing ones keep the given case.
// Returns nullopt for paths on drives that do not exist (on a POSIX host
// every drive but C: and Z:, and network paths).
std::optional<std::filesystem::path> ToHostPath(const std::string& winPath);

// The form in which two names of one host file compare equal: absolute,
// links resolved, one kind of separator, and on Windows letter case folded
// as the file system folds it. A key for lists of open files, not a path to
// open (on Windows it is upper case).
std::string HostPathKey(const std::filesystem::path& host);

// For the platform layer itself: reports a host name it has just created or
// removed, or a folder it renamed or removed, to this thread's cache.
void NoteHostNameCreated(const std::filesystem::path& host);
void NoteHostNameRemoved(const std::filesystem::path& host);
void NoteHostFolderChanged();

// Maps a host path back: inside the C: folder it reads "C:\...", elsewhere
// "Z:\..." on a POSIX host and the path itself on Windows.
std::string ToWinPath(const std::filesystem::path& hostPath);

}  // namespace vorn
