// Folders and links on Windows. A junction, a symbolic link to a folder and
// a mount point all carry the reparse-point attribute, which the folder's
// own attributes show without following it.
#include <windows.h>

#include <vector>

#include "base/folder_links.h"

namespace twk {

bool realFolder(const std::filesystem::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

void removeTree(const std::filesystem::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // The entries are listed first, so that none is missed while the
    // listing changes under the removal.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(it->path());
    }
    for (const auto& entry : entries) removeTree(entry);
  }
  // For a junction or a link this removes the link alone.
  RemoveDirectoryW(path.c_str());
}

}  // namespace twk
