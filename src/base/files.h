#pragma once
// File helpers shared by every subsystem. Paths are std::filesystem paths
// with the native separator; text that names a path (settings, records,
// archive entries, the server's answers) is UTF-8 and becomes a path only
// through pathFromUtf8, and a path becomes text only through utf8OfPath.
// files_posix.cpp and files_windows.cpp hold what each system does its own
// way.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/c_handles.h"
#include "base/result.h"

namespace twk {

namespace fs = std::filesystem;

// The path named by UTF-8 text. On Linux the bytes are the name as they are;
// on Windows they are read as UTF-8 (a plain std::string would be read in
// the ANSI code page), and bytes that are not UTF-8 become U+FFFD.
fs::path pathFromUtf8(std::string_view text);

// The path as UTF-8 text, the inverse of pathFromUtf8: the bytes as they are
// on Linux; on Windows a lone surrogate in the name becomes U+FFFD.
std::string utf8OfPath(const fs::path& path);

// Writes bytes to a staging file beside path (path + "." + 16 random hex
// digits + ".tmp", new, mode 0600 where the system has modes), flushes it to
// disk, renames it onto path and flushes the folder, so an interrupted run
// leaves either the old or the new file whole. Each write stages in a file
// of its own, so writes of one path from several threads never meet in one
// staging file; the rename that comes last wins (Windows may refuse a
// rename onto a file that another rename replaces at that very moment, so
// the saves of one record are serialised by its lock). A failed write or
// rename removes its staging file and leaves the old file untouched; a file
// that another program holds open is named in the error. Only a process
// killed in between leaves a staging file (dropStaging). Any thread.
Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes);

// The name of the file whose staging file (of writeFileAtomic, or the plain
// name + ".tmp" of earlier versions) bears this name: "record.json" for
// "record.json.0123456789abcdef.tmp" and for "record.json.tmp"; nothing
// for any other name.
std::optional<std::string> stagedTarget(std::string_view name);

// Removes the staging files beside path that writes of it left without
// their rename (a killed process, a failed rename). Call only where no
// write of path can be under way, under the lock its writers hold.
void dropStaging(const fs::path& path);

// Writes bytes to path in place (created or truncated), gives the file
// exactly the mode whatever the umask (Windows has no modes; it is ignored
// there), and flushes it to disk; for files other programs read or run,
// which are written beside the final name or where a torn write costs
// nothing.
Result<void> writeFileMode(const fs::path& path, std::string_view bytes, fs::perms mode);

// Appends bytes to the file in one write, creating it (mode 0600) when it is
// missing; entries that concurrent writers append stay whole.
Result<void> appendFile(const fs::path& path, std::string_view bytes);

// The whole file, or the system's error text.
Result<std::string> readFile(const fs::path& path);

// Opens the file through stdio with fopen's mode ("rb", "wb"); empty with
// errno set when it cannot be opened. The one way to a FILE* from a path:
// the path's own characters are handed to the system on every platform.
File openFile(const fs::path& path, const char* mode);

// Creates the folder with all missing parents; new folders get the mode
// where the system has modes.
Result<void> makeDirs(const fs::path& dir, fs::perms mode);

// Renames from to to, the change written through to the disk before the
// answer (on Linux the folders are flushed, on Windows the rename itself is
// written through), so that a power loss afterwards keeps the new name. A
// file at to is replaced; a folder is renamed only onto a name that is free.
// A name that another program holds for a moment (a virus scanner looks at
// every new file) is tried again for about half a second; a refusal for
// another reason costs that wait too. The error's text is the system's
// alone, for the caller to put before it the name it speaks of; its kind is
// ErrorKind::missing when from is not there.
Result<void> renamePath(const fs::path& from, const fs::path& to);

// What is at a path, a link not followed (on Windows a junction or any
// other reparse point counts as a link), for the decisions that must never
// take a file for missing: std::filesystem on Windows cannot see a path
// past the plain form's end and calls it missing, while the file helpers
// here reach it. The error, "path: the system's text", is for a path the
// system cannot examine for another reason than that nothing is there.
// Any thread.
enum class PathKind { none, file, folder, link };
Result<PathKind> pathKind(const fs::path& path);

// Deletes a file or a link (as a link); a folder only when it is empty, as
// std::filesystem::remove does. True when it was deleted, false when
// nothing was there; the error is "path: the system's text". Reaches long
// paths as pathKind does. Any thread.
Result<bool> removeFile(const fs::path& path);

// The entries of a folder, "." and ".." left out; none when it cannot be
// listed. Reaches long paths as pathKind does, which std::filesystem's
// listing on Windows cannot. Any thread.
std::vector<fs::path> listFolder(const fs::path& dir);

// The path with text appended to its last part ("App/0.15.0" + ".part").
fs::path withSuffix(fs::path path, std::string_view suffix);

// "path: the system's text" for a failed filesystem operation.
Error fileError(const fs::path& path, const std::error_code& ec);

// Flushes a folder, so that the names of files in it survive a power loss
// together with their contents. Failures are ignored: the data is written.
// Nothing to do on Windows, where the rename itself is written through.
void syncDir(const fs::path& dir);

// Flushes a file written through stdio to disk and closes it; the first
// failure is the answer, as "path: the system's text".
Result<void> closeSynced(File file, const fs::path& path);

// Copies the bytes and flushes them to disk; creates or truncates dst (0666
// before the umask). The error names the file that failed.
Result<void> copyFile(const fs::path& src, const fs::path& dst);

// The system's text for an errno value.
std::string sysError(int err);

#ifdef _WIN32
// The system's text for a Windows error code (GetLastError), as UTF-8.
std::string winError(unsigned long code);

// The path as the Windows file calls are handed it. A path short enough for
// the plain form stays as it is. A longer one would fail beyond 260
// characters wherever the system's long-path policy is off, as it is by
// default, so it is given in the long form: made absolute and normalised as
// the system itself does for the plain form, then "\\?\" before a drive
// and "\\?\UNC\" in place of a share's leading "\\". Only for the call
// itself: std::filesystem does not read the long form as an absolute path,
// and texts and records name the path as it was.
std::wstring systemPath(const fs::path& path);
#endif

}  // namespace twk
