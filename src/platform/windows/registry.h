#pragma once
// Reading string values from the registry.
#include "platform/windows/win32.h"

#include <optional>
#include <string>

namespace twk::platform::win {

// The string value `name` of the key root\path, without its terminating
// zeros; nothing when the key or the value is missing or is no string.
// view is KEY_WOW64_32KEY or KEY_WOW64_64KEY to read that view of the
// registry, 0 for the program's own.
std::optional<std::wstring> registryText(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view = 0);

}  // namespace twk::platform::win
