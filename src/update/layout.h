#pragma once
// The installed layout of launcher versions and its housekeeping.
//
// Installed layout, under the data root: the starter (platform::starterName)
// and App/<version>/<platform::appExeName> per installed version, with
// App/<version>.part while a version is being written and the starter's
// ".new" and ".old" around a replacement. Otherwise the launcher is a lone
// executable, with "<name>.new" and "<name>.old" beside it around an update.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace twk {

// True when the executable at exe (links resolved where possible) lies in a
// folder whose parent is called "App" in any letter case, and the starter
// exists at the data root.
bool installedLayoutAt(const std::filesystem::path& exe);
// installedLayoutAt for the running executable; no when its path is unknown.
bool installedLayout();

// Installs bytes as the launcher executable of version under the data root:
// written into App/<version>.part, which then replaces App/<version>. The
// version must be one plain folder name; otherwise nothing is written and
// the error says so. Runs on the update call's task.
Result<void> installVersion(const std::string& version, std::string_view bytes);

// Replaces the starter at the data root with bytes through "<starter>.new",
// keeping the previous one as "<starter>.old" until the next start. When the
// new file cannot take its place, the old one is moved back.
Result<void> replaceStarter(std::string_view bytes);

// The start-up clean-up, before any task runs: the leftover of a
// lone-executable update, then the version folders. Never fails.
void cleanOld();

// Cleans App under the data root for the running version, only in the
// installed layout.
void cleanVersions(const std::string& running);

// Under root: removes the starter's ".old", every App/<name>.part folder and
// every version folder below the running one except the newest of them, the
// fallback. Newer folders, files and the running version stay. Errors are
// ignored.
void cleanVersionsIn(const std::filesystem::path& root, const std::string& running);

// The lower-case hexadecimal SHA-256 of the file's content; "" when it cannot
// be read.
std::string fileSum(const std::filesystem::path& path);

// Starts the executable anew after a pause of about three seconds, detached
// from this process. The error is the system's when it cannot be started.
Result<void> restartSelf(const std::filesystem::path& exe);

}  // namespace twk
