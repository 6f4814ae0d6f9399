#pragma once
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
#include <cstdlib>
#include <filesystem>

namespace twk::platform {

inline std::filesystem::path configHome() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".config";
  return {};
}

}  // namespace twk::platform
