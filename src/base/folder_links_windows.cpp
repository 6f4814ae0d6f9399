// Folders and links on Windows. A junction, a symbolic link to a folder and
// a mount point all carry the reparse-point attribute, which the folder's
// own attributes show without following it.
#include <windows.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/folder_links.h"

namespace twk {

namespace {

// Owns a listing handle of FindFirstFileW.
class Finder {
 public:
  explicit Finder(HANDLE h) : h_(h) {}
  ~Finder() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// The names in a folder, without "." and "..". Listed through the long form
// where the path needs it, which std::filesystem's listing cannot take.
std::vector<std::wstring> namesIn(const std::filesystem::path& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  Finder f(FindFirstFileW((systemPath(dir / L"*")).c_str(), &found));
  if (!f) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(f.get(), &found));
  return names;
}

}  // namespace

bool realFolder(const std::filesystem::path& path) {
  const DWORD attrs = GetFileAttributesW(systemPath(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

void removeTree(const std::filesystem::path& path) {
  const std::wstring name = systemPath(path);
  const DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(name.c_str());
    return;
  }
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // The entries are listed first, so that none is missed while the
    // listing changes under the removal.
    for (const auto& entry : namesIn(path)) removeTree(path / entry);
  }
  // For a junction or a link this removes the link alone.
  RemoveDirectoryW(name.c_str());
}

}  // namespace twk
