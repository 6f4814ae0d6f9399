#pragma once
// Opening a zip archive for reading by its path, whatever characters the
// path holds.
#include <filesystem>

#include "base/c_handles.h"
#include "base/result.h"

namespace twk {

// The archive opened read-only, or "path: libzip's text". Any thread.
Result<Zip> openZip(const std::filesystem::path& archive);

}  // namespace twk
