#pragma once
// Telling a folder from a link to one. A link stands in a folder's place
// (a Steam library moved to another disk and linked back, a mod folder
// linked in by its developer) and must never be removed or emptied as if
// it were the folder: on Windows RemoveDirectoryW deletes a junction
// whatever it points to, and std::filesystem there does not see junctions
// and symbolic links (its symlink_status follows them). Both are worked out
// from the files backend's pathKind, listFolder and removeFile.
#include <filesystem>

namespace twk {

// True when a folder of its own is at the path: not a file, not a symbolic
// link, and on Windows no junction or other reparse point either. Any
// thread.
bool realFolder(const std::filesystem::path& path);

// Removes the path and, when it is a folder of its own, everything in it.
// A link to a folder, at the path or inside, is removed as a link and never
// followed, so nothing it points to is touched (std::filesystem::remove_all
// on Windows empties the folder a junction points to). What cannot be
// removed stays; errors are not reported. Any thread.
void removeTree(const std::filesystem::path& path);

}  // namespace twk
