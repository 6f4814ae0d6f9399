#pragma once
// What the shared file helpers (files.cpp) ask of each system's backend
// (files_posix.cpp, files_windows.cpp); not for use outside base/files.
#include <cstdio>
#include <filesystem>

namespace twk::files_system {

// A staging file's path for one write of path, unique to that write.
std::filesystem::path stagingPath(const std::filesystem::path& path);

// Hands what the system holds of the stdio file's written bytes to the disk
// (stdio's own buffer is flushed already); false with errno set on failure.
bool syncToDisk(std::FILE* file);

}  // namespace twk::files_system
