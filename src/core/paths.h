#pragma once
// The data root: fixed once at start-up, before any task runs, and only read
// afterwards.
#include <filesystem>

namespace twk {

void setBaseDir(std::filesystem::path dir);
const std::filesystem::path& baseDir();
// baseDir()/data: settings, records, logs and the web view's profile.
std::filesystem::path dataDir();

// Folder modes of the launcher's own data and of what it installs.
inline constexpr std::filesystem::perms dataDirMode = std::filesystem::perms(0700);

}  // namespace twk
