// The file helpers on Windows: wide names, handles, FlushFileBuffers and
// MoveFileExW. A file that another program holds open (an editor, a running
// game, a virus scanner) refuses to be written or replaced; the error then
// says so and names the file, and nothing of the old file is lost.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/checkpoint.h"
#include "base/files.h"
#include "base/files_system.h"
#include "base/utf8.h"

namespace twk {

namespace {

// Owns a file handle.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when the close itself failed.
  bool close() {
    bool ok = h_ == INVALID_HANDLE_VALUE || CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

struct LocalFreer {
  void operator()(wchar_t* p) const { LocalFree(p); }
};

// Ends a listing of FindFirstFileW.
struct FindCloser {
  void operator()(void* h) const { FindClose(h); }
};

// True while another program has the file open without letting others
// delete or rename it, which is what keeps a file from being replaced.
bool heldOpen(const fs::path& path) {
  Handle h(CreateFileW(systemPath(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !h && GetLastError() == ERROR_SHARING_VIOLATION;
}

// True when a folder is at path.
bool isFolder(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when nothing is at path, as the system reported the last failure.
bool absent(const fs::path& path) {
  if (GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The error codes a file held open by another program gives; Windows
// answers "access denied" for some of these cases too.
bool inUseCode(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// "path: the system's text"; a file held open by another program is named
// as being in use, however the failed call worded it.
std::string failText(const fs::path& path, DWORD code) {
  if (code == ERROR_LOCK_VIOLATION || (code == ERROR_ACCESS_DENIED && heldOpen(path)))
    code = ERROR_SHARING_VIOLATION;
  return utf8OfPath(path) + ": " + winError(code);
}

// Writes bytes from the start of the file, cuts it there and flushes it to
// disk. An existing file is opened rather than created anew, so that it may
// be hidden (a new one would have to carry the same attributes).
Result<void> writeWhole(const fs::path& path, std::string_view bytes, DWORD share) {
  Handle h(CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr));
  if (!h) return fail(failText(path, GetLastError()));
  while (!bytes.empty()) {
    const DWORD part = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!WriteFile(h.get(), bytes.data(), part, &done, nullptr)) return fail(failText(path, GetLastError()));
    bytes.remove_prefix(done);
  }
  if (!SetEndOfFile(h.get()) || !FlushFileBuffers(h.get())) return fail(failText(path, GetLastError()));
  if (!h.close()) return fail(failText(path, GetLastError()));
  return {};
}

}  // namespace

std::string winError(unsigned long code) {
  wchar_t* raw = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  std::unique_ptr<wchar_t, LocalFreer> owner(raw);
  if (n == 0 || !raw) return "Windows error " + std::to_string(code);
  std::wstring_view text(raw, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
  return narrow(text);
}

fs::path pathFromUtf8(std::string_view text) { return fs::path(widen(text)); }

std::wstring systemPath(const fs::path& path) {
  // The plain form ends at MAX_PATH with its terminating zero, and a folder
  // being made must leave room for an 8.3 name in it.
  constexpr size_t plainMost = MAX_PATH - 12 - 1;
  const std::wstring& name = path.native();
  if (name.size() <= plainMost || name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) return name;
  // The long form is taken as it stands, so it gets here what the plain form
  // would have got from the system: the current folder before a relative
  // path, "/" as a backslash, "." and ".." resolved, trailing dots and
  // blanks of a name dropped. GetFullPathNameW does exactly that, and as a
  // string operation it has no length limit of its own.
  std::wstring full(name.size() + MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return name;
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string utf8OfPath(const fs::path& path) { return narrow(path.native()); }

File openFile(const fs::path& path, const char* mode) {
  std::wstring wmode;
  for (const char* c = mode; *c; ++c) wmode += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return File(_wfopen(systemPath(path).c_str(), wmode.c_str()));
}

// Renames on Windows are written through (MOVEFILE_WRITE_THROUGH), and a
// folder cannot be flushed.
void syncDir(const fs::path&) {}

bool files_system::syncToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = files_system::stagingPath(path);
  // Nobody else may open the staging file while it is written. A staging
  // file that was never renamed is of no use to anyone: its name is this
  // write's alone, so no later write would take it over.
  if (auto r = writeWhole(tmp, bytes, 0); !r) {
    DeleteFileW(tmp.c_str());
    return r;
  }
  checkpoint(Checkpoint::recordStaged);
  // A virus scanner or an indexer holds a new file for a moment; a program
  // that keeps it open for longer gets the error.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    DWORD code = GetLastError();
    if (attempt == 5 || !inUseCode(code) || (code == ERROR_ACCESS_DENIED && !heldOpen(path))) {
      DeleteFileW(tmp.c_str());
      return fail(failText(path, code));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  checkpoint(Checkpoint::recordSaved);
  return {};
}

std::vector<fs::path> listFolder(const fs::path& dir) {
  std::vector<fs::path> out;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(systemPath(dir / L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return out;
  std::unique_ptr<void, FindCloser> owner(h);
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") out.push_back(dir / std::wstring(name));
  } while (FindNextFileW(h, &found));
  return out;
}

Result<PathKind> pathKind(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return PathKind::none;
    return fail(failText(path, code));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
}

Result<bool> removeFile(const fs::path& path) {
  const std::wstring name = systemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    return fail(failText(path, code));
  }
  // A link to a folder (a junction) is removed as the link it is.
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str())) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
  return fail(failText(path, code));
}

Result<void> renamePath(const fs::path& from, const fs::path& to) {
  // Replacing is for files alone; the system refuses it for folders.
  const DWORD flags = isFolder(from) ? MOVEFILE_WRITE_THROUGH : MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  const std::wstring source = systemPath(from);
  const std::wstring target = systemPath(to);
  // A virus scanner holds a new file, or a folder while it looks at the
  // files in it, for a moment; the system then answers with a sharing
  // violation or, for some of these cases, access denied.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), flags)) return {};
    DWORD code = GetLastError();
    if (attempt < 5 && inUseCode(code)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (code == ERROR_LOCK_VIOLATION || (code == ERROR_ACCESS_DENIED && (heldOpen(from) || heldOpen(to))))
      code = ERROR_SHARING_VIOLATION;
    const bool missing = (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) && absent(from);
    return fail(winError(code), missing ? ErrorKind::missing : ErrorKind::plain);
  }
}

Result<void> writeFileMode(const fs::path& path, std::string_view bytes, fs::perms) {
  // Others may read the file while it is written, as on Linux.
  if (auto r = writeWhole(path, bytes, FILE_SHARE_READ); !r) return r;
  checkpoint(Checkpoint::fileDone);
  return {};
}

Result<void> appendFile(const fs::path& path, std::string_view bytes) {
  if (bytes.size() > UINT_MAX) return fail(utf8OfPath(path) + ": " + sysError(EFBIG));
  // With append access alone every write lands whole at the end of the file.
  Handle h(CreateFileW(systemPath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return fail(failText(path, GetLastError()));
  DWORD done = 0;
  if (!WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr))
    return fail(failText(path, GetLastError()));
  if (done != bytes.size()) return fail(utf8OfPath(path) + ": " + winError(ERROR_DISK_FULL));
  if (!h.close()) return fail(failText(path, GetLastError()));
  return {};
}

Result<void> makeDirs(const fs::path& dir, fs::perms) {
  // The root ("C:\", "\\server\share\") is where the walk starts: a drive
  // name alone ("C:") means the drive's current folder, not a folder to make.
  fs::path done = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    done /= part;
    if (isFolder(done)) continue;
    if (!CreateDirectoryW(systemPath(done).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return fail(failText(done, GetLastError()));
    if (!isFolder(done)) return fail(utf8OfPath(done) + ": " + sysError(ENOTDIR));
  }
  return {};
}

}  // namespace twk
