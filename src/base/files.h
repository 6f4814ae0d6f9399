#pragma once
// File helpers shared by every subsystem. Paths are std::filesystem paths
// with the native separator.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/c_handles.h"
#include "base/result.h"

namespace twk {

namespace fs = std::filesystem;

// Writes bytes to path + ".tmp" (created or truncated, mode 0600), flushes it
// to disk, renames it onto path and flushes the folder, so an interrupted run
// leaves either the old or the new file whole. After a failed rename the
// ".tmp" file remains. Any thread.
Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes);

// Writes bytes to path in place (created or truncated), gives the file
// exactly the mode whatever the umask, and flushes it to disk; for files
// other programs read or run, which are written beside the final name or
// where a torn write costs nothing.
Result<void> writeFileMode(const fs::path& path, std::string_view bytes, fs::perms mode);

// The whole file, or the system's error text.
Result<std::string> readFile(const fs::path& path);

// Creates the folder with all missing parents; new folders get the mode.
Result<void> makeDirs(const fs::path& dir, fs::perms mode);

// The path with text appended to its last part ("App/0.15.0" + ".part").
fs::path withSuffix(fs::path path, std::string_view suffix);

// "path: the system's text" for a failed filesystem operation.
Error fileError(const fs::path& path, const std::error_code& ec);

// Flushes a folder, so that the names of files in it survive a power loss
// together with their contents. Failures are ignored: the data is written.
void syncDir(const fs::path& dir);

// Flushes a file written through stdio to disk and closes it; the first
// failure is the answer, as "path: the system's text".
Result<void> closeSynced(File file, const fs::path& path);

// Copies the bytes and flushes them to disk; creates or truncates dst (0666
// before the umask). The error names the file that failed.
Result<void> copyFile(const fs::path& src, const fs::path& dst);

// The system's text for an errno value.
std::string sysError(int err);

}  // namespace twk
