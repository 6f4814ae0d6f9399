#pragma once
// Joining a name that comes from outside (an archive entry, a package file)
// to the folder it must stay in.
#include <filesystem>
#include <optional>
#include <string_view>

namespace twk {

// base joined with relName one segment at a time, so that no part of the
// name can replace base. "\" and "/" both separate segments; empty and "."
// segments are skipped and ".." steps back one segment. Nothing when the name
// is rooted (starts with a separator), holds a drive ("C:x", "C:/x") or a
// segment the system would read as a root, climbs above base, or names base
// itself. The caller says what the refusal means to the user. Any thread.
std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relName);

}  // namespace twk
