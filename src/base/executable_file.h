#pragma once
// Program files that the launcher writes for itself (new versions, the
// starter).
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace twk {

// Writes bytes to path (created or truncated) with mode 0755 and flushes
// them to disk, so a later rename puts a whole program in place. The error is
// "path: system text". Any thread.
Result<void> writeExecutable(const std::filesystem::path& path, std::string_view bytes);

}  // namespace twk
