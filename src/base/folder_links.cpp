// Folders and links, on what the files backend tells of a path: a link (on
// Windows any reparse point, a junction among them) is never followed.
#include "base/folder_links.h"

#include "base/files.h"

namespace twk {

bool realFolder(const std::filesystem::path& path) {
  auto kind = pathKind(path);
  return kind && *kind == PathKind::folder;
}

void removeTree(const std::filesystem::path& path) {
  auto kind = pathKind(path);
  if (!kind || *kind == PathKind::none) return;
  if (*kind == PathKind::folder) {
    // The entries are listed first, so that none is missed while the
    // listing changes under the removal.
    for (const auto& entry : listFolder(path)) removeTree(entry);
  }
  // A file, a link as a link, and the folder once it is empty.
  (void)removeFile(path);
}

}  // namespace twk
