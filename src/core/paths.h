#pragma once
// The data root: fixed once at start-up, before any task runs, and only read
// afterwards.
#include <filesystem>
#include <string>

namespace twk {

void setBaseDir(std::filesystem::path dir);
const std::filesystem::path& baseDir();
// baseDir()/data: settings, records, logs and the web view's profile.
std::filesystem::path dataDir();

// True when a game id may name a profile folder below the data root: a
// lower-case letter or digit, then up to 40 of those or "-", and not a name
// Windows keeps for a device ("con", "nul", "com1", "lpt1" and the like).
bool profileIdOK(const std::string& id);

// Folder modes of the launcher's own data and of what it installs.
inline constexpr std::filesystem::perms dataDirMode = std::filesystem::perms(0700);

}  // namespace twk
