// Folders and links on Linux, where std::filesystem tells them apart.
#include "base/folder_links.h"

namespace twk {

bool realFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

void removeTree(const std::filesystem::path& path) {
  // Here remove_all removes a symbolic link itself and does not follow it.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace twk
