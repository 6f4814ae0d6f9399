// The program's arguments and its environment: UTF-8 already.
#include <cstdlib>

#include "platform/platform.h"

namespace twk::platform {

std::vector<std::string> programArgs(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::optional<std::string> envVar(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace twk::platform
