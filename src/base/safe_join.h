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

// True when no segment of the name ("\" and "/" both separate) is one that
// Windows reads as something else than a file of that name: one that ends
// with a dot or a space (Windows drops them, so "x.dll." is "x.dll"), one
// with a colon (a drive, or an NTFS stream of a file: "x.dll:s"), or a DOS
// device name, alone or before a dot ("nul", "aux.cfg", "com1.dll": the
// device is opened instead). Empty, "." and ".." segments are safeJoin's to
// judge. Archive entries are held to this on every system, so that an
// archive is refused or unpacked alike wherever it is. Any thread.
bool portableName(std::string_view relName);

}  // namespace twk
