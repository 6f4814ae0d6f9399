#pragma once
// The starter's choice: the highest launcher version installed under a data
// root.
#include <filesystem>

namespace twk {

// root/App/<version>/<platform::appExeName> of the highest version (read as
// verLess reads it) whose folder holds that program; folders still being
// written (".part") never count. Versions equal by value are decided by
// name order, so the choice is the same at every start. Empty when there is
// none.
std::filesystem::path newestInstalled(const std::filesystem::path& root);

}  // namespace twk
