#pragma once
#include <filesystem>

namespace twk {

// The data root for an executable at exe: TWK_BASE when it names an existing
// folder; else the executable's folder, or its grandparent when the folder's
// parent is called "App" in any case (the installed layout).
std::filesystem::path rootFor(const std::filesystem::path& exe);

}  // namespace twk
